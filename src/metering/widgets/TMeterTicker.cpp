#include "TMeterTicker.h"

#include <algorithm>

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
  FTimer->OnTimer = [this] { Tick(); };
}

TMeterTicker::~TMeterTicker() = default;

void TMeterTicker::UpdateTimer() {
  const bool on = !FBars.empty() || !FDirty.empty();
  if (on == FTimer->Enabled()) return;
  FTicks = 0;
  FTimer->SetEnabled(on);
}

void TMeterTicker::SetRunning(Qzm_ProgressBarBox* bar, bool on) {
  auto it = std::find(FBars.begin(), FBars.end(), bar);
  if (on && it == FBars.end())
    FBars.push_back(bar);
  else if (!on && it != FBars.end())
    FBars.erase(it);
  UpdateTimer();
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

void TMeterTicker::Tick() {
  // A tick may stop bars (their peak has fallen): walk a copy.
  const std::vector<Qzm_ProgressBarBox*> bars = FBars;
  for (Qzm_ProgressBarBox* b : bars)
    if (Running(b)) b->TimerTick();
  if (++FTicks % kFrameTicks != 0) return;
  const std::vector<TDirty> dirty = std::move(FDirty);
  FDirty.clear();
  for (const TDirty& d : dirty) d.bar->update(d.rect);
  UpdateTimer();
}
