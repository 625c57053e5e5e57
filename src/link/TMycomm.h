#pragma once
// The program's one byte channel to the device: the same read, write, purge
// and receive-event operations over a serial line, TCP or UDP.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "TTransport.h"

enum TCommEvent : int { ceRxChar = 1, ceRxFlag = 2 };
using TCommEvents = int;  // set of TCommEvent
using Tproto = TNetTransport::TProto;
constexpr Tproto protoTCP = TNetTransport::protoTCP;
constexpr Tproto protoUDP = TNetTransport::protoUDP;

class TMycomm {
 public:
  // Without transports given, the real ones (QSerialPort, Qt sockets) are made.
  TMycomm();
  TMycomm(std::unique_ptr<TSerialTransport> serial, std::unique_ptr<TNetTransport> net);
  ~TMycomm();
  TMycomm(const TMycomm&) = delete;
  TMycomm& operator=(const TMycomm&) = delete;

  // Replace a transport (tests: in-process peers). Closes the old one.
  void SetSerialTransport(std::unique_ptr<TSerialTransport> t);
  void SetNetTransport(std::unique_ptr<TNetTransport> t);
  TSerialTransport* SerialTransport() const { return FSerial.get(); }
  TNetTransport* NetTransport() const { return FNet.get(); }

  // Mode and configuration.
  bool CommOnIp() const { return FcommOnIP; }
  void SetCommOnIp(bool on);
  int PortNum() const { return FPortNum; }
  void SetPortNum(int n);                                    // "COMn", mapped to a device path
  void SetDevicePath(const QString& path);                   // explicit device (e.g. a pty)
  const QString& DevicePath() const { return FDevicePath; }  // empty: "COMn"
  QString SocketAddress() const;
  void SetSocketAddress(const QString& a);
  int SocketPort() const;
  void SetSocketPort(int p);
  Tproto SocketProto() const { return FcurrentProto; }
  void SetSocketProto(Tproto p);
  TCommEvents MonitorEvents() const { return FMonitorEvents; }
  void SetMonitorEvents(TCommEvents ev);
  char EventChar() const { return FEventChar; }
  void SetEventChar(char c) { FEventChar = c; }

  // Events. OnRxChar gets the number of bytes of the current chunk.
  std::function<void()> OnRxFlag;
  std::function<void(int count)> OnRxChar;
  std::function<void(int oldState, int newState)> OnChangeState;

  // Opening and closing.
  void Open();
  void Connect();
  void Close();
  bool Active() const;
  bool Connected() const;
  // Of the transport in use: why it did not open or was lost, and whether
  // the device closed the connection (see TTransport).
  QString LastError() const;
  bool ClosedByPeer() const;
  // The line in use went away by itself since it was opened (see
  // TTransport::Lost); false again once it is open.
  bool LinkLost() const;
  // The first bytes received since Open (at most 256), whoever read them: a
  // relay that refuses a second client says why in a line before it closes.
  const QByteArray& FirstReceived() const { return FFirstReceived; }

  // Reading.
  bool ReadChar(char& ch);
  bool ReadCharWait(char& ch, int timeoutMs);
  QByteArray ReadText();
  void ReadText(QByteArray& s) { s = ReadText(); }
  int ReadBufUsed() const;
  int ReadBufSize() const { return 4096; }
  void PurgeRead();
  void PurgeWrite();
  void PurgeReadWrite();

  // Writing. Serial: bytes accepted; network: 0.
  int WriteText(const QByteArray& s);
  int WriteBuf(const char* buffer, int count);
  int WriteChar(char ch);
  void IPBufferedWriteBegin();
  void IpSendBufferedWriteEnd();
  int WriteBufFree() const;
  qint64 WriteBufStreamSize() const { return FWriteBufStream.size(); }

 private:
  void AttachSerial();
  void AttachNet();
  void DataAvailable(const QByteArray& chunk);
  int RawWrite(const QByteArray& bytes);
  bool SerialOpen() const;

  std::unique_ptr<TSerialTransport> FSerial;
  std::unique_ptr<TNetTransport> FNet;
  QByteArray FAstream;         // receive queue (both modes)
  QByteArray FFirstReceived;   // the first bytes since Open (a relay's refusal)
  qint64 FReadPos = 0;         // next unread byte in FAstream
  QByteArray FWriteBufStream;  // buffered network writes
  TCommEvents FMonitorEvents = ceRxFlag;
  int FSocketPort = 0;
  bool FcommOnIP = false;
  int FPortNum = 1;
  QString FDevicePath;
  Tproto FcurrentProto = protoTCP;
  bool FbufferedWrite = false;
  char FEventChar = 0;
};
