#pragma once
// A virtual clock with an event queue: waiting jumps the clock to the next due
// event, so protocol timeouts of many seconds run in microseconds and always in
// the same order. Qt's own pending events are still handled (without blocking)
// on every pass so widgets and queued signals work in tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "TRuntime.h"

class TVirtualRuntime : public TRuntime {
 public:
  TVirtualRuntime();
  ~TVirtualRuntime() override;

  int64_t TickCount() const override { return FNow; }
  void ProcessMessages(int maxWaitMs) override;
  void Sleep(int ms) override;
  std::unique_ptr<TRuntimeTimer> CreateTimer() override;
  void Post(int delayMs, std::function<void()> fn) override;

  // Test helpers.
  // Let virtual time pass, handling every event that falls due meanwhile.
  void Advance(int ms);
  // Handle events until nothing is left before now + limitMs (or the queue is empty).
  void RunUntilIdle(int limitMs = 600000);
  int64_t NextDue() const;  // -1 when the queue is empty
  size_t PendingEvents() const { return FQueue.size(); }
  // When false, Qt's event loop is not touched (pure core tests).
  void SetPumpQt(bool on) { FPumpQt = on; }

 private:
  friend class TVirtualTimer;
  struct TKey {
    int64_t due;
    uint64_t seq;
    bool operator<(const TKey& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };
  TKey Schedule(int64_t due, std::function<void()> fn);
  void Cancel(const TKey& key);  // nothing when it already ran
  // Run every event due at or before FNow; true when at least one ran.
  bool RunDue();
  bool PumpQt();

  int64_t FNow = 0;
  uint64_t FSeq = 0;
  bool FPumpQt = true;
  std::map<TKey, std::function<void()>> FQueue;
};
