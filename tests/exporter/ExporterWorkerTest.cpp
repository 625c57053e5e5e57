// Guards one watched device of the exporter in-process, on the simulated
// device and the virtual clock: up and meters while the device answers,
// down within the reply limit when it goes, back after the retry pause, a
// refused passcode not retried, a device in its bootloader sent nothing but
// the prompt check. The exporter as a process (threads, HTTP, the relay over
// real sockets) is guarded by the integration tests.

#include <gtest/gtest.h>

#include <QList>
#include <cmath>

#include "ScrapeSupport.h"
#include "TExporterWorker.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"

namespace {

class ExporterWorker : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    LoadFactoryData(bench.Device);
    bench.Device.Clock = [this] { return rt.TickCount(); };  // the meters move with time
  }
  TExporterWorker::TOptions Options() {
    TExporterWorker::TOptions o;
    o.SilentMs = 1000;
    o.Serial = [this] {
      auto t = bench.MakeSerialTransport();
      t->Link().Refuse = Unreachable;
      return t;
    };
    o.Net = [this] {
      auto t = bench.MakeNetTransport();
      t->Link().Refuse = Unreachable;
      return t;
    };
    o.OnLog = [this](const QString& line) { Log << line; };
    return o;
  }
  static TExporterDevice Device(TExporterDevice::TKind kind = TExporterDevice::Tcp) {
    TExporterDevice d;
    d.Name = "a";
    d.Kind = kind;
    d.Host = "127.0.0.1";
    d.SerialPort = "/dev/ttyUSB0";
    d.PassCode = 7391;
    return d;
  }
  // Runs a worker for ms of virtual time; at each step's time its action runs
  // (the store's text so far at hand).
  struct TStep {
    int atMs;
    std::function<void(const QByteArray& scrape)> action;
  };
  void RunFor(int ms, const QList<TStep>& steps,
              TExporterDevice::TKind kind = TExporterDevice::Tcp) {
    TExporterWorker w(Device(kind), 0, Options(), store);
    const int64_t start = rt.TickCount();
    for (const TStep& s : steps) rt.Post(s.atMs, [this, s] { s.action(store.Render()); });
    rt.Post(ms, [&w] { w.RequestStop(); });
    QString why;
    ASSERT_TRUE(w.RunHere(why)) << why.toStdString();
    // A device wait in progress (ten seconds at most) ends first.
    EXPECT_LT(rt.TickCount() - start, ms + 12000) << "stops when asked";
  }
  static double Value(const QByteArray& text, const char* series) {
    return MetricValue(text, QString::fromLatin1(series));
  }

  TSimBench bench;
  TMetricsStore store{{"a"}, [this] { return rt.TickCount(); }};
  QStringList Log;
  bool Unreachable = false;
};

constexpr const char* kUp = "lumotune_up{device=\"a\"}";
constexpr const char* kLevel = "lumotune_level_db{device=\"a\",meter=\"output\",channel=\"left\"}";
constexpr const char* kLogins = "lumotune_logins_total{device=\"a\"}";

TEST_F(ExporterWorker, DeviceAnswersThenGoesThenComesBack_UpDownWithinTheLimitUpAgain) {
  bench.Device.ModelFlags = TSimDevice::mfRds;  // 30-byte records: loudness too
  LoadFactoryData(bench.Device);
  QByteArray first, moved, gone, back;
  RunFor(20000, {{3000, [&](const QByteArray& t) { first = t; }},
                 {3500, [&](const QByteArray& t) { moved = t; }},
                 {4000, [&](const QByteArray&) { bench.Device.Faults.Silent = true; }},
                 {6000, [&](const QByteArray& t) { gone = t; }},
                 {6001, [&](const QByteArray&) { bench.Device.Faults.Silent = false; }},
                 {19000, [&](const QByteArray& t) { back = t; }}});
  EXPECT_EQ(Value(first, kUp), 1) << first.constData();
  EXPECT_FALSE(std::isnan(Value(first, "lumotune_loudness_lufs{device=\"a\"}")));
  EXPECT_FALSE(std::isnan(Value(first, "lumotune_active_preset{device=\"a\"}")));
  EXPECT_TRUE(first.contains("lumotune_device_info{device=\"a\",product=\""));
  EXPECT_NE(Value(moved, kLevel), Value(first, kLevel)) << "the meters move";
  EXPECT_FALSE(first.contains("7391")) << "the passcode never shows";

  EXPECT_EQ(Value(gone, kUp), 0) << "down within the 1000 ms limit\n" << gone.constData();
  EXPECT_TRUE(std::isnan(Value(gone, kLevel))) << "no stale meters of a silent device";
  EXPECT_TRUE(Log.contains("no reply for 1000 ms")) << Log.join('\n').toStdString();

  EXPECT_EQ(Value(back, kUp), 1) << back.constData();
  EXPECT_EQ(Value(back, kLogins), 2);
  EXPECT_FALSE(Log.join('\n').contains("7391"));
}

TEST_F(ExporterWorker, PortRefusedOrDeviceSilent_UpZeroWithTheReasonLoggedOnce) {
  Unreachable = true;
  QByteArray refused;
  RunFor(8000, {{7000, [&](const QByteArray& t) { refused = t; }}});
  EXPECT_EQ(Value(refused, kUp), 0);
  EXPECT_TRUE(std::isnan(Value(refused, "lumotune_last_reply_timestamp_seconds{device=\"a\"}")));
  ASSERT_EQ(Log.size(), 1) << "once per new reason, not on every retry\n"
                           << Log.join('\n').toStdString();
  EXPECT_TRUE(Log[0].startsWith("cannot open")) << Log[0].toStdString();

  Unreachable = false;
  Log.clear();
  bench.Device.Faults.Silent = true;
  QByteArray silent;
  RunFor(30000, {{29000, [&](const QByteArray& t) { silent = t; }}});
  EXPECT_EQ(Value(silent, kUp), 0);
  EXPECT_EQ(Value(silent, kLogins), 0);
  EXPECT_EQ(Log.size(), 1) << Log.join('\n').toStdString();
}

// A client may have changed the passcode: a refused login is shown, logged
// once and not retried (a retried refusal could lock the device).
TEST_F(ExporterWorker, PasscodeRefused_ShownLoggedOnceNotRetried) {
  bench.Device.Passcode = 4321;
  QByteArray refused;
  RunFor(60000, {{2000, [&](const QByteArray& t) { refused = t; }}});
  EXPECT_EQ(Value(refused, "lumotune_login_refused{device=\"a\"}"), 1) << refused.constData();
  EXPECT_EQ(Value(refused, kUp), 0);
  EXPECT_EQ(Log.filter("refused the exporter's passcode").size(), 1)
      << Log.join('\n').toStdString();
  int logins = 0;
  for (const QByteArray& f : bench.Device.Frames) logins += f.startsWith("02F000");
  EXPECT_EQ(logins, 1) << "one login, no retry";
  EXPECT_FALSE(Log.join('\n').contains("4321"));
  EXPECT_FALSE(Log.join('\n').contains("7391"));
}

// A device left in its bootloader (a firmware update cut short) takes a
// login's letters for its commands: it is shown so and sent nothing but the
// prompt check, every 2 s.
TEST_F(ExporterWorker, DeviceInItsBootloader_ShownSoAndSentOnlyThePromptCheck) {
  for (const auto kind : {TExporterDevice::Serial, TExporterDevice::Tcp}) {
    SCOPED_TRACE(kind == TExporterDevice::Serial ? "serial" : "tcp");
    bench.Device.InBootloader = true;
    bench.Device.ClearRecord();
    Log.clear();
    QByteArray shown;
    RunFor(7000, {{1500, [&](const QByteArray& t) { shown = t; }}}, kind);
    EXPECT_EQ(Value(shown, "lumotune_bootloader{device=\"a\"}"), 1) << shown.constData();
    EXPECT_EQ(Value(shown, kUp), 0);
    const QByteArray check("\x1b\r", 2);
    const QByteArray got = bench.Device.Received;
    EXPECT_GE(got.size() / check.size(), 3) << "checked again every 2 s";
    EXPECT_EQ(got, check.repeated(got.size() / check.size())) << got.toHex().constData();
    EXPECT_EQ(Log.filter("answers as its bootloader").size(), 1) << Log.join('\n').toStdString();
  }
}

}  // namespace
