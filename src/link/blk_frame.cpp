#include "blk_frame.h"

int XorChecksum(const QByteArray& text) {
  int x = 0;
  for (char c : text) x ^= static_cast<uint8_t>(c);
  return x & 255;
}

QByteArray FrameCommand(const QByteArray& payload) {
  static const char digits[] = "0123456789ABCDEF";
  int x = XorChecksum(payload);
  QByteArray r;
  r.reserve(payload.size() + 4);
  r.append('[').append(payload).append(digits[x >> 4]).append(digits[x & 15]).append(']');
  return r;
}

uint8_t BlockSum(const uint8_t* block, int n) {
  unsigned s = 1;
  for (int i = 0; i < n - 1; ++i) s += block[i];
  return static_cast<uint8_t>(s & 255);
}
