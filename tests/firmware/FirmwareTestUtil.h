#pragma once
// Test helpers: the firmware files of the tools, and readable gtest output
// for Qt strings.

#include <QString>
#include <QStringList>
#include <ostream>

#include "FirmwareFiles.h"

// Readable gtest output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
