#pragma once
// In-process transports: the bytes go to a peer object (a scripted test peer
// or the simulated device) instead of a wire. Everything the peer sends back
// is delivered through the runtime, never from inside Send, as a real socket
// would deliver it.

#include <QList>

#include "TTransport.h"

class TRuntime;

class TInProcPeer {
 public:
  virtual ~TInProcPeer() = default;
  // Bytes written by the tool, in order.
  virtual void FromHost(const QByteArray& data) = 0;
  // The line was opened or closed by the tool.
  virtual void HostOpened() {}
  virtual void HostClosed() {}
  // Installed by the transport: send bytes to the tool after delayMs.
  std::function<void(const QByteArray& data, int delayMs)> ToHost;
  // Installed by the transport: the peer ends the line after delayMs (a TCP
  // connection closed by the device, a serial line gone).
  std::function<void(int delayMs)> HangUp;
};

// Shared part: log of writes, state handling, delivery through the runtime.
class TInProcLink {
 public:
  TInProcLink(TTransport& owner, TInProcPeer* peer, TRuntime* rt);
  ~TInProcLink();
  void SetPeer(TInProcPeer* peer);
  TInProcPeer* Peer() const { return FPeer; }
  void SetState(int s, bool viaRuntime);
  int State() const { return FState; }
  qint64 Send(const QByteArray& data);
  void Deliver(const QByteArray& data, int delayMs);

  QList<QByteArray> Writes;  // every Send, as one entry
  bool Refuse = false;       // open/connect fails, for RefuseReason
  QString RefuseReason = QStringLiteral("connection refused");
  int ChunkSize = 1024;  // received bytes are delivered in chunks of at most this
  // What the peer's HangUp does to the owner.
  std::function<void()> OnPeerHangUp;

 private:
  TTransport& FOwner;
  TInProcPeer* FPeer;
  TRuntime* FRt;
  int FState = psClosed;
  std::shared_ptr<bool> FAlive;
};

class TInProcSerialTransport : public TSerialTransport {
 public:
  explicit TInProcSerialTransport(TInProcPeer* peer = nullptr, TRuntime* rt = nullptr);
  bool Open() override;
  void Close() override;
  int State() const override { return FLink.State(); }
  qint64 Send(const QByteArray& data) override { return FLink.Send(data); }
  void SetPortName(const QString& n) override { FName = n; }
  QString PortName() const override { return FName; }
  TInProcLink& Link() { return FLink; }
  int OpenCount = 0;
  // The line goes away by itself, as when the adapter is pulled.
  void LoseLine();

 private:
  QString FName;
  TInProcLink FLink;
};

class TInProcNetTransport : public TNetTransport {
 public:
  explicit TInProcNetTransport(TInProcPeer* peer = nullptr, TRuntime* rt = nullptr);
  bool Open() override;
  void Close() override;
  int State() const override { return FLink.State(); }
  qint64 Send(const QByteArray& data) override { return FLink.Send(data); }
  TInProcLink& Link() { return FLink; }
  int CloseCount = 0;  // closes of an open socket
  // The device ends the TCP connection, as when another client takes over.
  void CloseByPeer();

 private:
  TInProcLink FLink;
};
