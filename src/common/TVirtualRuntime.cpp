#include "TVirtualRuntime.h"

#include <QCoreApplication>
#include <QEventLoop>

class TVirtualTimer : public TRuntimeTimer {
 public:
  explicit TVirtualTimer(TVirtualRuntime& rt) : FRt(rt) {}
  ~TVirtualTimer() override { Stop(); }
  void SetInterval(int ms) override {
    FInterval = ms;
    if (FEnabled) Arm();
  }
  int Interval() const override { return FInterval; }
  void SetEnabled(bool on) override {
    if (on == FEnabled) return;
    FEnabled = on;
    if (on)
      Arm();
    else
      Stop();
  }
  bool Enabled() const override { return FEnabled; }

 private:
  // The queued tick is always cancelled before the timer goes away, so it
  // may hold the bare pointer (small enough for std::function's own buffer:
  // a tick allocates nothing but its queue node).
  void Stop() {
    if (FArmed) FRt.Cancel(FKey);
    FArmed = false;
  }
  void Arm() {
    Stop();
    FKey = FRt.Schedule(FRt.TickCount() + (FInterval > 0 ? FInterval : 1), [this] {
      FArmed = false;
      if (!FEnabled) return;
      Arm();  // next tick is due one interval after this one
      if (OnTimer) OnTimer();
    });
    FArmed = true;
  }

  TVirtualRuntime& FRt;
  int FInterval = 1000;
  bool FEnabled = false;
  bool FArmed = false;
  TVirtualRuntime::TKey FKey{};
};

TVirtualRuntime::TVirtualRuntime() = default;
TVirtualRuntime::~TVirtualRuntime() = default;

TVirtualRuntime::TKey TVirtualRuntime::Schedule(int64_t due, std::function<void()> fn) {
  const TKey key{due, ++FSeq};
  FQueue.emplace(key, std::move(fn));
  return key;
}

void TVirtualRuntime::Cancel(const TKey& key) {
  FQueue.erase(key);
}

int64_t TVirtualRuntime::NextDue() const {
  return FQueue.empty() ? -1 : FQueue.begin()->first.due;
}

bool TVirtualRuntime::PumpQt() {
  if (FPumpQt && QCoreApplication::instance()) {
    QEventLoop loop;
    return loop.processEvents(QEventLoop::AllEvents);
  }
  return false;
}

bool TVirtualRuntime::RunDue() {
  bool ran = false;
  // Events scheduled while running (with a due time <= now) run in this pass too.
  while (!FQueue.empty() && FQueue.begin()->first.due <= FNow) {
    auto it = FQueue.begin();
    auto fn = std::move(it->second);
    FQueue.erase(it);
    ran = true;
    fn();
  }
  return ran;
}

void TVirtualRuntime::ProcessMessages(int maxWaitMs) {
  bool qt = PumpQt();
  if (RunDue() || qt || maxWaitMs <= 0) return;
  int64_t deadline = FNow + maxWaitMs;
  int64_t next = NextDue();
  FNow = (next >= 0 && next < deadline) ? next : deadline;
  RunDue();
  PumpQt();
}

void TVirtualRuntime::Sleep(int ms) {
  if (ms > 0) FNow += ms;
}

std::unique_ptr<TRuntimeTimer> TVirtualRuntime::CreateTimer() {
  return std::make_unique<TVirtualTimer>(*this);
}

void TVirtualRuntime::Post(int delayMs, std::function<void()> fn) {
  Schedule(FNow + (delayMs > 0 ? delayMs : 0), std::move(fn));
}

void TVirtualRuntime::Advance(int ms) {
  const int64_t end = FNow + ms;
  RunUntilIdle(ms);
  // A handler may have waited past the end itself; time never runs back.
  if (FNow < end) FNow = end;
}

void TVirtualRuntime::RunUntilIdle(int limitMs) {
  int64_t end = FNow + limitMs;
  PumpQt();
  RunDue();
  while (true) {
    int64_t next = NextDue();
    if (next < 0 || next > end) break;
    FNow = next;
    RunDue();
    PumpQt();
  }
}
