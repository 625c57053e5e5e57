#include "TQtTransports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSerialPort>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {
// Straight to the kernel while nothing waits in the device's buffer: a write
// through the buffer arms and disarms its write notifier, which wakes the
// event loop once more for every command (five times a second while the
// meters are polled). What the kernel does not take at once goes through
// the buffer, after these bytes.
qint64 SendDirect(QIODevice& dev, int fd, bool socket, const QByteArray& data) {
  qint64 sent = 0;
  // Never a write that could block the UI thread on a slow line.
  const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags >= 0 && (flags & O_NONBLOCK) && dev.bytesToWrite() == 0) {
    const ssize_t n = socket ? ::send(fd, data.constData(), size_t(data.size()),
                                      MSG_NOSIGNAL | MSG_DONTWAIT)
                             : ::write(fd, data.constData(), size_t(data.size()));
    if (n > 0) sent = n;
  }
  if (sent == data.size()) return sent;
  const qint64 n = dev.write(data.constData() + sent, data.size() - sent);
  if (auto* socketDev = qobject_cast<QAbstractSocket*>(&dev)) socketDev->flush();
  if (auto* port = qobject_cast<QSerialPort*>(&dev)) port->flush();
  return n < 0 ? (sent > 0 ? sent : n) : sent + n;
}

// Plain reasons for the failures a user can act on; Qt's own text otherwise.
QString SocketErrorText(QAbstractSocket::SocketError e, const QString& qtText) {
  switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError:
      return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("no answer");
    case QAbstractSocket::AddressInUseError:
      return QStringLiteral("port in use");
    default:
      return qtText.isEmpty() ? qtText : qtText.at(0).toLower() + qtText.mid(1);
  }
}

QString SerialErrorText(QSerialPort::SerialPortError e, const QString& qtText) {
  switch (e) {
    case QSerialPort::DeviceNotFoundError:
      return QStringLiteral("no such port");
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
      return QStringLiteral("port busy or access denied");
    default:
      return qtText.isEmpty() ? qtText : qtText.at(0).toLower() + qtText.mid(1);
  }
}

void DeliverChunks(const QByteArray& all, const std::function<void(const QByteArray&)>& sink) {
  for (qsizetype i = 0; i < all.size(); i += 1024) sink(all.mid(i, 1024));
}
}  // namespace

// ---- serial ----

TQtSerialTransport::TQtSerialTransport() = default;
TQtSerialTransport::~TQtSerialTransport() {
  Close();
}

bool TQtSerialTransport::Open() {
  if (FPort && FPort->isOpen()) return true;
  ClearError();
  FPort.reset();
  FPort = std::make_unique<QSerialPort>();
  FPort->setPortName(FName);
  FPort->setBaudRate(FBaud);
  FPort->setDataBits(QSerialPort::Data8);
  FPort->setParity(QSerialPort::NoParity);
  FPort->setStopBits(QSerialPort::OneStop);
  FPort->setFlowControl(QSerialPort::NoFlowControl);
  QObject::connect(FPort.get(), &QSerialPort::readyRead, [this] {
    if (!FPort) return;
    QByteArray all = FPort->readAll();
    if (OnData) DeliverChunks(all, OnData);
  });
  // A pulled adapter (resource error) or a pty whose other side closed
  // (every read fails): the line is gone. The port is closed here and
  // dropped at the next open, not deleted inside its own signal.
  QObject::connect(FPort.get(), &QSerialPort::errorOccurred,
                   [this](QSerialPort::SerialPortError e) {
                     if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError) return;
                     if (!FPort || !FPort->isOpen()) return;
                     FPort->close();
                     FLost = true;
                     FLastError = QStringLiteral("the port was lost");
                     if (OnStateChange) OnStateChange(psConnected, psClosed);
                   });
  if (!FPort->open(QIODevice::ReadWrite)) {
    FLastError = SerialErrorText(FPort->error(), FPort->errorString());
    FPort.reset();
    return false;
  }
  FPort->setDataTerminalReady(true);
  return true;
}

void TQtSerialTransport::Close() {
  if (FPort) {
    FPort->close();
    FPort.reset();
  }
}

int TQtSerialTransport::State() const {
  return FPort && FPort->isOpen() ? psConnected : psClosed;
}

qint64 TQtSerialTransport::Send(const QByteArray& data) {
  if (!FPort || !FPort->isOpen()) return -1;
  return SendDirect(*FPort, static_cast<int>(FPort->handle()), false, data);
}

void TQtSerialTransport::DiscardOutput() {
  if (FPort && FPort->isOpen()) FPort->clear(QSerialPort::Output);
}

// ---- network ----

TQtNetTransport::TQtNetTransport() = default;
TQtNetTransport::~TQtNetTransport() {
  OnStateChange = nullptr;
  Close();
}

void TQtNetTransport::SetState(int s) {
  if (s == FState) return;
  int old = FState;
  FState = s;
  if (OnStateChange) OnStateChange(old, s);
}

QHostAddress TQtNetTransport::ResolvedPeer() {
  QHostAddress a(FAddress);
  if (!a.isNull()) return a;
  QHostInfo info = QHostInfo::fromName(FAddress);
  for (const QHostAddress& h : info.addresses())
    if (h.protocol() == QAbstractSocket::IPv4Protocol) return h;
  return info.addresses().isEmpty() ? QHostAddress() : info.addresses().first();
}

bool TQtNetTransport::Open() {
  Close();
  ClearError();
  if (FProto == protoTCP) {
    FTcp = std::make_unique<QTcpSocket>();
    FTcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(FTcp.get(), &QTcpSocket::readyRead, [this] {
      if (!FTcp) return;
      QByteArray all = FTcp->readAll();
      if (OnData) DeliverChunks(all, OnData);
    });
    // The reason is taken wherever Qt reports it first, so that it is known
    // when the state turns to closed.
    auto noteError = [this] {
      if (!FTcp || FTcp->error() == QAbstractSocket::UnknownSocketError) return;
      if (FTcp->error() == QAbstractSocket::RemoteHostClosedError)
        FClosedByPeer = true;
      else
        FLastError = SocketErrorText(FTcp->error(), FTcp->errorString());
    };
    QObject::connect(FTcp.get(), &QAbstractSocket::errorOccurred, noteError);
    QObject::connect(FTcp.get(), &QAbstractSocket::stateChanged,
                     [this, noteError](QAbstractSocket::SocketState s) {
                       if (s == QAbstractSocket::ConnectedState) {
                         SetKeepAlive();
                         SetState(psConnected);
                         return;
                       }
                       // Close() disconnects first: a connection that ends
                       // here ended by itself.
                       if (FState == psConnected) FLost = true;
                       if (s == QAbstractSocket::UnconnectedState) {
                         noteError();
                         SetState(psClosed);
                       } else {
                         SetState(psConnecting);
                       }
                     });
    FTcp->connectToHost(FAddress, static_cast<quint16>(FRemotePort));
    return true;
  }
  FPeer = ResolvedPeer();
  FUdp = std::make_unique<QUdpSocket>();
  QObject::connect(FUdp.get(), &QUdpSocket::readyRead, [this] { ReadDatagrams(); });
  QHostAddress local = FLocalAddress.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : FLocalAddress;
  if (!FUdp->bind(local, static_cast<quint16>(FLocalPort),
                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    FLastError = SocketErrorText(FUdp->error(), FUdp->errorString());
    FUdp.reset();
    SetState(psClosed);
    return false;
  }
  // Tied to the device's address, so that the kernel hands each of several
  // sockets on the same local port (the exporter's UDP devices) the
  // datagrams of its own device only; the sender check below stays.
  if (FPeer.protocol() == QAbstractSocket::IPv4Protocol) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(FRemotePort));
    peer.sin_addr.s_addr = htonl(FPeer.toIPv4Address());
    ::connect(static_cast<int>(FUdp->socketDescriptor()), reinterpret_cast<sockaddr*>(&peer),
              sizeof peer);
  }
  // A bound datagram socket counts as connected without any exchange.
  SetState(psConnected);
  return true;
}

// A device whose link died without a word (cable, relay, power) is noticed
// by the kernel within about four seconds: keep-alive probes after 2 s of
// silence, 1 s apart, two unanswered end it; data that stays unacknowledged
// for 4 s ends it too. A device that is alive answers the probes itself, so
// a reply it merely drops still gets the protocol's retries.
void TQtNetTransport::SetKeepAlive() {
  if (!FTcp) return;
  const int fd = static_cast<int>(FTcp->socketDescriptor());
  if (fd < 0) return;
  const int on = 1, idle = 2, interval = 1, count = 2;
  const unsigned userTimeoutMs = 4000;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

void TQtNetTransport::ReadDatagrams() {
  while (FUdp && FUdp->hasPendingDatagrams()) {
    QNetworkDatagram d = FUdp->receiveDatagram(1024);
    // Only the configured device may talk to us; anything else is dropped.
    bool fromDevice = d.senderPort() == FRemotePort &&
                      d.senderAddress().isEqual(FPeer, QHostAddress::ConvertV4MappedToIPv4);
    if (!fromDevice || d.data().isEmpty()) continue;
    if (OnData) OnData(d.data());
  }
}

void TQtNetTransport::Close() {
  if (FTcp) {
    auto sock = std::move(FTcp);
    sock->disconnect();
    sock->abort();
    sock.reset();
    SetState(psClosed);
  }
  if (FUdp) {
    auto sock = std::move(FUdp);
    sock->disconnect();
    sock->close();
    sock.reset();
    SetState(psClosed);
  }
}

qint64 TQtNetTransport::Send(const QByteArray& data) {
  if (FTcp && FTcp->state() == QAbstractSocket::ConnectedState)
    return SendDirect(*FTcp, static_cast<int>(FTcp->socketDescriptor()), true, data);
  if (FUdp) return FUdp->writeDatagram(data, FPeer, static_cast<quint16>(FRemotePort));
  return -1;
}
