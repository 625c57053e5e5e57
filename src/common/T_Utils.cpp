#include "T_Utils.h"

#include <cstdlib>

#include "TRuntime.h"

void WaitForFlagPolling(TRuntime& rt, int ms, const bool& flag,
                        const std::function<void()>& callback) {
  const int64_t start = rt.TickCount();
  while (true) {
    if (callback) callback();
    int64_t elapsed = std::llabs(rt.TickCount() - start);
    int remaining = ms - static_cast<int>(elapsed);
    // Block for the rest of the time; any handled event ends the pass so the
    // flag is looked at again at once.
    rt.ProcessMessages(flag ? 0 : (remaining > 0 ? remaining : 0));
    if (flag) return;
    if (std::llabs(rt.TickCount() - start) >= ms) return;
  }
}

void WaitForFlag(TRuntime& rt, int ms, const bool& flag) {
  WaitForFlagPolling(rt, ms, flag, nullptr);
}

void WaitForFlag(int ms, const bool& flag) {
  WaitForFlag(TRuntime::Current(), ms, flag);
}

void WaitForFlagPolling(int ms, const bool& flag, void (*callback)(void*), void* data) {
  std::function<void()> cb;
  if (callback) cb = [callback, data] { callback(data); };
  WaitForFlagPolling(TRuntime::Current(), ms, flag, cb);
}

void PumpDelay(TRuntime& rt, int ms) {
  static const bool never = false;
  WaitForFlag(rt, ms, never);
}

void PumpDelay(int ms) {
  PumpDelay(TRuntime::Current(), ms);
}
