#include "HexUtils.h"

#include <array>

namespace {
// Digit values by byte, -1 for anything else: whole flash images go through
// here (state files, HEX data), so a pair costs two table reads.
constexpr std::array<int8_t, 256> kDigit = [] {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<int8_t>(c - 'a' + 10);
  return t;
}();

int PairAt(const char* p, qsizetype size, qsizetype pos) {
  if (pos < 1 || pos + 1 > size) return -1;
  const int hi = kDigit[static_cast<uint8_t>(p[pos - 1])];
  const int lo = kDigit[static_cast<uint8_t>(p[pos])];
  if ((hi | lo) < 0) return -1;
  return hi * 16 + lo;
}
}  // namespace

int HexPairAt(const QByteArray& line, int pos) {
  return PairAt(line.constData(), line.size(), pos);
}

bool HexToBytes(const QByteArray& line, int start, uint8_t* dest, int count) {
  if (count <= 0) return false;
  const char* p = line.constData();
  const qsizetype size = line.size();
  for (int k = 0; k < count; ++k) {
    const int v = PairAt(p, size, start + 2 * qsizetype(k));
    if (v < 0) return false;
    dest[k] = static_cast<uint8_t>(v);
  }
  return true;
}

QByteArray BytesToHex(const uint8_t* data, int count) {
  static const char digits[] = "0123456789ABCDEF";
  if (count <= 0) return QByteArray();
  QByteArray r(qsizetype(count) * 2, Qt::Uninitialized);
  char* out = r.data();
  for (int i = 0; i < count; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return r;
}
