#pragma once
// The exporter's shared state: each device's thread writes its own entry,
// the HTTP side reads a copy of all of them. One lock, held only to copy.

#include <QList>
#include <QMutex>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "TPromText.h"

class TMetricsStore {
 public:
  // The peak series give the highest level of this window before the scrape.
  static constexpr int kPeakWindowMs = 10000;
  // clock: milliseconds, never backwards (default: the monotonic clock); the
  // devices' threads and the scrapes read it alike.
  explicit TMetricsStore(const QStringList& names, std::function<int64_t()> clock = {});
  // Changes device i under the lock.
  void Update(int i, const std::function<void(TDeviceMetrics&)>& change);
  QList<TDeviceMetrics> Snapshot() const;
  // After a meter reply went into m (inside Update): the held clip and the
  // peak window take it in; first: the first reply after meters were absent
  // (what came before that gap is forgotten).
  void HoldPeaks(TDeviceMetrics& m, bool first) const;
  // The text of a scrape; the peaks are those of the window before it; the
  // held clip starts afresh.
  QByteArray Render();

 private:
  std::function<int64_t()> FClock;
  mutable QMutex FLock;
  QList<TDeviceMetrics> FDevices;
};
