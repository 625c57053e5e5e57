#pragma once
// Texts on the wire and in files are one byte per character in the Windows
// 8-bit code page 1252. The same table is used on every system, so a file
// written on one machine reads the same on another.

#include <QByteArray>
#include <QString>
#include <cstdint>

// Byte -> character. Every byte maps to a character, so nothing read is lost.
QString FromAnsi(const QByteArray& bytes);
// Character -> byte; characters outside the code page become '?'.
QByteArray ToAnsi(const QString& text);
// What of text the code page can carry: its own characters stay, another
// letter becomes its base letter where it has one (o with double acute -> o,
// Unicode decomposition without the combining marks), anything else '?'
// (one per character, not per UTF-16 unit). Control characters are dropped.
QString FoldToAnsi(const QString& text);

// Fixed-width text field: blank-padded on the right, cut to width.
void PutAnsiField(uint8_t* dest, int width, const QString& text);
// Text of a fixed-width field up to its first zero byte; trailing blanks stay.
QString AnsiFieldText(const uint8_t* src, int width);
