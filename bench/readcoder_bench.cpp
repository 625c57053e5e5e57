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

#include "TBenchLink.h"
#include "TDeviceSession.h"
#include "TQtRuntime.h"
#include "TRdsTransfer.h"
#include "u_comm.h"

namespace {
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
  TBenchArgs a;
  if (!a.Parse(app.arguments(), 5))
    return Fail("usage: readcoder_bench tcp [runs] | pty BAUD [runs]");
  const bool tcp = a.tcp;
  const int baud = a.baud, runs = a.runs;

  TQtRuntime qt;
  TRuntime::SetCurrent(&qt);
  TBenchLink bench(LUMO_SIM_EXE);
  int rc = 0;
  {
    if (!bench.StartSim(tcp, baud)) return Fail(qPrintable(bench.Error));
    auto [serial, net] = bench.MakeTransports();
    TDeviceSession session(std::move(serial), std::move(net));
    TSessionConnection c;
    if (tcp) {
      c.Kind = TSessionConnection::Tcp;
      c.Host = QStringLiteral("127.0.0.1");
      c.Port = bench.SimTcpPort();
    } else {
      c.SerialPath = bench.SimPtyPath();
    }
    if (!session.Connect(c)) return Fail("the link does not open");
    TRdsModel& model = session.RdsModel;
    // The item reader's pause after every read, as the session's reader keeps it.
    const int pauseMs = TGetter().ItemSleepTimeAfterReadmS();

    std::vector<TRun> all;
    for (int i = 0; i < runs && rc == 0; ++i) {
      const qint64 bytes0 = bench.Bytes(), frames0 = bench.Frames();
      QElapsedTimer clock;
      clock.start();
      const TReadCoderResult r = session.ReadCoder(false);
      TRun run;
      run.wall = clock.nsecsElapsed() / 1e9;
      run.bytes = bench.Bytes() - bytes0;
      run.pauses = (bench.Frames() - frames0) * pauseMs / 1000.0;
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
  return rc;
}
