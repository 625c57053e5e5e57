#include "TSimPeer.h"

#include "TRuntime.h"
#include "TSimDevice.h"

TSimPeer::TSimPeer(TSimDevice& dev, TRuntime* rt) : FDev(dev), FRt(rt) {}

void TSimPeer::FromHost(const QByteArray& data) {
  QByteArray out = FDev.Feed(data);
  TRuntime& rt = FRt ? *FRt : TRuntime::Current();
  int64_t now = rt.TickCount();
  int64_t due = Pacer.AnswerDue(now, static_cast<int>(data.size()), static_cast<int>(out.size()));
  if (!out.isEmpty() && ToHost) ToHost(out, static_cast<int>(due - now));
  if (FDev.Faults.HangUpDue) {
    FDev.Faults.HangUpDue = false;
    if (HangUp) HangUp(static_cast<int>(due - now));
  }
}

void TSimPeer::HostOpened() {
  if (IsSession && IsSession()) FDev.LinkReset();
}

void TSimPeer::HostClosed() {
  if (IsSession && IsSession()) FDev.LinkReset();
}
