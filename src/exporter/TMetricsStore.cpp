#include "TMetricsStore.h"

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
