#include "TMeterTicker.h"

#include <algorithm>

#include "TBarPbox.h"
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

void TMeterTicker::SetRunning(Qzm_ProgressBarBox* bar, bool on) {
  auto it = std::find(FBars.begin(), FBars.end(), bar);
  if (on && it == FBars.end()) {
    FBars.push_back(bar);
    if (FBars.size() == 1) FTimer->SetEnabled(true);
  } else if (!on && it != FBars.end()) {
    FBars.erase(it);
    if (FBars.empty()) FTimer->SetEnabled(false);
  }
}

bool TMeterTicker::Running(const Qzm_ProgressBarBox* bar) const {
  return std::find(FBars.begin(), FBars.end(), bar) != FBars.end();
}

bool TMeterTicker::Active() const {
  return FTimer->Enabled();
}

void TMeterTicker::Tick() {
  // A tick may stop bars (their peak has fallen): walk a copy.
  const std::vector<Qzm_ProgressBarBox*> bars = FBars;
  for (Qzm_ProgressBarBox* b : bars)
    if (Running(b)) b->TimerTick();
}
