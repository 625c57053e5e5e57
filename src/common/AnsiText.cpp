#include "AnsiText.h"

#include <QList>
#include <cstring>

namespace {
// 0x80..0x9F of code page 1252. The five unassigned bytes map to the C1
// control of the same value, as Windows itself does, which keeps the
// conversion lossless both ways.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t ByteToChar(uint8_t b) {
  return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char16_t(b);
}

char CharToByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}
}  // namespace

QString FromAnsi(const QByteArray& bytes) {
  QString r;
  r.reserve(bytes.size());
  for (char b : bytes) r.append(QChar(ByteToChar(static_cast<uint8_t>(b))));
  return r;
}

namespace {
bool InCodePage(char32_t c) {
  return c < 0x10000 && (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || CharToByte(char16_t(c)) != '?');
}
}  // namespace

QString FoldToAnsi(const QString& text) {
  QString r;
  r.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) continue;  // C0, DEL, C1
    if (InCodePage(c)) {
      r.append(QChar(char16_t(c)));
      continue;
    }
    // The base letters of the compatibility decomposition (e.g. the ligature
    // "fi" -> "fi"), when the code page holds every one of them.
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString base;
    bool whole = true;
    for (const char32_t p : parts.toUcs4()) {
      const QChar::Category cat = QChar::category(p);
      if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
          cat == QChar::Mark_Enclosing)
        continue;
      if (!InCodePage(p) || p < 0x20) {
        whole = false;
        break;
      }
      base.append(QChar(char16_t(p)));
    }
    r.append(whole && !base.isEmpty() ? base : QStringLiteral("?"));
  }
  return r;
}

QByteArray ToAnsi(const QString& text) {
  QByteArray r;
  r.reserve(text.size());
  for (QChar c : text) r.append(CharToByte(c.unicode()));
  return r;
}

void PutAnsiField(uint8_t* dest, int width, const QString& text) {
  const QByteArray b = ToAnsi(text);
  std::memset(dest, ' ', width);
  std::memcpy(dest, b.constData(), std::min<int>(width, b.size()));
}

QString AnsiFieldText(const uint8_t* src, int width) {
  int n = 0;
  while (n < width && src[n] != 0) ++n;
  return FromAnsi(QByteArray(reinterpret_cast<const char*>(src), n));
}
