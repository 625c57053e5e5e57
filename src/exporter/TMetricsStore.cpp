#include "TMetricsStore.h"

#include <algorithm>

TMetricsStore::TMetricsStore(const QStringList& names) {
  for (const QString& n : names) {
    TDeviceMetrics d;
    d.Name = n;
    FDevices << d;
  }
}

void TMetricsStore::Update(int i, const std::function<void(TDeviceMetrics&)>& change) {
  QMutexLocker lock(&FLock);
  change(FDevices[i]);
}

QList<TDeviceMetrics> TMetricsStore::Snapshot() const {
  QMutexLocker lock(&FLock);
  return FDevices;
}

void TMetricsStore::HoldPeaks(TDeviceMetrics& m, bool first) {
  m.ClipHeld = (m.ClipHeld && !first) || m.Meters.Clip;
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 2; ++c)
      m.PeakLevels[s][c] =
          first ? m.Meters.Levels[s][c] : std::max(m.PeakLevels[s][c], m.Meters.Levels[s][c]);
}

QByteArray TMetricsStore::Render() {
  QList<TDeviceMetrics> copy;
  {
    QMutexLocker lock(&FLock);
    copy = FDevices;
    for (TDeviceMetrics& d : FDevices) {
      d.ClipHeld = d.Meters.Clip;
      std::copy(&d.Meters.Levels[0][0], &d.Meters.Levels[0][0] + 8, &d.PeakLevels[0][0]);
    }
  }
  return RenderPrometheus(copy);
}
