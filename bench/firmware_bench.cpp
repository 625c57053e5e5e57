// Wall time of a firmware update (program and verify a 64 KiB image) against
// lumotune-sim, divided by its floor: the pauses the bootloader protocol
// prescribes plus the bytes on the wire at the baud rate (none over TCP).
//
//   firmware_bench tcp        loopback TCP, unthrottled
//   firmware_bench pty 9600   pseudo-terminal, the simulator throttled to 9600 baud

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "FirmwareTestUtil.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TQtTransports.h"
#include "TSimProcess.h"
#include "uploader.h"

namespace {
// Counts the bytes each way through a real transport.
template <class Base, class Inner>
class TCounting : public Base {
 public:
  explicit TCounting(std::unique_ptr<Inner> in) : FIn(std::move(in)) {
    FIn->OnData = [this](const QByteArray& d) {
      Rx += d.size();
      if (this->OnData) this->OnData(d);
    };
    FIn->OnStateChange = [this](int o, int n) {
      if (this->OnStateChange) this->OnStateChange(o, n);
    };
  }
  bool Open() override { return FIn->Open(); }
  void Close() override { FIn->Close(); }
  int State() const override { return FIn->State(); }
  qint64 Send(const QByteArray& d) override {
    Tx += d.size();
    return FIn->Send(d);
  }
  void DiscardOutput() override { FIn->DiscardOutput(); }
  qint64 Rx = 0, Tx = 0;

 protected:
  std::unique_ptr<Inner> FIn;
};

class TCountingSerial : public TCounting<TSerialTransport, TQtSerialTransport> {
 public:
  using TCounting::TCounting;
  void SetPortName(const QString& n) override { FIn->SetPortName(n); }
  QString PortName() const override { return FIn->PortName(); }
};

class TCountingNet : public TCounting<TNetTransport, TQtNetTransport> {
 public:
  using TCounting::TCounting;
  void SetAddress(const QString& a) override { TNetTransport::SetAddress(a), FIn->SetAddress(a); }
  void SetRemotePort(int p) override { TNetTransport::SetRemotePort(p), FIn->SetRemotePort(p); }
  void SetLocalPort(int p) override { TNetTransport::SetLocalPort(p), FIn->SetLocalPort(p); }
  void SetProto(TProto p) override { TNetTransport::SetProto(p), FIn->SetProto(p); }
};

int Fail(const char* why) {
  std::fprintf(stderr, "firmware_bench: %s\n", why);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool tcp = args.value(1) == "tcp";
  const int baud = tcp ? 0 : args.value(2, "9600").toInt();
  if (!tcp && args.value(1) != "pty") return Fail("usage: firmware_bench tcp | pty [baud]");

  TQtRuntime qt;
  TRuntime::SetCurrent(&qt);
  TSimProcess sim(LUMO_SIM_EXE);
  QStringList simArgs = {"--latency", "0"};
  simArgs << (tcp ? QStringList{"--tcp", "0"}
                  : QStringList{"--pty", "--baud", QString::number(baud)});
  const QString tag = tcp ? QStringLiteral("TCP") : QStringLiteral("PTY");
  if (!sim.Start(simArgs, {tag})) return Fail("lumotune-sim does not start");
  const QString where = sim.Announced(tag);

  auto serial = std::make_unique<TCountingSerial>(std::make_unique<TQtSerialTransport>());
  auto net = std::make_unique<TCountingNet>(std::make_unique<TQtNetTransport>());
  TCountingSerial* cs = serial.get();
  TCountingNet* cn = net.get();
  int rc = 0;
  {
    TMycomm comm(std::move(serial), std::move(net));
    comm.SetMonitorEvents(ceRxChar);
    if (tcp) {
      comm.SetCommOnIp(true);
      comm.SetSocketProto(protoTCP);
      comm.SetSocketAddress("127.0.0.1");
      comm.SetSocketPort(where.toInt());
    } else {
      comm.SetDevicePath(where);
    }
    comm.Open();
    const int64_t until = qt.TickCount() + 5000;
    while (!comm.Active() && qt.TickCount() < until) qt.ProcessMessages(50);
    if (!comm.Active()) return Fail("the link does not open");

    ClUploader up;
    up.MyComm = &comm;
    QStringList log;
    up.ReportLines = [&](const QString& l) { log << l; };
    up.SetAutoVerify(true);
    QTemporaryDir dir;
    const QString hex = dir.filePath("fw64k.hex");
    QFile f(hex);
    if (!f.open(QIODevice::WriteOnly)) return Fail("cannot write the image");
    f.write(HexImage(0, Pattern(65536, 1)) + HexEof());
    f.close();
    if (!up.LoadFile(hex)) return Fail("the image does not load");

    up.ResetPrescribedMs();
    const qint64 tx0 = cs->Tx + cn->Tx, rx0 = cs->Rx + cn->Rx;
    QElapsedTimer clock;
    clock.start();
    up.DoPgm();
    const double wall = clock.elapsed() / 1000.0;
    const qint64 bytes = (cs->Tx + cn->Tx - tx0) + (cs->Rx + cn->Rx - rx0);
    const double pauses = up.PrescribedMs() / 1000.0;
    const double wire = baud ? bytes * 10.0 / baud : 0.0;
    const bool ok = log.last().endsWith(": Executing firmware") &&
                    log.filter(": Verifying started").size() == 1;
    std::printf(
        "%s%s: wall %.2f s, floor %.2f s (pauses %.2f s + %lld bytes on the wire %.2f s), "
        "ratio %.3f%s\n",
        tcp ? "tcp" : "pty", tcp ? "" : qPrintable(QString(" %1 baud").arg(baud)), wall,
        pauses + wire, pauses, static_cast<long long>(bytes), wire, wall / (pauses + wire),
        ok ? "" : "  [RUN FAILED]");
    if (!ok) {
      std::fprintf(stderr, "%s\n", qPrintable(log.join('\n')));
      rc = 1;
    }
  }
  sim.Stop();
  return rc;
}
