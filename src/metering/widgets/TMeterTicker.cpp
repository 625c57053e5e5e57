#include "TMeterTicker.h"

#include <algorithm>
#include <limits>

#include "Qzm_ProgressBarBox.h"
#include "TRuntime.h"

std::shared_ptr<TMeterTicker> TMeterTicker::Shared() {
  static std::weak_ptr<TMeterTicker> shared;
  TRuntime& rt = TRuntime::Current();
  std::shared_ptr<TMeterTicker> t = shared.lock();
  // A ticker lives as long as a bar holds it; bars made under another runtime
  // (a test's virtual clock) keep their own.
  if (!t || &t->Runtime() != &rt) {
    t = std::make_shared<TMeterTicker>(rt);
    shared = t;
  }
  return t;
}

TMeterTicker::TMeterTicker(TRuntime& rt) : FRt(rt), FTimer(rt.CreateTimer()) {
  FTimer->SetInterval(kIntervalMs);
  FTimer->OnTimer = [this] { TimerFired(); };
}

TMeterTicker::~TMeterTicker() = default;

void TMeterTicker::SetIntervalMs(int ms) {
  // A repeating timer keeps its pace; a new interval restarts it from now.
  if (ms == FIntervalMs) return;
  FIntervalMs = ms;
  FTimer->SetInterval(ms);
}

void TMeterTicker::UpdateTimer() {
  const bool on = !FBars.empty() || !FDirty.empty();
  if (on == FTimer->Enabled()) return;
  FTicks = 0;
  if (on) {
    FLastTick = FRt.TickCount();
    FWake = 1;
    FSkipped = 0;
    SetIntervalMs(kIntervalMs);
  }
  FTimer->SetEnabled(on);
}

void TMeterTicker::CatchUp() {
  if (!FTimer->Enabled()) return;
  const int64_t passed = (FRt.TickCount() - FLastTick) / kIntervalMs;
  const int due = static_cast<int>(std::clamp<int64_t>(passed, 0, FWake - 1));
  if (due <= FSkipped) return;
  for (Qzm_ProgressBarBox* b : FBars) b->SkipQuietTicks(due - FSkipped);
  FSkipped = due;
}

void TMeterTicker::SetRunning(Qzm_ProgressBarBox* bar, bool on) {
  // Always: a rising peak resets its hold right after this call, and the
  // ticks slept through so far belong to the old hold.
  CatchUp();
  auto it = std::find(FBars.begin(), FBars.end(), bar);
  if (on == (it != FBars.end())) return;
  if (on)
    FBars.push_back(bar);
  else
    FBars.erase(it);
  const bool wasOn = FTimer->Enabled();
  UpdateTimer();
  // Its first tick is the next one of the running timer.
  if (on && wasOn) WakeNoLaterThan(FSkipped + bar->QuietTicks() + 1);
}

bool TMeterTicker::Running(const Qzm_ProgressBarBox* bar) const {
  return std::find(FBars.begin(), FBars.end(), bar) != FBars.end();
}

void TMeterTicker::Invalidate(Qzm_ProgressBarBox* bar, const QRect& rect) {
  auto it =
      std::find_if(FDirty.begin(), FDirty.end(), [bar](const TDirty& d) { return d.bar == bar; });
  if (it == FDirty.end())
    FDirty.push_back({bar, rect});
  else
    it->rect |= rect;
  UpdateTimer();
}

void TMeterTicker::Forget(Qzm_ProgressBarBox* bar) {
  SetRunning(bar, false);
  std::erase_if(FDirty, [bar](const TDirty& d) { return d.bar == bar; });
  UpdateTimer();
}

bool TMeterTicker::Active() const {
  return FTimer->Enabled();
}

void TMeterTicker::WakeNoLaterThan(int ticks) {
  ticks = std::max(ticks, FSkipped + 1);
  if (ticks >= FWake) return;
  FWake = ticks;
  const int64_t left = FLastTick + int64_t(ticks) * kIntervalMs - FRt.TickCount();
  SetIntervalMs(static_cast<int>(std::max<int64_t>(left, 1)));
}

void TMeterTicker::TimerFired() {
  CatchUp();
  const int rest = FWake - 1 - FSkipped;
  if (rest > 0)
    for (Qzm_ProgressBarBox* b : FBars) b->SkipQuietTicks(rest);
  FTicks += FWake - 1;
  FLastTick = FRt.TickCount();
  FWake = 1;
  FSkipped = 0;
  Tick();
  if (FTimer->Enabled()) ScheduleNext();
}

void TMeterTicker::ScheduleNext() {
  int ticks = std::numeric_limits<int>::max();
  for (const Qzm_ProgressBarBox* b : FBars) ticks = std::min(ticks, b->QuietTicks() + 1);
  // Changes wait for the next frame.
  if (!FDirty.empty()) ticks = std::min(ticks, kFrameTicks - FTicks % kFrameTicks);
  if (ticks == std::numeric_limits<int>::max()) ticks = 1;
  FWake = ticks;
  SetIntervalMs(ticks * kIntervalMs);
}

void TMeterTicker::Tick() {
  // A tick may stop bars (their peak has fallen): walk a copy.
  const std::vector<Qzm_ProgressBarBox*> bars = FBars;
  for (Qzm_ProgressBarBox* b : bars)
    if (Running(b)) b->TimerTick();
  if (++FTicks % kFrameTicks == 0) {
    const std::vector<TDirty> dirty = std::move(FDirty);
    FDirty.clear();
    for (const TDirty& d : dirty) d.bar->update(d.rect);
  }
  UpdateTimer();
}
