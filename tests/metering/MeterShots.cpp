// Pictures of the meter panel and the loudness panel fed from the simulated
// device's meters for a while of virtual time, for checking the look by eye.
//   meter_shots <folder> [minutes]
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QWidget>

#include "TMeterDisplay.h"
#include "TSimMeters.h"
#include "TVirtualRuntime.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const int minutes = argc > 2 ? atoi(argv[2]) : 10;
  TVirtualRuntime rt;
  TRuntimeScope scope(rt);
  QWidget frame;
  auto* row = new QHBoxLayout(&frame);
  auto* meters = new QWidget(&frame);
  meters->setObjectName(QStringLiteral("pnMeters"));
  auto* loudness = new QWidget(&frame);
  loudness->setFixedSize(440, 360);
  row->addWidget(meters);
  row->addWidget(loudness);
  TMeterDisplay d(meters, loudness);
  frame.show();
  for (int64_t t = 0; t < minutes * 60000; t += 210) {
    d.MeterReply(SimMeterRecord(t, 30, 0));
    rt.Advance(210);
  }
  const bool ok = meters->grab().save(dir.filePath(QStringLiteral("meter-panel.png"))) &&
                  loudness->grab().save(dir.filePath(QStringLiteral("loudness-panel.png")));
  return ok ? 0 : 1;
}
