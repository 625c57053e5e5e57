// Wall time of a full "Read Coder" (identity, the RDS encoder, presets and
// setup) against lumotune-sim, divided by its floor: the pauses the item
// reads prescribe (the reader's pause after every request) plus, over a
// throttled line, the bytes on the wire both ways at 10 bits per byte.
//
//   readcoder_bench tcp [runs]         loopback TCP, unthrottled
//   readcoder_bench pty BAUD [runs]    pseudo-terminal, the simulator throttled

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "TDecoder.h"
#include "TMycomm.h"
#include "TProcTransfer.h"
#include "TQtRuntime.h"
#include "TQtTransports.h"
#include "TRdsModel.h"
#include "TRdsTransfer.h"
#include "TSimProcess.h"
#include "TTestHost.h"
#include "blk_comm.h"
#include "u_comm.h"

namespace {
// Counts the bytes each way, and the command frames sent, through a real transport.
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
    Frames += d.count('[');
    return FIn->Send(d);
  }
  void DiscardOutput() override { FIn->DiscardOutput(); }
  qint64 Rx = 0, Tx = 0, Frames = 0;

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
  std::fprintf(stderr, "readcoder_bench: %s\n", why);
  return 1;
}

struct TRun {
  double wall, pauses, wire;
  qint64 bytes;
  double Ratio() const { return wall / (pauses + wire); }
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool tcp = args.value(1) == "tcp";
  if (!tcp && args.value(1) != "pty")
    return Fail("usage: readcoder_bench tcp [runs] | pty BAUD [runs]");
  const int baud = tcp ? 0 : args.value(2, "9600").toInt();
  const int runs = std::max(1, args.value(tcp ? 2 : 3, "5").toInt());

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
    TCommunicator communicator;
    TGetter getter;
    TDecoder decoder(comm, getter);
    decoder.InstallRxFlagHandler();
    comm.SetMonitorEvents(ceRxFlag);
    TDeviceLink link{comm, communicator, getter, decoder};
    TRdsModel model;
    TProcessorData data;
    TTestHost host(link, model, data);
    TProcTransfer proc(link, data, host);
    TRdsTransfer rds(link, model, proc, host);
    host.PrepareRead = [&](int t) { return rds.PrepareRead(t); };
    rds.RegisterHandlers();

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

    std::vector<TRun> all;
    for (int i = 0; i < runs && rc == 0; ++i) {
      const qint64 tx0 = cs->Tx + cn->Tx, rx0 = cs->Rx + cn->Rx;
      const qint64 frames0 = cs->Frames + cn->Frames;
      QElapsedTimer clock;
      clock.start();
      const TReadCoderResult r = rds.ReadCoder(false);
      TRun run;
      run.wall = clock.nsecsElapsed() / 1e9;
      run.bytes = (cs->Tx + cn->Tx - tx0) + (cs->Rx + cn->Rx - rx0);
      run.pauses = (cs->Frames + cn->Frames - frames0) * getter.ItemSleepTimeAfterReadmS() / 1000.0;
      run.wire = baud ? run.bytes * 10.0 / baud : 0.0;
      if (r != TReadCoderResult::Done || model.Flags.PI.isEmpty()) {
        std::fprintf(stderr, "readcoder_bench: run %d did not read everything\n", i + 1);
        rc = 1;
      }
      std::printf("  run %d: wall %.3f s, floor %.3f s, ratio %.3f\n", i + 1, run.wall,
                  run.pauses + run.wire, run.Ratio());
      all.push_back(run);
    }
    if (rc == 0) {
      std::sort(all.begin(), all.end(),
                [](const TRun& a, const TRun& b) { return a.Ratio() < b.Ratio(); });
      const TRun& m = all[all.size() / 2];
      std::printf(
          "%s%s: median of %d: wall %.3f s, floor %.3f s (pauses %.3f s + %lld bytes on the wire "
          "%.3f s), ratio %.3f\n",
          tcp ? "tcp" : "pty", tcp ? "" : qPrintable(QString(" %1 baud").arg(baud)), runs, m.wall,
          m.pauses + m.wire, m.pauses, static_cast<long long>(m.bytes), m.wire, m.Ratio());
    }
  }
  sim.Stop();
  return rc;
}
