// Measures the CPU time a 2000 ms WaitForFlag on the real event loop uses, as a
// fraction of its wall time. A wait that blocks stays near 0 %; one that spins
// shows close to 100 %.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "CpuTime.h"
#include "TQtRuntime.h"
#include "T_Utils.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TQtRuntime rt;
  int runs = argc > 1 ? atoi(argv[1]) : 3;
  for (int i = 0; i < runs; ++i) {
    bool never = false;
    QElapsedTimer wall;
    double c0 = CpuSeconds();
    wall.start();
    WaitForFlag(rt, 2000, never);
    double cpu = CpuSeconds() - c0;
    double w = wall.nsecsElapsed() / 1e9;
    std::printf("run %d: wall %.3f s, cpu %.4f s, cpu/wall %.3f %%\n", i + 1, w, cpu,
                100.0 * cpu / w);
  }
  return 0;
}
