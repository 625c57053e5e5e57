// The meter panels' work for a stretch of simulated meters, on a real
// display and in virtual time: the same records at the same times whatever
// else the machine runs, so that instruction counts compare two builds
// where CPU time on a busy machine cannot (not a test):
//   valgrind --tool=callgrind --toggle-collect='RunFrames*' meter_frames [seconds] [loudness]
// Replies come every 210 ms as the window polls them; the first 10 s are
// not counted (markers falling from the top of the new bars).
#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>
#include <cstring>

#include "TMeterDisplay.h"
#include "TSimMeters.h"
#include "TVirtualRuntime.h"

namespace {
constexpr int kPollMs = 210;

__attribute__((noinline)) void Run(TVirtualRuntime& rt, TMeterDisplay& d, int64_t& t,
                                   int64_t until) {
  for (; t < until; t += 10) {
    if (t % kPollMs == 0) d.MeterReply(SimMeterRecord(t, 30, 2));
    rt.Advance(10);
  }
}
}  // namespace

__attribute__((noinline)) void RunFrames(TVirtualRuntime& rt, TMeterDisplay& d, int64_t& t,
                                         int64_t until) {
  Run(rt, d, t, until);
}

int main(int argc, char** argv) {
  // As the window: repaints sent in the request, not through MIT-SHM.
  qputenv("QT_XCB_NO_MITSHM", "1");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? atoi(argv[1]) : 20;
  const bool loudness = argc > 2 && std::strcmp(argv[2], "loudness") == 0;
  TVirtualRuntime rt;
  TRuntimeScope scope(rt);
  QWidget frame;
  auto* row = new QHBoxLayout(&frame);
  auto* meters = new QWidget(&frame);
  auto* loudnessBox = new QWidget(&frame);
  loudnessBox->setFixedSize(440, 360);
  row->addWidget(meters);
  row->addWidget(loudnessBox);
  TMeterDisplay d(meters, loudnessBox);
  loudnessBox->setVisible(loudness);
  frame.show();
  int64_t t = 0;
  Run(rt, d, t, 10000);
  RunFrames(rt, d, t, 10000 + seconds * 1000);
  return 0;
}
