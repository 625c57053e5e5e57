// Guards the metrics text: a scrape Prometheus refuses, a down device that
// still shows its last meter values, or a name that breaks the format.

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "PromtoolCheck.h"
#include "TMetricsStore.h"
#include "TPromText.h"
#include "TVirtualRuntime.h"
#include "TestSupport.h"

namespace {
TDeviceMetrics Live(const QString& name) {
  TDeviceMetrics d;
  d.Name = name;
  d.Up = true;
  d.Product = QStringLiteral("Proc 8000");
  d.Firmware = QStringLiteral("3.2.0.0");
  d.LastReplyUnix = 1800000000.25;
  d.Connects = 1;
  d.HasMeters = true;
  d.Meters.Input = 1;
  d.Meters.Levels[0][0] = -12.5;
  d.Meters.Levels[3][1] = 11.9;
  d.Meters.Agc[0] = 3.3;
  d.Meters.BandsValid = true;
  d.Meters.Bands[5] = -4.4;
  d.Meters.Clip = true;
  d.Meters.HasLoudness = true;
  d.Meters.LimiterDb = -1.1;
  d.Meters.LoudnessLkfs = -23.4;
  d.ActivePreset = 12;
  return d;
}

QStringList Lines(const QByteArray& text, const QString& startsWith) {
  QStringList out;
  for (const QString& l : QString::fromUtf8(text).split(QLatin1Char('\n')))
    if (l.startsWith(startsWith)) out << l;
  return out;
}
}  // namespace

TEST(PromText, LiveAndDownDevice_DownShowsNoStaleMeters) {
  TDeviceMetrics down = Live(QStringLiteral("site-b"));
  down.Up = false;  // it answered once, then went silent
  const QByteArray text = RenderPrometheus({Live(QStringLiteral("site-a")), down});

  const QStringList wanted = {
      "lumotune_up{device=\"site-a\"} 1",
      "lumotune_up{device=\"site-b\"} 0",
      "lumotune_device_info{device=\"site-a\",product=\"Proc 8000\",firmware=\"3.2.0.0\"} 1",
      "lumotune_last_reply_timestamp_seconds{device=\"site-b\"} 1800000000.25",
      "lumotune_level_db{device=\"site-a\",meter=\"analog\",channel=\"left\"} -12.5",
      "lumotune_level_db{device=\"site-a\",meter=\"output\",channel=\"right\"} 11.9",
      "lumotune_agc_gain_db{device=\"site-a\",channel=\"left\"} 3.3",
      "lumotune_band_gain_reduction_db{device=\"site-a\",band=\"6\"} -4.4",
      "lumotune_loudness_limiter_gain_reduction_db{device=\"site-a\"} -1.1",
      "lumotune_loudness_lufs{device=\"site-a\"} -23.4",
      "lumotune_clip{device=\"site-a\"} 1",
      "lumotune_gated{device=\"site-a\"} 0",
      "lumotune_input_on_air{device=\"site-a\",input=\"digital\"} 1",
      "lumotune_input_on_air{device=\"site-a\",input=\"analog\"} 0",
      "lumotune_active_preset{device=\"site-a\"} 12",
  };
  const QStringList lines = Lines(text, QStringLiteral("lumotune_"));
  for (const QString& w : wanted) EXPECT_TRUE(lines.contains(w)) << qPrintable(w);

  // The silent device keeps only what is still true about it.
  QSet<QString> downFamilies;
  for (const QString& l : lines)
    if (l.contains(QLatin1String("device=\"site-b\""))) downFamilies << l.section('{', 0, 0);
  EXPECT_EQ(
      downFamilies,
      (QSet<QString>{"lumotune_up", "lumotune_device_info", "lumotune_last_reply_timestamp_seconds",
                     "lumotune_logins_total", "lumotune_login_refused", "lumotune_bootloader"}));
}

TEST(PromText, Families_EachOnceTogetherWithHelpAndType) {
  TDeviceMetrics old = Live(QStringLiteral("b"));
  old.Meters.HasLoudness = false;  // 26-byte records: no loudness
  old.Meters.BandsValid = false;
  const QByteArray text = RenderPrometheus({Live(QStringLiteral("a")), old});
  QStringList order;
  for (const QString& l : Lines(text, QStringLiteral("lumotune_"))) {
    const QString family = l.section('{', 0, 0);
    if (order.isEmpty() || order.last() != family) order << family;
  }
  EXPECT_EQ(order.size(), QSet<QString>(order.begin(), order.end()).size())
      << "a family split in two: " << qPrintable(order.join(' '));
  EXPECT_EQ(Lines(text, "# TYPE").size(), order.size());
  EXPECT_EQ(Lines(text, "# HELP").size(), order.size());
  EXPECT_EQ(Lines(text, "lumotune_loudness_lufs").size(), 1);
  EXPECT_EQ(Lines(text, "lumotune_band_gain_reduction_db").size(), 6);
  EXPECT_TRUE(text.endsWith('\n'));

  // No device ever identified: only up, the login count, refusal and
  // bootloader, no empty families.
  TDeviceMetrics never;
  never.Name = QStringLiteral("c");
  const QByteArray bare = RenderPrometheus({never});
  EXPECT_EQ(Lines(bare, "# TYPE").size(), 4);

  // The relay families only for devices with a relay; "since" only while a
  // client is connected.
  TDeviceMetrics relayed = never, idle = never;
  relayed.Name = QStringLiteral("r");
  relayed.HasRelay = relayed.RelayClient = true;
  relayed.RelayClientSinceUnix = 1700000000.5;
  idle.Name = QStringLiteral("i");
  idle.HasRelay = true;
  const QStringList r = Lines(RenderPrometheus({never, relayed, idle}), "lumotune_relay");
  EXPECT_EQ(r, (QStringList{"lumotune_relay_client_connected{device=\"r\"} 1",
                            "lumotune_relay_client_connected{device=\"i\"} 0",
                            "lumotune_relay_client_connected_since_timestamp_seconds{device="
                            "\"r\"} 1700000000.5"}));
}

TEST(PromText, AwkwardNamesAndValues_EscapedAndCheckedByPromtool) {
  EXPECT_EQ(PromLabelValue(QStringLiteral("a\\b\"c\nd")), QStringLiteral("a\\\\b\\\"c\\nd"));
  TDeviceMetrics d = Live(QStringLiteral("Site \"Nord\"\\1\nx"));
  d.Product = QStringLiteral("Pröc");
  d.Meters.LoudnessLkfs = -std::numeric_limits<double>::infinity();
  const QByteArray text = RenderPrometheus({d, Live(QStringLiteral("b"))});
  EXPECT_TRUE(text.contains("lumotune_up{device=\"Site \\\"Nord\\\"\\\\1\\nx\"} 1\n"));
  EXPECT_TRUE(text.contains("lumotune_loudness_lufs{device=\"b\"} -23.4\n"));
  EXPECT_TRUE(text.contains("} -Inf\n"));
  EXPECT_TRUE(text.contains("product=\"Pröc\"")) << "label values are UTF-8";

  const QString promtool = PromtoolPath();
  if (promtool.isEmpty()) GTEST_SKIP() << "promtool not installed (scripts/deps installs it)";
  QString out;
  EXPECT_TRUE(PromtoolAccepts(promtool, text, &out)) << qPrintable(out);
}

// The scrape configuration and alert rules in docs/monitoring.md are copied
// into real Prometheus set-ups; they must stay valid.
TEST(MonitoringDoc, ScrapeConfigAndAlertRules_AcceptedByPromtool) {
  const QString doc = QString::fromUtf8(ReadWholeFile(LUMO_DOCS_DIR "/monitoring.md"));
  QStringList yaml;
  const QRegularExpression block(QStringLiteral("```yaml\\n(.*?)```"),
                                 QRegularExpression::DotMatchesEverythingOption);
  for (auto it = block.globalMatch(doc); it.hasNext();) yaml << it.next().captured(1);
  ASSERT_EQ(yaml.size(), 2);
  for (const char* metric : {"lumotune_up", "lumotune_clip", "lumotune_gated", "lumotune_level_db"})
    EXPECT_TRUE(yaml[1].contains(metric)) << metric;

  const QString promtool = PromtoolPath();
  if (promtool.isEmpty()) GTEST_SKIP() << "promtool not installed (scripts/deps installs it)";
  QTemporaryDir dir;
  const struct {
    const char* what;
    int index;
  } kChecks[] = {{"config", 0}, {"rules", 1}};
  for (const auto& k : kChecks) {
    const QString path = dir.filePath(QStringLiteral("%1.yml").arg(k.what));
    ASSERT_TRUE(WriteWholeFile(path, yaml[k.index].toUtf8()));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(promtool, {QStringLiteral("check"), QString::fromLatin1(k.what), path});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << k.what << ": " << p.readAll().constData();
  }
}

TEST(MetricsStore, ClipBetweenScrapes_HeldUntilTheNextScrape_PeakOverTheLast10s) {
  TVirtualRuntime rt;
  TMetricsStore store({QStringLiteral("a")}, [&rt] { return rt.TickCount(); });
  const auto reply = [&](double level, bool clip) {
    store.Update(0, [&](TDeviceMetrics& m) {
      const bool first = !m.HasMeters;
      m.Up = m.HasMeters = true;
      m.Meters.Levels[3][0] = level;
      m.Meters.Clip = clip;
      store.HoldPeaks(m, first);
    });
    rt.Advance(210);
  };
  const QString clip = "lumotune_clip{device=\"a\"} ";
  const QString peak = "lumotune_level_peak_db{device=\"a\",meter=\"output\",channel=\"left\"} ";
  reply(-10, false);
  reply(4.5, true);  // a short clip and peak between two scrapes
  reply(-12, false);
  QStringList first = Lines(store.Render(), "lumotune_");
  EXPECT_TRUE(first.contains(clip + "1"));
  EXPECT_TRUE(first.contains(peak + "4.5"));
  EXPECT_TRUE(
      first.contains("lumotune_level_db{device=\"a\",meter=\"output\",channel=\"left\"} -12"));
  reply(-11, false);
  QStringList second = Lines(store.Render(), "lumotune_");
  EXPECT_TRUE(second.contains(clip + "0")) << "held for one scrape only";
  EXPECT_TRUE(second.contains(peak + "4.5")) << "a second scraper sees the peak too";

  // The 4.5 came at 210 ms and counts for 10 s; after that the highest of
  // the window is the -11 of 630 ms.
  while (rt.TickCount() < 10000) reply(-20, false);
  EXPECT_TRUE(Lines(store.Render(), "lumotune_").contains(peak + "4.5"));  // at 10.08 s
  rt.Advance(210);
  EXPECT_TRUE(Lines(store.Render(), "lumotune_").contains(peak + "-11"));  // at 10.29 s
}
