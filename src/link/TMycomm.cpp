/*
 * Presents one byte channel over either a serial or a network transport, chosen by FcommOnIP. Both
 * transports feed their received chunks through OnData into DataAvailable, which appends them to
 * the shared queue FAstream and raises the receive events; each callback drops chunks from the
 * channel not in use. Reads consume FAstream from FReadPos and empty it once drained. Writes go
 * through RawWrite, and in network mode they can be collected in FWriteBufStream between
 * IPBufferedWriteBegin and IpSendBufferedWriteEnd. Changing the port, device path, address, socket
 * port or protocol first closes a transport that is open.
 */
#include "TMycomm.h"

#include "TQtTransports.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "u_serial_enum.h"

namespace {
// WriteBufFree reports this constant whatever is queued.
constexpr int kWriteBufSize = 2048;
// After any write, a buffered stream longer than this is discarded whole, in either mode.
constexpr int kWriteBufClearAbove = 65535;
}  // namespace

TMycomm::TMycomm()
    : TMycomm(std::make_unique<TQtSerialTransport>(), std::make_unique<TQtNetTransport>()) {}

TMycomm::TMycomm(std::unique_ptr<TSerialTransport> serial, std::unique_ptr<TNetTransport> net) {
  SetSerialTransport(std::move(serial));
  SetNetTransport(std::move(net));
}

// Callbacks are cleared before Close, so closing cannot call back into this half-destroyed object.
TMycomm::~TMycomm() {
  if (FNet) {
    FNet->OnStateChange = nullptr;
    FNet->OnData = nullptr;
    FNet->Close();
  }
  if (FSerial) {
    FSerial->OnData = nullptr;
    FSerial->OnStateChange = nullptr;
    FSerial->Close();
  }
}

void TMycomm::SetSerialTransport(std::unique_ptr<TSerialTransport> t) {
  if (FSerial) {
    FSerial->OnData = nullptr;
    FSerial->OnStateChange = nullptr;
    FSerial->Close();
  }
  FSerial = std::move(t);
  if (FSerial) {
    // An explicit device path wins; an empty one falls back to the COMn mapping of FPortNum.
    FSerial->SetPortName(FDevicePath.isEmpty() ? ComPortToDevicePath(FPortNum) : FDevicePath);
    FSerial->OnData = [this](const QByteArray& d) {
      if (!FcommOnIP) DataAvailable(d);
    };
    // Opening and closing are reported by Open and Close; from the
    // transport only a line that went away.
    FSerial->OnStateChange = [this](int, int n) {
      // Only a close with Lost() set gets through, and it is always reported as psConnected to
      // psClosed, whatever the old state was.
      if (!FcommOnIP && n == psClosed && FSerial->Lost() && OnChangeState)
        OnChangeState(psConnected, psClosed);
    };
  }
}

void TMycomm::SetNetTransport(std::unique_ptr<TNetTransport> t) {
  if (FNet) {
    FNet->OnData = nullptr;
    FNet->OnStateChange = nullptr;
    FNet->Close();
  }
  FNet = std::move(t);
  if (FNet) {
    FNet->OnData = [this](const QByteArray& d) {
      if (FcommOnIP) DataAvailable(d);
    };
    FNet->OnStateChange = [this](int o, int n) {
      if (OnChangeState) OnChangeState(o, n);
    };
  }
}

// ---- mode and configuration ----

void TMycomm::SetCommOnIp(bool on) {
  // Setting the current mode again leaves the receive queue untouched.
  if (on == FcommOnIP) return;
  FcommOnIP = on;
  // Both channels share one receive queue here; what the closed channel
  // delivered must not be read as if the new one had sent it.
  PurgeRead();
  if (on) {
    if (FSerial) FSerial->Close();
  } else if (FNet && FNet->State() != psClosed) {
    FNet->Close();
  }
}

void TMycomm::SetPortNum(int n) {
  if (SerialOpen()) FSerial->Close();
  FPortNum = n;
  // Clearing the path makes later transport swaps use the COMn mapping again.
  FDevicePath.clear();
  if (FSerial) FSerial->SetPortName(ComPortToDevicePath(n));
}

void TMycomm::SetDevicePath(const QString& path) {
  if (SerialOpen()) FSerial->Close();
  FDevicePath = path;
  if (FSerial) FSerial->SetPortName(path);
}

QString TMycomm::SocketAddress() const {
  return FNet ? FNet->Address() : QString();
}

void TMycomm::SetSocketAddress(const QString& a) {
  if (!FNet || FNet->Address() == a) return;
  if (FNet->State() != psClosed) FNet->Close();
  FNet->SetAddress(a);
}

int TMycomm::SocketPort() const {
  return FNet ? FNet->RemotePort() : 0;
}

void TMycomm::SetSocketPort(int p) {
  if (!FNet) return;
  // An out-of-range port changes nothing; an equal port still updates FSocketPort.
  if (p < 0 || p > 65535) return;  // refused: FSocketPort keeps its value
  if (FNet->RemotePort() != p) {
    if (FNet->State() != psClosed) FNet->Close();
    FNet->SetRemotePort(p);
    // UDP binds the same local port as the remote one; TCP takes any local port.
    FNet->SetLocalPort(FNet->Proto() == protoUDP ? p : 0);
  }
  FSocketPort = p;
}

void TMycomm::SetSocketProto(Tproto p) {
  if (!FNet || p == FcurrentProto) return;
  if (FNet->State() != psClosed) FNet->Close();
  FNet->SetProto(p);
  FcurrentProto = p;
}

void TMycomm::SetMonitorEvents(TCommEvents ev) {
  FMonitorEvents = ev;
  if (FcommOnIP || !FSerial) return;
  // The serial component takes new event masks only on a closed port.
  if (SerialOpen()) {
    FSerial->Close();
    FSerial->Open();
  }
}

// ---- opening and closing ----

bool TMycomm::SerialOpen() const {
  return FSerial && FSerial->State() == psConnected;
}

void TMycomm::Open() {
  FFirstReceived.clear();
  if (FcommOnIP) {
    Connect();
    return;
  }
  if (!FSerial) return;
  // The event fires even without a change: already open gives (psConnected, psConnected), a failed
  // open gives (psClosed, psClosed).
  int before = SerialOpen() ? psConnected : psClosed;
  if (before != psConnected) FSerial->Open();
  int after = SerialOpen() ? psConnected : psClosed;
  if (OnChangeState) OnChangeState(before, after);
}

void TMycomm::Connect() {
  // Does nothing in serial mode or on a connected socket; a half-open socket is closed and the
  // settings are applied again. The outcome arrives later through OnStateChange.
  if (!FcommOnIP || !FNet || FNet->State() == psConnected) return;
  if (FNet->State() != psClosed) FNet->Close();
  FNet->SetRemotePort(FNet->RemotePort());
  FNet->SetProto(FcurrentProto);
  FNet->SetLocalPort(FcurrentProto == protoUDP ? FNet->RemotePort() : 0);
  FNet->SetAddress(FNet->Address());
  FNet->Open();
}

void TMycomm::Close() {
  if (FcommOnIP) {
    if (FNet && FNet->State() != psClosed) FNet->Close();
    return;
  }
  if (!FSerial) return;
  FSerial->Close();
  // The old state is reported as 0, not as the state before Close.
  if (OnChangeState) OnChangeState(0, SerialOpen() ? psConnected : psClosed);
}

bool TMycomm::Active() const {
  if (FcommOnIP) return FNet && FNet->State() == psConnected;
  return SerialOpen();
}

QString TMycomm::LastError() const {
  const TTransport* t = FcommOnIP ? static_cast<TTransport*>(FNet.get()) : FSerial.get();
  return t ? t->LastError() : QString();
}

bool TMycomm::ClosedByPeer() const {
  const TTransport* t = FcommOnIP ? static_cast<TTransport*>(FNet.get()) : FSerial.get();
  return t && t->ClosedByPeer();
}

bool TMycomm::LinkLost() const {
  const TTransport* t = FcommOnIP ? static_cast<TTransport*>(FNet.get()) : FSerial.get();
  // Requires the transport not to be connected, so reopening makes this false again.
  return t && t->Lost() && t->State() != psConnected;
}

bool TMycomm::Connected() const {
  return FcommOnIP && FNet && FNet->State() == psConnected;
}

// ---- receiving ----

namespace {
constexpr int kFirstReceivedMax = 256;
}  // namespace

void TMycomm::DataAvailable(const QByteArray& chunk) {
  // Each byte is queued, then the events it triggers run; a handler that reads
  // sees everything up to and including this byte, later bytes follow after.
  const QByteArray data = chunk.left(1024);
  if (FFirstReceived.size() < kFirstReceivedMax)
    FFirstReceived.append(data.left(kFirstReceivedMax - FFirstReceived.size()));
  for (char b : data) {
    FAstream.append(b);
    if ((FMonitorEvents & ceRxChar) && OnRxChar) OnRxChar(data.size());
    if (b == FEventChar && (FMonitorEvents & ceRxFlag) && OnRxFlag) OnRxFlag();
  }
}

bool TMycomm::ReadChar(char& ch) {
  if (FReadPos < FAstream.size()) {
    ch = FAstream[FReadPos++];
    return true;
  }
  // A drained queue is emptied so that it does not keep growing.
  if (!FAstream.isEmpty()) {
    FAstream.clear();
    FReadPos = 0;
  }
  return false;
}

bool TMycomm::ReadCharWait(char& ch, int timeoutMs) {
  if (FcommOnIP) {
    // Network mode waits a fixed 200 ms and tries once, whatever timeoutMs is.
    TRuntime::Current().Sleep(200);
    return ReadChar(ch);
  }
  // Serial: wait for a byte up to the time limit; bytes arrive as events.
  const int64_t start = TRuntime::Current().TickCount();
  while (true) {
    if (ReadChar(ch)) return true;
    int64_t left = timeoutMs - (TRuntime::Current().TickCount() - start);
    if (left <= 0) return false;
    // Pumping events lets the transport deliver bytes into FAstream before the next ReadChar.
    TRuntime::Current().ProcessMessages(static_cast<int>(left));
  }
}

QByteArray TMycomm::ReadText() {
  QByteArray s;
  // Returns only the unread tail; bytes already taken by ReadChar are not repeated.
  if (FReadPos < FAstream.size()) s = FAstream.mid(FReadPos);
  FAstream.clear();
  FReadPos = 0;
  return s;
}

int TMycomm::ReadBufUsed() const {
  return static_cast<int>(FAstream.size() - FReadPos);
}

void TMycomm::PurgeRead() {
  FAstream.clear();
  FReadPos = 0;
}

void TMycomm::PurgeWrite() {
  // In network mode this leaves FWriteBufStream alone; PurgeReadWrite clears it.
  if (!FcommOnIP && FSerial) FSerial->DiscardOutput();
}

void TMycomm::PurgeReadWrite() {
  PurgeRead();
  if (FcommOnIP)
    FWriteBufStream.clear();
  else if (FSerial)
    FSerial->DiscardOutput();
}

// ---- writing ----

int TMycomm::RawWrite(const QByteArray& bytes) {
  // Stays 0 in network mode, and a negative serial result becomes 0 as well.
  int result = 0;
  if (FcommOnIP) {
    if (FbufferedWrite)
      FWriteBufStream.append(bytes);
    else if (FNet && FNet->State() == psConnected)
      FNet->Send(bytes);
  } else if (SerialOpen()) {
    qint64 n = FSerial->Send(bytes);
    result = n < 0 ? 0 : static_cast<int>(n);
  }
  if (FWriteBufStream.size() > kWriteBufClearAbove) FWriteBufStream.clear();
  return result;
}

int TMycomm::WriteText(const QByteArray& s) {
  return RawWrite(s);
}

int TMycomm::WriteBuf(const char* buffer, int count) {
  return RawWrite(QByteArray(buffer, count));
}

int TMycomm::WriteChar(char ch) {
  return RawWrite(QByteArray(1, ch));
}

void TMycomm::IPBufferedWriteBegin() {
  FbufferedWrite = true;
  // Starting a new batch discards anything collected before.
  FWriteBufStream.clear();
}

void TMycomm::IpSendBufferedWriteEnd() {
  // Buffering ends in either mode: left on after a serial-mode end, it would
  // swallow every network write once the port is switched over.
  FbufferedWrite = false;
  if (FcommOnIP) {
    // FbufferedWrite is already false, so WriteBuf sends the copy instead of buffering it again.
    QByteArray data = FWriteBufStream;
    FWriteBufStream.clear();
    if (!data.isEmpty()) WriteBuf(data.constData(), data.size());
  }
  // In serial mode the collected bytes are dropped unsent.
  FWriteBufStream.clear();
}

int TMycomm::WriteBufFree() const {
  return kWriteBufSize;
}
