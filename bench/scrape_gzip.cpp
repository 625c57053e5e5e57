// Size and time of one /metrics answer for many devices, plain and gzip-
// compressed as Prometheus asks for it: what a scrape costs the exporter's
// HTTP thread and the network. Devices carry every family, with levels that
// differ from device to device as real ones do.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "THttpMetricsServer.h"
#include "TMetricsStore.h"

namespace {
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int devices = argc > 1 ? std::atoi(argv[1]) : 200;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  QStringList names;
  for (int i = 0; i < devices; ++i) names << QStringLiteral("site-%1").arg(i, 3, 10, QChar('0'));
  TMetricsStore store(names);
  std::srand(1);
  const auto level = [] { return (std::rand() % 520) / 10.0 - 40; };
  for (int i = 0; i < devices; ++i) {
    store.Update(i, [&](TDeviceMetrics& m) {
      m.Up = m.HasRelay = true;
      m.Product = QStringLiteral("LUMO FM-4");
      m.Firmware = QStringLiteral("3.2.0.0");
      m.LastReplyUnix = 1765650000.123 + i / 100.0;
      m.Connects = 1 + i % 3;
      m.ActivePreset = i % 19;
      for (int r = 0; r < 48; ++r) {  // 10 s of replies
        TMeterValues v;
        for (auto& s : v.Levels)
          for (double& c : s) c = level();
        v.Agc[0] = v.Agc[1] = (std::rand() % 100) / 10.0;
        v.BandsValid = v.HasLoudness = true;
        for (double& b : v.Bands) b = -(std::rand() % 80) / 10.0;
        v.LimiterDb = -(std::rand() % 30) / 10.0;
        v.LoudnessLkfs = -23 + (std::rand() % 60) / 10.0;
        const bool first = !m.HasMeters;
        m.HasMeters = true;
        m.Meters = v;
        store.HoldPeaks(m, first);
      }
    });
  }
  THttpMetricsServer server([&store] { return store.Render(); });
  const struct {
    const char* what;
    QByteArray head;
  } kHeads[] = {
      {"plain", "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"gzip", "GET /metrics HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n"},
  };
  std::printf("%d devices, median of %d answers\n", devices, runs);
  for (const auto& h : kHeads) {
    std::vector<double> ms;
    qsizetype size = 0;
    for (int r = 0; r < runs; ++r) {
      QElapsedTimer t;
      t.start();
      size = server.Answer(h.head).size();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-5s %8lld bytes  %6.2f ms\n", h.what, static_cast<long long>(size), Median(ms));
  }
  return 0;
}
