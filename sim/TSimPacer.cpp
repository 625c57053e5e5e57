#include "TSimPacer.h"

#include <algorithm>

// Kept in microseconds so that many short writes do not add up rounding.
int64_t TSimPacer::LineUs(int bytes) const {
  if (BaudRate <= 0 || bytes <= 0) return 0;
  return int64_t(bytes) * 10 * 1000000 / BaudRate;
}

int64_t TSimPacer::AnswerDue(int64_t now, int inBytes, int outBytes) {
  int64_t nowUs = now * 1000;
  FInFree = std::max(FInFree, nowUs) + LineUs(inBytes);
  int64_t start = std::max(FInFree + int64_t(LatencyMs) * 1000, FOutFree);
  FOutFree = start + LineUs(outBytes);
  return (FOutFree + 999) / 1000;  // a byte is never early
}
