#pragma once
// Between lumotune-cli and lumotune-sim over TCP: passes everything on, except
// that the next `count` command frames whose payload starts with `prefix` are
// lost on the way (as a frame with a damaged checksum is to the device). Runs
// on the Qt event loop of the test, so the test pumps while the CLI runs.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TFrameDropProxy : public QObject {
 public:
  TFrameDropProxy(quint16 devicePort, QByteArray prefix, int count)
      : FDevicePort(devicePort), FPrefix("[" + std::move(prefix)), FCount(count) {
    connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    FServer.listen(QHostAddress::LocalHost, 0);
  }
  QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.serverPort()); }
  int Dropped() const { return FDropped; }

 private:
  void Accept() {
    while (QTcpSocket* c = FServer.nextPendingConnection()) {
      auto* d = new QTcpSocket(c);
      d->connectToHost(QHostAddress::LocalHost, FDevicePort);
      d->waitForConnected(3000);
      QPointer<QTcpSocket> client(c), dev(d);
      connect(d, &QTcpSocket::readyRead, c, [client, dev] { client->write(dev->readAll()); });
      connect(c, &QTcpSocket::readyRead, c, [this, client, dev] {
        FBuf += client->readAll();
        Pass(*dev);
      });
      connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
      FBuf.clear();
    }
  }
  // Bytes outside a frame (blocks, escapes) go on at once; a frame when whole.
  void Pass(QTcpSocket& dev) {
    while (!FBuf.isEmpty()) {
      const qsizetype open = FBuf.indexOf('[');
      if (open != 0) {
        const qsizetype n = open < 0 ? FBuf.size() : open;
        dev.write(FBuf.left(n));
        FBuf.remove(0, n);
        continue;
      }
      const qsizetype close = FBuf.indexOf(']');
      if (close < 0) return;
      const QByteArray frame = FBuf.left(close + 1);
      FBuf.remove(0, close + 1);
      if (FCount > 0 && frame.startsWith(FPrefix)) {
        --FCount;
        ++FDropped;
        continue;
      }
      dev.write(frame);
    }
  }

  QTcpServer FServer;
  quint16 FDevicePort;
  QByteArray FPrefix;
  int FCount;
  int FDropped = 0;
  QByteArray FBuf;
};
