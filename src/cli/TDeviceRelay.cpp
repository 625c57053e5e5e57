#include "TDeviceRelay.h"

#include <QPointer>
#include <QTcpSocket>
#include <utility>

#include "TDeviceSession.h"
#include "TRuntime.h"

namespace {
// What a waiting client may send before its bytes go out; a session's
// first requests are a few dozen bytes.
constexpr int kMaxWaiting = 256 * 1024;
// No command frame is longer; past it the bytes are something else (a data
// block, bootloader traffic).
constexpr int kLongestFrame = 600;
}  // namespace

TDeviceRelay::TDeviceRelay(int idleMs, QObject* parent) : QObject(parent), FIdleMs(idleMs) {
  connect(&FServer, &QTcpServer::newConnection, this, &TDeviceRelay::Accept);
}

TDeviceRelay::~TDeviceRelay() {
  End();
  FServer.close();
}

bool TDeviceRelay::Listen(const QHostAddress& address, quint16 port, QString& why) {
  if (FServer.listen(address, port)) return true;
  why = FServer.errorString();
  return false;
}

bool TDeviceRelay::Admit(const QString& peer) {
  if (HasClient()) {
    // The device serves one session; the one in progress is not disturbed.
    Log(QStringLiteral("relay: refused %1, %2 is connected").arg(peer, FPeer));
    return false;
  }
  FPeer = peer;
  FWaiting.clear();
  FLastClientByte = TRuntime::Current().TickCount();
  FLastDeviceByte = FUnanswered = -1;
  FInFrame = FFirstFrame = false;
  Log(QStringLiteral("relay: client %1 connected").arg(peer));
  return true;
}

void TDeviceRelay::ConnectLocal(TRelayLocalClient& client, const QString& peer) {
  if (!Admit(peer)) {
    client.Received += RefusalLine();
    client.Closed = true;
    return;
  }
  FLocal = &client;
  client.FRelay = this;
}

void TRelayLocalClient::Send(const QByteArray& data) {
  if (FRelay && !Closed) FRelay->ClientData(data);
}

void TRelayLocalClient::Leave() {
  if (FRelay && !Closed) FRelay->LocalLeft(*this);
  Closed = true;
}

void TDeviceRelay::LocalLeft(TRelayLocalClient& client) {
  if (&client == FLocal) CloseClient(QStringLiteral("disconnected"));
}

void TDeviceRelay::Accept() {
  while (QTcpSocket* s = FServer.nextPendingConnection()) {
    const QString peer =
        QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
    if (!Admit(peer)) {
      // The newcomer is told why in one line (the window and the CLI show
      // it) before the connection closes.
      s->write(RefusalLine());
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      s->disconnectFromHost();
      continue;
    }
    FClient = s;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(s, &QTcpSocket::readyRead, this, &TDeviceRelay::ClientBytes);
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      if (s != FClient) return;
      ClientBytes();  // its last bytes (the bootloader's "X") still go out
      CloseClient(QStringLiteral("disconnected"));
    });
  }
}

void TDeviceRelay::ClientBytes() {
  if (FClient) ClientData(FClient->readAll());
}

void TDeviceRelay::ClientData(const QByteArray& data) {
  if (data.isEmpty()) return;
  const int64_t now = TRuntime::Current().TickCount();
  FLastClientByte = now;
  for (const char c : data) {
    if (c == '[') FInFrame = true, FFrameLength = 0;
    if (FUnanswered < 0) {
      FUnanswered = now;
      FFirstFrame = FInFrame;
    } else if (FFirstFrame) {
      FUnanswered = now;  // the first request is still arriving
    }
    if (FInFrame && (c == ']' || ++FFrameLength > kLongestFrame)) FInFrame = FFirstFrame = false;
  }
  if (OnClientBytes && FDevice) OnClientBytes(data);
  if (FDevice) {
    FDevice->WriteRaw(data);
    return;
  }
  FWaiting += data;
  if (FWaiting.size() > kMaxWaiting) CloseClient(QStringLiteral("sent too much while waiting"));
}

void TDeviceRelay::DeviceBytes(const QByteArray& chunk) {
  FLastDeviceByte = TRuntime::Current().TickCount();
  FUnanswered = -1;
  FFirstFrame = false;
  WriteClient(chunk);
}

void TDeviceRelay::WriteClient(const QByteArray& data) {
  if (FClient) FClient->write(data);
  if (FLocal) FLocal->Received += data;
}

void TDeviceRelay::Begin(TDeviceSession& device,
                         std::function<void(const QByteArray&)> onMeterRecord) {
  if (!HasClient() || FDevice) return;
  FDevice = &device;
  device.SetRawReceiver([this](const QByteArray& chunk) { DeviceBytes(chunk); },
                        std::move(onMeterRecord));
  if (!FWaiting.isEmpty() && OnClientBytes) OnClientBytes(FWaiting);
  if (!FWaiting.isEmpty()) device.WriteRaw(FWaiting);
  FWaiting.clear();
}

void TDeviceRelay::End() {
  if (FDevice) {
    FDevice->SetRawReceiver(nullptr);
    FDevice = nullptr;
  }
  if (HasClient()) CloseClient(QStringLiteral("closed"));
}

void TDeviceRelay::CloseClient(const QString& why) {
  if (TRelayLocalClient* local = std::exchange(FLocal, nullptr)) {
    local->Closed = true;
    local->FRelay = nullptr;
    FWaiting.clear();
    Log(QStringLiteral("relay: client %1 %2").arg(FPeer, why));
    return;
  }
  QTcpSocket* s = FClient;
  if (!s) return;
  FClient = nullptr;
  s->disconnect(this);
  if (s->state() == QAbstractSocket::ConnectedState) {
    // What the device sent last still reaches the client; one that does not
    // take it is cut off a little later.
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QPointer<QTcpSocket> guard(s);
    TRuntime::Current().Post(5000, [guard] {
      if (guard) guard->abort(), guard->deleteLater();
    });
    s->disconnectFromHost();
  } else {
    s->deleteLater();
  }
  FWaiting.clear();
  Log(QStringLiteral("relay: client %1 %2").arg(FPeer, why));
}

void TDeviceRelay::CheckIdle() {
  if (HasClient() && TRuntime::Current().TickCount() - FLastClientByte > FIdleMs)
    CloseClient(QStringLiteral("closed after %1 s without a byte").arg(FIdleMs / 1000));
}

QByteArray TDeviceRelay::RefusalLine() {
  return "LUMOTUNE-RELAY: the exporter's relay is in use by another client; try again when it has "
         "finished\r\n";
}
