#pragma once
// The exporter's shared state: each device's thread writes its own entry,
// the HTTP side reads a copy of all of them. One lock, held only to copy.

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

#include "TPromText.h"

class TMetricsStore {
 public:
  explicit TMetricsStore(const QStringList& names);
  // Changes device i under the lock.
  void Update(int i, const std::function<void(TDeviceMetrics&)>& change);
  QList<TDeviceMetrics> Snapshot() const;
  // After a meter reply went into m: the held clip and peaks take it in;
  // first: the first reply after meters were absent.
  static void HoldPeaks(TDeviceMetrics& m, bool first);
  // The text of a scrape; starts the held clip and peaks afresh.
  QByteArray Render();

 private:
  mutable QMutex FLock;
  QList<TDeviceMetrics> FDevices;
};
