#pragma once
// TSimBench: a simulated device ready to plug into a TMycomm in tests.
//
//   TSimBench bench;            // declare BEFORE the TMycomm (it must outlive it)
//   TMycomm comm;               // or a session's, through TSessionInternals::Comm
//   bench.Attach(comm);         // serial and network transports both reach the device
//   comm.SetCommOnIp(true); comm.SetSocketProto(protoTCP); comm.Open();
//   ... run the tool ...
//   bench.Device.Ps[1]          // device state, settable and inspectable
//   bench.Device.Received       // every byte the tool wrote
//   bench.Device.Faults.NakBlocks = 2;          // inject faults
//   bench.SetLatency(5); bench.SetBaud(9600);   // answer timing
//
// Answers are delivered through the runtime given (default: the current one,
// i.e. the test's TVirtualRuntime), so a wait in the tool jumps straight to them.
// Net() / Serial() are the transports made last (owned by the TMycomm), for
// their write logs: bench.Net()->Link().Writes.
// A TCP (re)connection starts a new device session (login ends); reopening the
// serial line or a UDP socket does not.

#include <memory>
#include <vector>

#include "TInProcTransport.h"
#include "TSimDevice.h"
#include "TSimPeer.h"

class TMycomm;
class TRuntime;

class TSimBench {
 public:
  explicit TSimBench(TRuntime* rt = nullptr);

  // Installs a new in-process serial and network transport into comm.
  void Attach(TMycomm& comm);
  // The transports alone, for a TMycomm built by hand.
  std::unique_ptr<TInProcSerialTransport> MakeSerialTransport();
  std::unique_ptr<TInProcNetTransport> MakeNetTransport();

  // Answer timing for every transport made by this bench (default 3 ms, no throttle).
  void SetLatency(int ms);
  void SetBaud(int baud);  // 0: unthrottled; else 10 bits per byte each way

  TInProcSerialTransport* Serial() const { return FSerial; }
  TInProcNetTransport* Net() const { return FNet; }

  TSimDevice Device;

 private:
  TSimPeer* NewPeer();
  TRuntime* FRt;
  int FLatency = 3;
  int FBaud = 0;
  // One peer per transport: a transport's link owns its peer's ToHost.
  std::vector<std::unique_ptr<TSimPeer>> FPeers;
  TInProcSerialTransport* FSerial = nullptr;
  TInProcNetTransport* FNet = nullptr;
};
