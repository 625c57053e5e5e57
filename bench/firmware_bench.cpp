// Wall time of a firmware update (program and verify a 64 KiB image) against
// lumotune-sim, divided by its floor. The floor is taken per exchange: a
// request is written, a prescribed pause runs while it and its answer are on
// the wire, then the answer is read; so an exchange takes at least the longer
// of its pause and its bytes' wire time at the baud rate (none over TCP).
// Adding all pauses to all wire time would count the overlap twice.
//
//   firmware_bench tcp        loopback TCP, unthrottled
//   firmware_bench pty 9600   pseudo-terminal, the simulator throttled to 9600 baud

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "FirmwareFiles.h"
#include "TBenchLink.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TQtTransports.h"
#include "uploader.h"

namespace {
int Fail(const char* why) {
  std::fprintf(stderr, "firmware_bench: %s\n", why);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TBenchArgs a;
  if (!a.Parse(app.arguments(), 1)) return Fail("usage: firmware_bench tcp | pty [baud]");
  const bool tcp = a.tcp;
  const int baud = a.baud;

  TQtRuntime qt;
  TRuntime::SetCurrent(&qt);
  TBenchLink bench(LUMO_SIM_EXE);
  int rc = 0;
  {
    if (!bench.Start(tcp, baud, ceRxChar, qt)) return Fail(qPrintable(bench.Error));
    TMycomm& comm = *bench.Comm;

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

    // Where each pause began: the bytes written since the last one are its
    // request, those read until the next one its answer.
    struct TMark {
      qint64 tx, rx;
      int ms;
    };
    std::vector<TMark> marks;
    up.OnPrescribedPause = [&](int ms) { marks.push_back({bench.TxBytes(), bench.RxBytes(), ms}); };
    up.ResetPrescribedMs();
    const qint64 bytes0 = bench.Bytes(), tx0 = bench.TxBytes(), rx0 = bench.RxBytes();
    QElapsedTimer clock;
    clock.start();
    const TUpdateOutcome outcome = up.DoPgm();
    const double wall = clock.elapsed() / 1000.0;
    const qint64 bytes = bench.Bytes() - bytes0;
    up.OnPrescribedPause = nullptr;
    const double pauses = up.PrescribedMs() / 1000.0;
    auto wireOf = [baud](qint64 n) { return baud ? n * 10.0 / baud : 0.0; };
    const double wire = wireOf(bytes);
    double floor = 0;
    if (marks.empty()) {
      floor = wire;
    } else {
      floor += wireOf(marks.front().rx - rx0);  // read before the first pause
      qint64 txBefore = tx0;
      for (size_t k = 0; k < marks.size(); ++k) {
        const qint64 rxUntil = k + 1 < marks.size() ? marks[k + 1].rx : bench.RxBytes();
        const qint64 onWire = (marks[k].tx - txBefore) + (rxUntil - marks[k].rx);
        floor += std::max(marks[k].ms / 1000.0, wireOf(onWire));
        txBefore = marks[k].tx;
      }
      floor += wireOf(bench.TxBytes() - txBefore);  // written after the last pause
    }
    const bool ok = outcome.Succeeded() && log.filter(": Verifying started").size() == 1;
    std::printf(
        "%s%s: wall %.2f s, floor %.2f s over %zu exchanges, each the longer of its pause and its "
        "bytes' wire time (pauses %.2f s, %lld bytes on the wire %.2f s), ratio %.3f%s\n",
        tcp ? "tcp" : "pty", tcp ? "" : qPrintable(QString(" %1 baud").arg(baud)), wall, floor,
        marks.size(), pauses, static_cast<long long>(bytes), wire, wall / floor,
        ok ? "" : "  [RUN FAILED]");
    if (!ok) {
      std::fprintf(stderr, "%s\n", qPrintable(log.join('\n')));
      rc = 1;
    }
  }
  return rc;
}
