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
  QByteArray Render() const { return RenderPrometheus(Snapshot()); }

 private:
  mutable QMutex FLock;
  QList<TDeviceMetrics> FDevices;
};
