#pragma once
// The simulated device as the peer of an in-process transport (tests, on the
// virtual runtime): what the tool writes goes into TSimDevice, and its answers
// come back through the runtime after the pacer's delay.

#include "TInProcTransport.h"
#include "TSimPacer.h"

class TRuntime;
class TSimDevice;

class TSimPeer : public TInProcPeer {
 public:
  // rt: the runtime whose clock paces the answers (nullptr: the current one).
  explicit TSimPeer(TSimDevice& dev, TRuntime* rt = nullptr);
  void FromHost(const QByteArray& data) override;
  void HostOpened() override;
  void HostClosed() override;

  TSimPacer Pacer;  // LatencyMs (default 3), BaudRate (default 0 = unthrottled)
  // True when opening/closing the link starts a new session on the device (a
  // TCP connection): half-done exchanges are dropped and the login ends. A
  // serial line being reopened is invisible to the device. Unset: false.
  std::function<bool()> IsSession;

 private:
  TSimDevice& FDev;
  TRuntime* FRt;
};
