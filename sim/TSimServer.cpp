/*
 * Connects three transports (a TCP listener, a UDP socket and a pseudo-terminal) to one simulated
 * device, each through its own TSimLine. Incoming bytes go to TSimLine::FromHost, which feeds the
 * device, asks the pacer when the answer is due and queues it. Schedule posts a runtime call that
 * passes every answer already due to the line's Write callback, which the server sets per
 * transport. A hang-up fault empties the queue and calls the line's HangUp callback: for TCP it
 * drops the client, and for the pty it closes the terminal on a later turn. Only one TCP client
 * and one UDP peer are served at a time, the newest replacing the older one.
 */
#include "TSimServer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TRuntime.h"
#include "TSimDevice.h"

namespace {

// Prints one stderr line per chunk. Printable ASCII passes through and any other byte becomes a
// two-digit lowercase hex escape, so "AB\r" shows as AB\x0d (13 gives "d", padded to "0d").
void Trace(const char* name, const char* dir, const QByteArray& d) {
  QByteArray shown;
  for (char c : d) {
    uint8_t u = static_cast<uint8_t>(c);
    // 0x7F (DEL) is escaped too, because the range stops below it.
    if (u >= 0x20 && u < 0x7F)
      shown += c;
    else
      shown += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
  }
  std::fprintf(stderr, "%s %s %s\n", name, dir, shown.constData());
}

}  // namespace

TSimLine::TSimLine(TSimDevice& dev, const char* name) : FDev(dev), FName(name) {}

void TSimLine::FromHost(const QByteArray& data) {
  // Bytes that reach the bootloader are marked, so a test can tell what a
  // program sent it there.
  if (Verbose) Trace(FName, FDev.InBootloader ? "<- (bootloader)" : "<-", data);
  // The hang-up flag is checked only after Feed, so a hang-up raised while these bytes are handled
  // takes effect in this call.
  QByteArray out = FDev.Feed(data);
  // The flag is cleared here, so a hang-up fires once. Answers still queued are discarded, and
  // nothing is queued for this input.
  if (FDev.Faults.HangUpDue) {
    FDev.Faults.HangUpDue = false;
    FQueue.clear();
    if (Verbose) std::fprintf(stderr, "%s hang-up\n", FName);
    if (HangUp) HangUp();
    return;
  }
  int64_t now = TRuntime::Current().TickCount();
  // The pacer is asked before the empty check and is given both the input and the output sizes. An
  // empty answer is then dropped without being queued.
  int64_t due = Pacer.AnswerDue(now, static_cast<int>(data.size()), static_cast<int>(out.size()));
  if (out.isEmpty()) return;
  // Answers queue in arrival order, and Schedule drains only from the front. An answer therefore
  // never overtakes an earlier one, even when its own due time is earlier.
  FQueue.emplace_back(due, out);
  // FPosted keeps at most one posted call per line; that call re-arms itself for whatever remains.
  if (!FPosted) Schedule();
}

void TSimLine::Schedule() {
  TRuntime& rt = TRuntime::Current();
  // The wait is measured to the front answer and clamped at zero. With due 1005 and now 1002 the
  // delay is 3 ms; with due 1000 and now 1002 it is 0.
  int delay = static_cast<int>(std::max<int64_t>(0, FQueue.front().first - rt.TickCount()));
  FPosted = true;
  // The posted call uses this, so it relies on the line still existing when the runtime runs it.
  rt.Post(delay, [this] {
    FPosted = false;
    int64_t now = TRuntime::Current().TickCount();
    // Every answer due by now leaves in this one pass, oldest first. With no Write set, the
    // answers are dropped.
    while (!FQueue.empty() && FQueue.front().first <= now) {
      QByteArray out = std::move(FQueue.front().second);
      FQueue.pop_front();
      if (Verbose) Trace(FName, "->", out);
      if (Write) Write(out);
    }
    if (!FQueue.empty()) Schedule();
  });
}

// All three lines share the one device; their names only label trace output.
TSimServer::TSimServer(TSimDevice& dev)
    : FDev(dev), FTcpLine(dev, "tcp"), FUdpLine(dev, "udp"), FPtyLine(dev, "pty") {}

TSimServer::~TSimServer() {
  // The notifiers go before the descriptors they watch are closed.
  FPtyIn.reset();
  FPtyOut.reset();
  if (FMaster >= 0) ::close(FMaster);
  if (FSlave >= 0) ::close(FSlave);
}

void TSimServer::SetLatency(int ms) {
  // Each setting goes to all three lines alike, including lines whose transport was never opened.
  for (TSimLine* l : {&FTcpLine, &FUdpLine, &FPtyLine}) l->Pacer.LatencyMs = ms;
}

void TSimServer::SetBaud(int baud) {
  for (TSimLine* l : {&FTcpLine, &FUdpLine, &FPtyLine}) l->Pacer.BaudRate = baud;
}

void TSimServer::SetVerbose(bool on) {
  for (TSimLine* l : {&FTcpLine, &FUdpLine, &FPtyLine}) l->Verbose = on;
}

bool TSimServer::ListenTcp(const QHostAddress& addr, int port, QString& err) {
  // Calling ListenTcp again replaces the earlier server object.
  FTcpServer = std::make_unique<QTcpServer>();
  if (!FTcpServer->listen(addr, static_cast<quint16>(port))) {
    err = FTcpServer->errorString();
    FTcpServer.reset();
    return false;
  }
  // Answers are dropped while no client is connected.
  FTcpLine.Write = [this](const QByteArray& d) {
    if (FClient) FClient->write(d);
  };
  // Called from inside the client's readyRead: the socket goes later.
  FTcpLine.HangUp = [this] {
    if (!FClient) return;
    // FClient is cleared before anything else, so the readyRead and disconnected handlers of this
    // socket no longer treat it as current. disconnect() removes those handlers before abort().
    // deleteLater is used because this runs inside the socket's own readyRead.
    QTcpSocket* s = FClient;
    FClient = nullptr;
    FDev.LinkReset();
    s->disconnect();
    s->abort();
    s->deleteLater();
  };
  QObject::connect(FTcpServer.get(), &QTcpServer::newConnection, [this] {
    // Drains every pending connection; with several queued at once, the last one ends up as the
    // client.
    while (QTcpSocket* s = FTcpServer->nextPendingConnection()) {
      // One device, one session: a new connection takes over from the old one.
      if (FClient) {
        // The old socket's connections are cut before abort(), so its disconnected handler does
        // not run and reset the link a second time.
        FClient->disconnect();
        FClient->abort();
        FClient->deleteLater();
      }
      FClient = s;
      // Each new session starts the device's link from a reset.
      FDev.LinkReset();
      // Disables Nagle's algorithm, so short answers are sent at once instead of being held back
      // to combine.
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
        // Data from a socket that has been replaced or hung up is ignored.
        if (s == FClient) FTcpLine.FromHost(s->readAll());
      });
      QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
        if (s == FClient) {
          FClient = nullptr;
          FDev.LinkReset();
        }
        // A socket is freed on disconnect whether or not it was still the client.
        s->deleteLater();
      });
    }
  });
  return true;
}

int TSimServer::TcpPort() const {
  // After listening on port 0 this reports the port actually chosen; without a server it reports
  // 0.
  return FTcpServer ? FTcpServer->serverPort() : 0;
}

bool TSimServer::ListenUdp(const QHostAddress& addr, int port, QString& err) {
  FUdp = std::make_unique<QUdpSocket>();
  // Shared, because on one machine the tool binds the same port number.
  if (!FUdp->bind(addr, static_cast<quint16>(port),
                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
    err = FUdp->errorString();
    FUdp.reset();
    return false;
  }
  FUdpLine.Write = [this](const QByteArray& d) {
    // Nothing is sent until some datagram has named a peer; a port of 0 means none has yet.
    if (FUdp && FUdpPeerPort) FUdp->writeDatagram(d, FUdpPeer, FUdpPeerPort);
  };
  QObject::connect(FUdp.get(), &QUdpSocket::readyRead, [this] {
    while (FUdp->hasPendingDatagrams()) {
      QNetworkDatagram d = FUdp->receiveDatagram();
      // An empty datagram neither reaches the device nor changes the peer.
      if (d.data().isEmpty()) continue;
      // Answers go to the sender of the latest non-empty datagram, so a new sender takes over the
      // line.
      FUdpPeer = d.senderAddress();
      FUdpPeerPort = static_cast<quint16>(d.senderPort());
      FUdpLine.FromHost(d.data());
    }
  });
  return true;
}

int TSimServer::UdpPort() const {
  // Reports 0 when no UDP socket is bound.
  return FUdp ? FUdp->localPort() : 0;
}

bool TSimServer::OpenPty(QString& err) {
  char name[256] = {0};
  // On success openpty fills both descriptors and the slave's path in name.
  if (::openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0) {
    err = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // Raw line: no echo, no line editing, no CR/LF translation.
  termios t{};
  // If the attributes cannot be read, the terminal keeps its default settings and no error is
  // reported.
  if (::tcgetattr(FSlave, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(FSlave, TCSANOW, &t);
  }
  // The slave stays open here too, so the master keeps working while no
  // client has the terminal open (otherwise reads fail with EIO).
  ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
  FPtyPath = QString::fromLocal8Bit(name);
  // The read notifier stays on for the terminal's whole life.
  FPtyIn = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
  QObject::connect(FPtyIn.get(), &QSocketNotifier::activated, [this] { PtyRead(); });
  FPtyOut = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Write);
  // The write notifier starts off; PtyFlush turns it on only while bytes are still pending.
  FPtyOut->setEnabled(false);
  QObject::connect(FPtyOut.get(), &QSocketNotifier::activated, [this] { PtyFlush(); });
  // Output is appended behind anything still pending and written at once as far as the terminal
  // takes it.
  FPtyLine.Write = [this](const QByteArray& d) {
    FPtyPending += d;
    PtyFlush();
  };
  // Called from inside the read notifier: the terminal goes after it returns.
  FPtyLine.HangUp = [this] { TRuntime::Current().Post(0, [this] { PtyClose(); }); };
  return true;
}

// The terminal goes away for good, as a pulled adapter: the tool's side
// reads an error from now on.
void TSimServer::PtyClose() {
  // The notifiers are destroyed before the descriptor they watch is closed.
  FPtyIn.reset();
  FPtyOut.reset();
  FPtyPending.clear();
  if (FMaster >= 0) ::close(FMaster);
  if (FSlave >= 0) ::close(FSlave);
  // -1 makes PtyFlush and the destructor skip the closed descriptors. Because of this, PtyFlush
  // returns before touching the now-null write notifier.
  FMaster = FSlave = -1;
}

void TSimServer::PtyRead() {
  char buf[4096];
  QByteArray got;
  while (true) {
    // Reads until read returns 0 or -1, which is EAGAIN once the buffer is empty. 5000 waiting
    // bytes arrive as 4096 plus 904, then go to the device as one 5000-byte call.
    ssize_t n = ::read(FMaster, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<int>(n));
      continue;
    }
    break;
  }
  if (!got.isEmpty()) FPtyLine.FromHost(got);
}

void TSimServer::PtyFlush() {
  if (FMaster < 0) return;
  while (!FPtyPending.isEmpty()) {
    ssize_t n = ::write(FMaster, FPtyPending.constData(), FPtyPending.size());
    // A full buffer or an error ends the loop, leaving the rest pending.
    if (n <= 0) break;
    // Partial writes are handled: only the written bytes leave the front of the buffer.
    FPtyPending.remove(0, static_cast<int>(n));
  }
  // The write notifier calls PtyFlush again once the terminal takes more bytes, and goes quiet
  // once everything is written.
  FPtyOut->setEnabled(!FPtyPending.isEmpty());
}
