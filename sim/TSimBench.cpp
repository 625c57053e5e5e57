#include "TSimBench.h"

#include "TMycomm.h"

TSimBench::TSimBench(TRuntime* rt) : FRt(rt) {}

void TSimBench::Attach(TMycomm& comm) {
  comm.SetSerialTransport(MakeSerialTransport());
  comm.SetNetTransport(MakeNetTransport());
}

TSimPeer* TSimBench::NewPeer() {
  FPeers.push_back(std::make_unique<TSimPeer>(Device, FRt));
  TSimPeer* p = FPeers.back().get();
  p->Pacer.LatencyMs = FLatency;
  p->Pacer.BaudRate = FBaud;
  return p;
}

std::unique_ptr<TInProcSerialTransport> TSimBench::MakeSerialTransport() {
  auto t = std::make_unique<TInProcSerialTransport>(NewPeer(), FRt);
  FSerial = t.get();
  return t;
}

std::unique_ptr<TInProcNetTransport> TSimBench::MakeNetTransport() {
  TSimPeer* peer = NewPeer();
  auto t = std::make_unique<TInProcNetTransport>(peer, FRt);
  TInProcNetTransport* raw = t.get();
  // Called by the transport itself, so it is alive whenever this runs.
  peer->IsSession = [raw] { return raw->Proto() == protoTCP; };
  FNet = t.get();
  return t;
}

void TSimBench::SetLatency(int ms) {
  FLatency = ms;
  for (auto& p : FPeers) p->Pacer.LatencyMs = ms;
}

void TSimBench::SetBaud(int baud) {
  FBaud = baud;
  for (auto& p : FPeers) p->Pacer.BaudRate = baud;
}
