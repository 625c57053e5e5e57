#include "TProcPoller.h"

#include <algorithm>

#include "TMycomm.h"
#include "TRuntime.h"
#include "blk_frame.h"

TProcPoller::TProcPoller(TMycomm& comm) : FComm(comm), FRt(TRuntime::Current()) {
  procTimer = FRt.CreateTimer();
  procTimer->SetInterval(kIntervalMs);
  procTimer->OnTimer = [this] { TimerFired(); };
  FLastWake = FRt.TickCount();
  procTimer->SetEnabled(true);
}

TProcPoller::~TProcPoller() {
  procTimer->SetEnabled(false);
  procTimer->OnTimer = nullptr;
}

void TProcPoller::Start() {
  if (procTimer->Enabled()) return;
  // Enabling restarts the interval from now: one tick, then the conditions
  // decide again.
  if (FWakeTicks != 1) {
    FWakeTicks = 1;
    procTimer->SetInterval(kIntervalMs);
  }
  FLastWake = FRt.TickCount();
  procTimer->SetEnabled(true);
}

void TProcPoller::Stop() {
  if (!procTimer->Enabled()) return;
  // The ticks slept through so far did count.
  Skip(TicksSkippedSoFar());
  procTimer->SetEnabled(false);
}

bool TProcPoller::Enabled() const {
  return procTimer->Enabled();
}

QByteArray TProcPoller::MeterPollFrame() {
  return FrameCommand("010BFFFFFFFF");
}

int TProcPoller::TicksSkippedSoFar() const {
  const int64_t passed = (FRt.TickCount() - FLastWake) / kIntervalMs;
  return static_cast<int>(std::clamp<int64_t>(passed, 0, FWakeTicks - 1));
}

void TProcPoller::Skip(int ticks) {
  // Never past zero: a counter at zero acts at a real tick.
  FMeterCounter -= std::min(ticks, FMeterCounter);
  FKeepAliveCounter -= std::min(ticks, FKeepAliveCounter);
}

void TProcPoller::TimerFired() {
  Skip(FWakeTicks - 1);
  FLastWake = FRt.TickCount();
  procTimerTimer();
}

void TProcPoller::procTimerTimer() {
  const bool active = PortActive ? PortActive() : FComm.Active();
  const bool identified = GotInfo && GotInfo();
  const bool pageShown = ProcessorPageShown && ProcessorPageShown();

  if (FMeterCounter > 0) {
    --FMeterCounter;
  } else {
    FMeterCounter = kMeterTicks;
    // Straight to the port: the answer is decoded as item type 0x0B without
    // a waiting read.
    if (active && pageShown && identified) FComm.WriteText(MeterPollFrame());
  }

  if (active && identified) {
    if (FKeepAliveCounter > 0) {
      --FKeepAliveCounter;
    } else {
      FKeepAliveCounter = kKeepAliveTicks;
      const int code = LoggedInCode ? LoggedInCode() : 0;
      if (code != -1 && PollPasscode) PollPasscode();
    }
  } else {
    FKeepAliveCounter = kKeepAliveTicks;
  }
  Schedule(active && identified && pageShown);
}

void TProcPoller::Schedule(bool meteringSteady) {
  // Sleeping assumes the port stays open and the identity read until the
  // next wake-up, where both are checked again; at most one meter interval.
  const int ticks = meteringSteady ? std::min(FMeterCounter, FKeepAliveCounter) + 1 : 1;
  if (ticks == FWakeTicks) return;  // a repeating timer keeps its pace
  FWakeTicks = ticks;
  // Restarts an enabled timer from now.
  procTimer->SetInterval(ticks * kIntervalMs);
}
