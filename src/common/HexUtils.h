#pragma once

#include <QByteArray>
#include <cstdint>

// Converts count hex pairs of line, starting at the 1-based character
// position start, into dest. Stops with false at the first bad pair (earlier
// bytes stay converted); count 0 gives false.
bool HexToBytes(const QByteArray& line, int start, uint8_t* dest, int count);
// Two upper-case hex digits per byte, nothing between.
QByteArray BytesToHex(const uint8_t* data, int count);
// One hex pair at 1-based position pos; -1 when not hex or out of range.
int HexPairAt(const QByteArray& line, int pos);
