#pragma once
// A transport only moves bytes; TMycomm keeps the receive queue, the event
// character and the receive events on top of it.

#include <QByteArray>
#include <QString>
#include <functional>

// Port states as reported through OnChangeState.
enum : int { psClosed = 8, psConnected = 5, psConnecting = 3 };

class TTransport {
 public:
  virtual ~TTransport() = default;
  // Start opening/connecting. Serial transports open synchronously and return
  // whether the port is open; network ones report through OnStateChange.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual int State() const = 0;  // psConnected, psClosed, or in between
  // Sends at once; returns the number of bytes accepted (-1 on error).
  virtual qint64 Send(const QByteArray& data) = 0;
  // Discard bytes queued for sending but not yet sent (serial only).
  virtual void DiscardOutput() {}

  // Raised on the UI thread with each received chunk (at most 1024 bytes).
  std::function<void(const QByteArray&)> OnData;
  // Raised on the UI thread when State() changes. Of a serial transport the
  // port takes only a lost line from here: it reports its own opening and
  // closing itself.
  std::function<void(int oldState, int newState)> OnStateChange;

  // Why the last open failed or the line was lost, as a short phrase in lower
  // case ("connection refused"); empty when the transport does not know.
  // Open() starts afresh.
  const QString& LastError() const { return FLastError; }
  // The other end closed the connection (TCP), not this program.
  bool ClosedByPeer() const { return FClosedByPeer; }
  // The open line ended by itself (peer closed or reset, keep-alive gave up,
  // serial adapter pulled, pty's other side closed), not by Close().
  bool Lost() const { return FLost; }

 protected:
  void ClearError() {
    FLastError.clear();
    FClosedByPeer = false;
    FLost = false;
  }
  QString FLastError;
  bool FClosedByPeer = false;
  bool FLost = false;
};

// Serial line: opened by port name or device path.
class TSerialTransport : public TTransport {
 public:
  virtual void SetPortName(const QString& nameOrPath) = 0;
  virtual QString PortName() const = 0;
};

// TCP or UDP socket with the settings of a socket component.
class TNetTransport : public TTransport {
 public:
  enum TProto { protoTCP, protoUDP };
  virtual void SetAddress(const QString& a) { FAddress = a; }
  QString Address() const { return FAddress; }
  virtual void SetRemotePort(int p) { FRemotePort = p; }
  int RemotePort() const { return FRemotePort; }
  // 0 = any.
  virtual void SetLocalPort(int p) { FLocalPort = p; }
  int LocalPort() const { return FLocalPort; }
  virtual void SetProto(TProto p) { FProto = p; }
  TProto Proto() const { return FProto; }

 protected:
  QString FAddress;
  int FRemotePort = 0;
  int FLocalPort = 0;
  TProto FProto = protoTCP;
};
