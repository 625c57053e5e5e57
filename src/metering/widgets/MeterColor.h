#pragma once
// Colours of the meters are kept as 0x00BBGGRR numbers, the form the device
// tool has always used for them.

#include <QColor>
#include <cstdint>

using TColor = uint32_t;

inline QColor BgrColor(TColor c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline TColor ToBgr(const QColor& c) {
  return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}
