// CPU the connected, identified main window uses on the "Processor Params"
// page while the meters move (bars, peak markers, lamps, and on the
// "ITU1770 Limiter" tab the histogram), as a fraction of wall time. Meant to
// run on a real display server (Xvfb), so painting and flushing count.
//   bench_meters_cpu <tcp port of a running lumotune-sim> [seconds] [loudness]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "CpuTime.h"
#include "DisplaySetup.h"
#include "TAppSettings.h"
#include "TQtDialogs.h"
#include "TToolWindow.h"
#include "T_Utils.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // As the window starts.
  PrepareDisplay();
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: bench_meters_cpu <tcp port> [seconds] [loudness|params] [settle seconds]\n",
               stderr);
    return 2;
  }
  const int seconds = argc > 2 ? atoi(argv[2]) : 60;
  const bool loudnessTab = argc > 3 && std::strcmp(argv[3], "loudness") == 0;
  // Not measured: the first seconds of the page, while the markers fall
  // from the top of the bars where a new panel starts them and the
  // histogram's count line changes with nearly every reading.
  const int settle = argc > 4 ? atoi(argv[4]) : 1;
  TToolWindow tool;
  if (!tool.Open(QString::fromLatin1(argv[1]).toInt(), "bench_meters_cpu")) return 1;
  tool.ShowProcessorPage(loudnessTab);
  PumpDelay(settle * 1000);
  const double c0 = CpuSeconds();
  QElapsedTimer wall;
  wall.start();
  // The window's own event loop, as the application runs it.
  QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
  app.exec();
  const double cpu = CpuSeconds() - c0, ws = wall.nsecsElapsed() / 1e9;
  std::printf("%.3f\n", 100.0 * cpu / ws);
  std::fprintf(stderr, "meters moving%s after %d s: wall %.2f s, cpu %.3f s, cpu/wall %.2f %%\n",
               loudnessTab ? " (loudness tab)" : "", settle, ws, cpu, 100.0 * cpu / ws);
  return 0;
}
