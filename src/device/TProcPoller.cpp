#include "TProcPoller.h"

#include "TMycomm.h"
#include "TRuntime.h"
#include "blk_frame.h"

TProcPoller::TProcPoller(TMycomm& comm) : FComm(comm) {
  procTimer = TRuntime::Current().CreateTimer();
  procTimer->SetInterval(kIntervalMs);
  procTimer->OnTimer = [this] { procTimerTimer(); };
  procTimer->SetEnabled(true);
}

TProcPoller::~TProcPoller() {
  procTimer->SetEnabled(false);
  procTimer->OnTimer = nullptr;
}

void TProcPoller::Start() {
  procTimer->SetEnabled(true);
}
void TProcPoller::Stop() {
  procTimer->SetEnabled(false);
}
bool TProcPoller::Enabled() const {
  return procTimer->Enabled();
}

QByteArray TProcPoller::MeterPollFrame() {
  return FrameCommand("010BFFFFFFFF");
}

void TProcPoller::procTimerTimer() {
  const bool active = PortActive ? PortActive() : FComm.Active();
  const bool identified = GotInfo && GotInfo();

  if (FMeterCounter > 0) {
    --FMeterCounter;
  } else {
    FMeterCounter = kMeterTicks;
    // Straight to the port: the answer is decoded as item type 0x0B without
    // a waiting read.
    if (active && ProcessorPageShown && ProcessorPageShown() && identified)
      FComm.WriteText(MeterPollFrame());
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
}
