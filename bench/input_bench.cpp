// Line in to "OK" through the exporter's automation input: lumotune-sim
// watched by a real `lumotune-cli exporter`, one RadioText line at a time
// over TCP, set against the floor of the one block write the line becomes:
// the pauses a write keeps plus, over a throttled line, its bytes on the
// wire (command frame, the device's CR, the block as hex pairs, the ACK) at
// 10 bits per byte. The exporter keeps polling the meters meanwhile, as in
// service; a line that arrives during a poll waits for its answer.
//
//   input_bench tcp [runs]         the device over loopback TCP, unthrottled
//   input_bench pty BAUD [runs]    the device on a pseudo-terminal, throttled

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "RdsBlocks.h"
#include "TBenchLink.h"
#include "TQtRuntime.h"
#include "blk_comm.h"
#include "blk_frame.h"

namespace {
int Fail(const char* why) {
  std::fprintf(stderr, "input_bench: %s\n", why);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TBenchArgs a;
  if (!a.Parse(app.arguments(), 21)) return Fail("usage: input_bench tcp [runs] | pty BAUD [runs]");
  const bool tcp = a.tcp;
  const int baud = a.baud, runs = a.runs;
  TQtRuntime qt;
  TRuntime::SetCurrent(&qt);

  TBenchLink bench(LUMO_SIM_EXE);
  if (!bench.StartSim(tcp, baud)) return Fail(qPrintable(bench.Error));
  const QString target = tcp ? QStringLiteral("tcp:127.0.0.1:%1").arg(bench.SimTcpPort())
                             : QStringLiteral("serial:") + bench.SimPtyPath();
  QProcess exporter;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LUMOTUNE_PASSCODE", "7391");
  exporter.setProcessEnvironment(env);
  exporter.start(LUMO_CLI_EXE, {"exporter", "--listen", "127.0.0.1:0", "--device", "a=" + target,
                                "--input", "a=127.0.0.1:0"});
  int port = 0;
  QElapsedTimer wait;
  wait.start();
  while (port == 0 && wait.elapsed() < 10000 && exporter.waitForReadyRead(200))
    while (exporter.canReadLine()) {
      const QList<QByteArray> w = exporter.readLine().trimmed().split(' ');
      if (w.value(0) == "INPUT") port = w.value(2).split(':').value(1).toInt();
    }
  if (port == 0) return Fail("the exporter's input did not open");
  QTcpSocket input;
  input.connectToHost(QHostAddress::LocalHost, port);
  if (!input.waitForConnected(3000)) return Fail("no connection to the input");
  auto ask = [&](const QByteArray& line) {
    input.write(line + '\n');
    QElapsedTimer t;
    t.start();
    while (!input.canReadLine() && t.elapsed() < 20000) qt.ProcessMessages(1);
    const QByteArray answer = input.readLine().trimmed();
    return std::make_pair(answer, t.nsecsElapsed() / 1e6);
  };
  // The first line waits for the login and reads the entry's duration once.
  if (ask("RT=warming up").first != "OK") return Fail("the first line was not taken");

  // One RadioText write: the framed command, the device's CR, 69 block
  // bytes as hex pairs, the ACK.
  const qint64 bytes =
      FrameCommand(RdsWritePayload(kRdsRadioText, 0)).size() + 1 + 2 * (kRtLength + 5) + 1;
  const double floorMs = TCommunicator::kPauseBeforeWriteMs + TCommunicator::kPauseBeforeCommandMs +
                         (baud ? bytes * 10.0 * 1000.0 / baud : 0.0);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    // Lines at varied moments of the 210 ms meter poll.
    const int64_t gap = qt.TickCount() + 50 + (i * 37) % 211;
    while (qt.TickCount() < gap) qt.ProcessMessages(5);
    const auto [answer, took] = ask(QByteArray("RT=Song number ") + QByteArray::number(i));
    if (answer != "OK") return Fail("a line was not answered OK");
    ms.push_back(took);
    std::printf("  run %d: %.1f ms, ratio %.2f\n", i + 1, took, took / floorMs);
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf(
      "%s%s: median of %d: line to OK %.1f ms (fastest %.1f, slowest %.1f), floor %.1f ms "
      "(pauses %d ms + %lld bytes on the wire), ratio %.2f\n",
      tcp ? "tcp" : "pty", tcp ? "" : qPrintable(QString(" %1 baud").arg(baud)), runs, median,
      ms.front(), ms.back(), floorMs,
      TCommunicator::kPauseBeforeWriteMs + TCommunicator::kPauseBeforeCommandMs,
      static_cast<long long>(baud ? bytes : 0), median / floorMs);
  exporter.kill();
  exporter.waitForFinished();
  TRuntime::SetCurrent(nullptr);
  return 0;
}
