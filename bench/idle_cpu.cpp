// CPU the connected main window uses while it sits on the "Processor Params"
// page, polling the meters (about five requests a second) and keeping the
// login alive, as a fraction of wall time.
//   bench_idle_cpu <tcp port of a running lumotune-sim> [seconds]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "CpuTime.h"
#include "DisplaySetup.h"
#include "TAppSettings.h"
#include "TQtDialogs.h"
#include "TToolWindow.h"
#include "T_Utils.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  PrepareDisplay();  // as the window starts
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: bench_idle_cpu <tcp port> [seconds]\n", stderr);
    return 2;
  }
  const int seconds = argc > 2 ? atoi(argv[2]) : 10;
  TToolWindow tool;
  if (!tool.Open(QString::fromLatin1(argv[1]).toInt(), "bench_idle_cpu")) return 1;
  tool.ShowProcessorPage(false);
  PumpDelay(500);
  const double c0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  PumpDelay(seconds * 1000);
  const double cpu = CpuSeconds() - c0, ws = wall.nsecsElapsed() / 1e9;
  std::printf("connected, meters polled: wall %.2f s, cpu %.3f s, cpu/wall %.2f %%\n", ws, cpu,
              100.0 * cpu / ws);
  return 0;
}
