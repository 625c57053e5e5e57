#pragma once
// Real front ends of lumotune-sim: a TCP server, a UDP socket and a
// pseudo-terminal, all feeding one TSimDevice. Answers leave through the
// current runtime, paced like a real line (see TSimPacer).

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include "TSimPacer.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;
class TSimDevice;

// One line to the tool: feeds the device and sends its answers in order,
// each when the pacer says it has arrived.
class TSimLine {
 public:
  TSimLine(TSimDevice& dev, const char* name);
  void FromHost(const QByteArray& data);
  std::function<void(const QByteArray&)> Write;
  // Ends the line when the device's hang-up fault fires.
  std::function<void()> HangUp;
  TSimPacer Pacer;
  bool Verbose = false;

 private:
  void Schedule();
  TSimDevice& FDev;
  const char* FName;
  std::deque<std::pair<int64_t, QByteArray>> FQueue;
  bool FPosted = false;
};

class TSimServer {
 public:
  explicit TSimServer(TSimDevice& dev);
  ~TSimServer();

  // Port 0 picks a free one; the port in use is then TcpPort()/UdpPort().
  bool ListenTcp(const QHostAddress& addr, int port, QString& err);
  bool ListenUdp(const QHostAddress& addr, int port, QString& err);
  bool OpenPty(QString& err);
  int TcpPort() const;
  int UdpPort() const;
  QString PtyPath() const { return FPtyPath; }

  void SetLatency(int ms);
  void SetBaud(int baud);
  void SetVerbose(bool on);

 private:
  void PtyRead();
  void PtyFlush();
  void PtyClose();

  TSimDevice& FDev;
  TSimLine FTcpLine, FUdpLine, FPtyLine;
  std::unique_ptr<QTcpServer> FTcpServer;
  QTcpSocket* FClient = nullptr;
  std::unique_ptr<QUdpSocket> FUdp;
  QHostAddress FUdpPeer;
  quint16 FUdpPeerPort = 0;
  int FMaster = -1, FSlave = -1;
  QString FPtyPath;
  std::unique_ptr<QSocketNotifier> FPtyIn, FPtyOut;
  QByteArray FPtyPending;
};
