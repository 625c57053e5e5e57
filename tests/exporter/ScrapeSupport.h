#pragma once
// Reading the exporter's text the way the integration tests need it: one
// series' value, and scraping until a condition holds.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <functional>

#include "TRuntime.h"

// The value of the series (name with its labels) in a scrape; NaN when absent.
inline double MetricValue(const QByteArray& text, const QString& series) {
  for (const QByteArray& l : text.split('\n'))
    if (l.startsWith(series.toUtf8() + ' ')) return l.mid(series.size() + 1).toDouble();
  return std::nan("");
}

// Scrapes until pred holds or timeoutMs passes, handling events between
// scrapes; the last scrape.
inline QByteArray ScrapeUntilHolds(TRuntime& rt, const std::function<QByteArray()>& scrape,
                                   const std::function<bool(const QByteArray&)>& pred,
                                   int timeoutMs, int everyMs) {
  const int64_t end = rt.TickCount() + timeoutMs;
  QByteArray text;
  do {
    text = scrape();
    if (pred(text)) break;
    rt.ProcessMessages(everyMs);
  } while (rt.TickCount() < end);
  return text;
}
