#pragma once
// Real transports: QSerialPort for the serial line, QTcpSocket/QUdpSocket
// for the network.

#include <QHostAddress>
#include <QObject>
#include <memory>

#include "TTransport.h"

class QSerialPort;
class QTcpSocket;
class QUdpSocket;

// 9600 baud, 8 data bits, no parity, one stop bit, DTR on, no flow control.
class TQtSerialTransport : public TSerialTransport {
 public:
  TQtSerialTransport();
  ~TQtSerialTransport() override;
  bool Open() override;
  void Close() override;
  int State() const override;
  qint64 Send(const QByteArray& data) override;
  void DiscardOutput() override;
  void SetPortName(const QString& n) override { FName = n; }
  QString PortName() const override { return FName; }
  void SetBaudRate(int b) { FBaud = b; }

 private:
  QString FName;
  int FBaud = 9600;
  std::unique_ptr<QSerialPort> FPort;
};

class TQtNetTransport : public TNetTransport {
 public:
  TQtNetTransport();
  ~TQtNetTransport() override;
  bool Open() override;
  void Close() override;
  int State() const override { return FState; }
  qint64 Send(const QByteArray& data) override;
  // Local address the UDP socket binds to (any when null).
  void SetLocalAddress(const QHostAddress& a) { FLocalAddress = a; }

 private:
  void SetState(int s);
  void SetKeepAlive();
  void ReadDatagrams();
  QHostAddress ResolvedPeer();

  int FState = psClosed;
  std::unique_ptr<QTcpSocket> FTcp;
  std::unique_ptr<QUdpSocket> FUdp;
  QHostAddress FPeer;
  QHostAddress FLocalAddress;
};
