#pragma once
// The relay port of one watched device: a TCP listener through which one
// client (the window, the command line, a firmware update) reaches the device
// over the link the exporter already holds; the device serves one connection
// only. The owner pauses its own traffic, then Begin() passes bytes both ways
// unchanged as they arrive (the bootloader and block writes are timing-
// sensitive, so nothing is buffered by line) until the client leaves.
// Lives in the thread of its device's worker.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <cstdint>
#include <functional>

class QTcpSocket;
class TDeviceSession;
class TDeviceRelay;

// A relay client without a socket, for tests on the virtual runtime: Send is
// what a client writes, Received what the relay wrote to it; Closed once the
// relay ended it.
class TRelayLocalClient {
 public:
  void Send(const QByteArray& data);
  // The client goes away, as a closed connection does.
  void Leave();
  QByteArray Received;
  bool Closed = false;

 private:
  friend class TDeviceRelay;
  TDeviceRelay* FRelay = nullptr;
};

class TDeviceRelay : public QObject {
  Q_OBJECT
 public:
  // idleMs: a client that sends nothing this long is closed.
  explicit TDeviceRelay(int idleMs, QObject* parent = nullptr);
  ~TDeviceRelay() override;

  // False with why set when the address cannot be bound.
  bool Listen(const QHostAddress& address, quint16 port, QString& why);
  quint16 Port() const { return FServer.serverPort(); }
  // A client without a socket connects (peer names it in the log).
  void ConnectLocal(TRelayLocalClient& client, const QString& peer);

  // A client is connected (waiting or being passed through).
  bool HasClient() const { return FClient || FLocal; }
  // A client is connected and its bytes are not yet passed to the device.
  bool ClientWaiting() const { return HasClient() && !FDevice; }
  bool Passing() const { return FDevice != nullptr; }

  // Passes bytes between the client and the device session's transport, what
  // the client sent while it waited first. The session's port receives
  // nothing until End(). onMeterRecord gets the record of each meter reply the
  // device sends the client (the owner's meters follow the client's polls).
  void Begin(TDeviceSession& device,
             std::function<void(const QByteArray&)> onMeterRecord = nullptr);
  // Gives the session's port its bytes back; closes a client still connected.
  void End();
  // Closes the client (why goes to the log), keeps listening.
  void CloseClient(const QString& why);
  // Closes a client silent for the idle limit; call now and then.
  void CheckIdle();
  // The line a client gets when another one holds the relay.
  static QByteArray RefusalLine();

  // Runtime ticks of the client's last byte and the device's last byte
  // while passing (-1: none yet).
  int64_t LastClientByte() const { return FLastClientByte; }
  int64_t LastDeviceByte() const { return FLastDeviceByte; }
  // Since when the client has waited for the device: the first client byte
  // not yet followed by a device byte, or, when that byte opened a command
  // frame, the frame's last byte so far (the device answers a frame only
  // once it is whole, and a client may send it slowly); -1 when the device
  // has answered everything the client sent.
  int64_t Unanswered() const { return FUnanswered; }

  // Every chunk the client sends the device, as it goes out.
  std::function<void(const QByteArray&)> OnClientBytes;
  // One line for the log.
  std::function<void(const QString&)> OnLog;

 private:
  friend class TRelayLocalClient;
  void Accept();
  // A new client (a socket or a local one); false when one is connected.
  bool Admit(const QString& peer);
  void ClientBytes();
  void ClientData(const QByteArray& data);
  void WriteClient(const QByteArray& data);
  void LocalLeft(TRelayLocalClient& client);
  void DeviceBytes(const QByteArray& chunk);
  void Log(const QString& text) const {
    if (OnLog) OnLog(text);
  }

  int FIdleMs;
  QTcpServer FServer;
  QTcpSocket* FClient = nullptr;
  TRelayLocalClient* FLocal = nullptr;
  QString FPeer;        // "127.0.0.1:41234", for the log
  QByteArray FWaiting;  // sent by the client before Begin()
  TDeviceSession* FDevice = nullptr;
  int64_t FLastClientByte = -1, FLastDeviceByte = -1, FUnanswered = -1;
  bool FInFrame = false;     // the client is inside a "[" ... "]" frame
  bool FFirstFrame = false;  // and the unanswered wait began with that frame
  int FFrameLength = 0;
};
