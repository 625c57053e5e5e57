#pragma once
// When the device's answers reach the tool: a fixed reply latency plus, when
// a baud rate is set, the time the bytes need on the line (10 bits per byte,
// both directions: the device cannot answer a command before it has arrived).
// Pure arithmetic on tick counts, shared by the in-process and the real front ends.

#include <cstdint>

class TSimPacer {
 public:
  int LatencyMs = 3;
  int BaudRate = 0;  // 0: no throttle

  // The tool finished writing n bytes at `now`; returns the tick at which the
  // answer of m bytes has fully arrived at the tool (answers never overtake).
  int64_t AnswerDue(int64_t now, int inBytes, int outBytes);
  void Reset() { FInFree = FOutFree = 0; }

 private:
  int64_t LineUs(int bytes) const;
  int64_t FInFree = 0;   // host->device line busy until (us)
  int64_t FOutFree = 0;  // device->host line busy until (us)
};
