#include "HexUtils.h"

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

int HexPairAt(const QByteArray& line, int pos) {
  if (pos < 1 || pos + 1 > line.size()) return -1;
  int hi = HexDigit(line[pos - 1]);
  int lo = HexDigit(line[pos]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

bool HexToBytes(const QByteArray& line, int start, uint8_t* dest, int count) {
  if (count <= 0) return false;
  for (int k = 0; k < count; ++k) {
    int v = HexPairAt(line, start + 2 * k);
    if (v < 0) return false;
    dest[k] = static_cast<uint8_t>(v);
  }
  return true;
}

QByteArray BytesToHex(const uint8_t* data, int count) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray r;
  r.reserve(count * 2);
  for (int i = 0; i < count; ++i) {
    r.append(digits[data[i] >> 4]);
    r.append(digits[data[i] & 15]);
  }
  return r;
}
