#include "TMetricsStore.h"

#include <algorithm>
#include <chrono>

TMetricsStore::TMetricsStore(const QStringList& names, std::function<int64_t()> clock)
    : FClock(std::move(clock)) {
  if (!FClock)
    FClock = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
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

void TMetricsStore::HoldPeaks(TDeviceMetrics& m, bool first) const {
  m.ClipHeld = (m.ClipHeld && !first) || m.Meters.Clip;
  const int64_t now = FClock();
  if (first) m.LevelHistory.clear();
  while (!m.LevelHistory.isEmpty() && m.LevelHistory.first().AtMs <= now - kPeakWindowMs)
    m.LevelHistory.removeFirst();
  TDeviceMetrics::TLevelSample s{now, {}};
  std::copy(&m.Meters.Levels[0][0], &m.Meters.Levels[0][0] + 8, &s.Levels[0][0]);
  m.LevelHistory.append(s);
}

QByteArray TMetricsStore::Render() {
  QList<TDeviceMetrics> copy;
  {
    QMutexLocker lock(&FLock);
    copy = FDevices;
    for (TDeviceMetrics& d : FDevices) d.ClipHeld = d.Meters.Clip;
  }
  const int64_t since = FClock() - kPeakWindowMs;
  for (TDeviceMetrics& d : copy) {
    // The level shown is always within its own peak.
    std::copy(&d.Meters.Levels[0][0], &d.Meters.Levels[0][0] + 8, &d.PeakLevels[0][0]);
    for (const TDeviceMetrics::TLevelSample& s : d.LevelHistory)
      if (s.AtMs > since)
        for (int i = 0; i < 4; ++i)
          for (int c = 0; c < 2; ++c)
            d.PeakLevels[i][c] = std::max(d.PeakLevels[i][c], s.Levels[i][c]);
  }
  return RenderPrometheus(copy);
}
