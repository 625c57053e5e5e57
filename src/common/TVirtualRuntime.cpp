#include "TVirtualRuntime.h"

#include <QCoreApplication>
#include <QEventLoop>

class TVirtualTimer : public TRuntimeTimer {
 public:
  explicit TVirtualTimer(TVirtualRuntime& rt) : FRt(rt), FAlive(std::make_shared<bool>(true)) {}
  ~TVirtualTimer() override {
    *FAlive = false;
    Stop();
  }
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
  void Stop() {
    if (FSeq) FRt.Cancel(FSeq);
    FSeq = 0;
  }
  void Arm() {
    Stop();
    std::weak_ptr<bool> alive = FAlive;
    FSeq = FRt.Schedule(FRt.TickCount() + (FInterval > 0 ? FInterval : 1), [this, alive] {
      if (alive.expired() || !*alive.lock()) return;
      FSeq = 0;
      if (!FEnabled) return;
      Arm();  // next tick is due one interval after this one
      if (OnTimer) OnTimer();
    });
  }

  TVirtualRuntime& FRt;
  std::shared_ptr<bool> FAlive;
  int FInterval = 1000;
  bool FEnabled = false;
  uint64_t FSeq = 0;
};

TVirtualRuntime::TVirtualRuntime() = default;
TVirtualRuntime::~TVirtualRuntime() = default;

uint64_t TVirtualRuntime::Schedule(int64_t due, std::function<void()> fn) {
  uint64_t seq = ++FSeq;
  FQueue.emplace(TKey{due, seq}, std::move(fn));
  FDueOf[seq] = due;
  return seq;
}

void TVirtualRuntime::Cancel(uint64_t seq) {
  auto it = FDueOf.find(seq);
  if (it == FDueOf.end()) return;
  FQueue.erase(TKey{it->second, seq});
  FDueOf.erase(it);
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
    FDueOf.erase(it->first.seq);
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
