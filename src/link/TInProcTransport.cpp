#include "TInProcTransport.h"

#include "TRuntime.h"

TInProcLink::TInProcLink(TTransport& owner, TInProcPeer* peer, TRuntime* rt)
    : FOwner(owner), FPeer(nullptr), FRt(rt), FAlive(std::make_shared<bool>(true)) {
  SetPeer(peer);
}

TInProcLink::~TInProcLink() {
  *FAlive = false;
  if (FPeer) FPeer->ToHost = nullptr;
  if (FPeer) FPeer->HangUp = nullptr;
}

void TInProcLink::SetPeer(TInProcPeer* peer) {
  if (FPeer) FPeer->ToHost = nullptr;
  if (FPeer) FPeer->HangUp = nullptr;
  FPeer = peer;
  if (!FPeer) return;
  FPeer->ToHost = [this](const QByteArray& d, int delayMs) { Deliver(d, delayMs); };
  FPeer->HangUp = [this](int delayMs) {
    std::weak_ptr<bool> alive = FAlive;
    TRuntime& rt = FRt ? *FRt : TRuntime::Current();
    rt.Post(delayMs, [this, alive] {
      if (alive.expired() || !*alive.lock()) return;
      if (OnPeerHangUp) OnPeerHangUp();
    });
  };
}

void TInProcLink::SetState(int s, bool viaRuntime) {
  if (s == FState) return;
  int old = FState;
  FState = s;
  if (!FOwner.OnStateChange) return;
  if (!viaRuntime) {
    FOwner.OnStateChange(old, s);
    return;
  }
  std::weak_ptr<bool> alive = FAlive;
  TRuntime& rt = FRt ? *FRt : TRuntime::Current();
  rt.Post(0, [this, alive, old, s] {
    if (alive.expired() || !*alive.lock()) return;
    if (FOwner.OnStateChange) FOwner.OnStateChange(old, s);
  });
}

qint64 TInProcLink::Send(const QByteArray& data) {
  if (FState != psConnected) return -1;
  Writes.append(data);
  if (FPeer) FPeer->FromHost(data);
  return data.size();
}

void TInProcLink::Deliver(const QByteArray& data, int delayMs) {
  std::weak_ptr<bool> alive = FAlive;
  TRuntime& rt = FRt ? *FRt : TRuntime::Current();
  rt.Post(delayMs, [this, alive, data] {
    if (alive.expired() || !*alive.lock()) return;
    if (FState != psConnected || !FOwner.OnData) return;
    for (qsizetype i = 0; i < data.size(); i += ChunkSize) FOwner.OnData(data.mid(i, ChunkSize));
  });
}

TInProcSerialTransport::TInProcSerialTransport(TInProcPeer* peer, TRuntime* rt)
    : FLink(*this, peer, rt) {
  FLink.OnPeerHangUp = [this] { LoseLine(); };
}

bool TInProcSerialTransport::Open() {
  if (FLink.State() == psConnected) return true;
  ClearError();
  if (FLink.Refuse) {
    FLastError = FLink.RefuseReason;
    return false;
  }
  ++OpenCount;
  FLink.SetState(psConnected, false);
  if (FLink.Peer()) FLink.Peer()->HostOpened();
  return true;
}

void TInProcSerialTransport::Close() {
  if (FLink.State() == psClosed) return;
  FLink.SetState(psClosed, false);
  if (FLink.Peer()) FLink.Peer()->HostClosed();
}

void TInProcSerialTransport::LoseLine() {
  if (FLink.State() != psConnected) return;
  FLost = true;
  FLastError = QStringLiteral("the port was lost");
  FLink.SetState(psClosed, true);
  if (FLink.Peer()) FLink.Peer()->HostClosed();
}

TInProcNetTransport::TInProcNetTransport(TInProcPeer* peer, TRuntime* rt) : FLink(*this, peer, rt) {
  FLink.OnPeerHangUp = [this] { CloseByPeer(); };
}

bool TInProcNetTransport::Open() {
  if (FLink.State() == psConnected) return true;
  ClearError();
  if (FLink.Refuse) FLastError = FLink.RefuseReason;
  if (FProto == protoUDP) {
    // A datagram socket is "connected" once bound.
    if (FLink.Refuse) return false;
    FLink.SetState(psConnected, false);
    if (FLink.Peer()) FLink.Peer()->HostOpened();
    return true;
  }
  FLink.SetState(psConnecting, false);
  if (FLink.Refuse) {
    FLink.SetState(psClosed, true);
    return true;
  }
  FLink.SetState(psConnected, true);
  if (FLink.Peer()) FLink.Peer()->HostOpened();
  return true;
}

void TInProcNetTransport::CloseByPeer() {
  if (FLink.State() == psClosed) return;
  FClosedByPeer = true;
  FLost = FLink.State() == psConnected;
  FLink.SetState(psClosed, true);
  if (FLink.Peer()) FLink.Peer()->HostClosed();
}

void TInProcNetTransport::Close() {
  if (FLink.State() == psClosed) return;
  if (FLink.State() == psConnected) ++CloseCount;
  FLink.SetState(psClosed, false);
  if (FLink.Peer()) FLink.Peer()->HostClosed();
}
