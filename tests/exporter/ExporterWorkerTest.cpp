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
#include "TDeviceRelay.h"
#include "TExporterWorker.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "blk_frame.h"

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
    o.RelayIdleMs = RelayIdleMs;
    if (WithRelay) o.OnLocalRelay = [this](TDeviceRelay& r) { Relay = &r; };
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

  // A local client connects to the relay (its log name: name).
  void Connect(TRelayLocalClient& c, const char* name) {
    ASSERT_NE(Relay, nullptr);
    Relay->ConnectLocal(c, QString::fromLatin1(name));
  }
  bool WithRelay = false;
  int RelayIdleMs = 15 * 60 * 1000;
  TDeviceRelay* Relay = nullptr;
  TSimBench bench;
  TMetricsStore store{{"a"}, [this] { return rt.TickCount(); }};
  QStringList Log;
  bool Unreachable = false;
};

constexpr const char* kUp = "lumotune_up{device=\"a\"}";
constexpr const char* kLevel = "lumotune_level_db{device=\"a\",meter=\"output\",channel=\"left\"}";
constexpr const char* kLogins = "lumotune_logins_total{device=\"a\"}";
constexpr const char* kClient = "lumotune_relay_client_connected{device=\"a\"}";
constexpr const char* kBoot = "lumotune_bootloader{device=\"a\"}";
const QByteArray kMeterRequest = "[010BFFFFFFFF73]";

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

// A client through the relay gets the device as it is; the device stays up,
// and meters show only while the client itself asks for them; once it leaves
// the exporter logs in afresh and polls again.
TEST_F(ExporterWorker, RelayedClient_PassedThroughUpStaysOneMetersOnlyWhenItAsks) {
  WithRelay = true;
  TRelayLocalClient client;
  QByteArray connected, asked, back;
  QByteArray answer;
  RunFor(8000, {{2000, [&](const QByteArray&) { Connect(client, "client"); }},
                {2600, [&](const QByteArray& t) { connected = t; }},
                {2700, [&](const QByteArray&) { client.Send(kMeterRequest); }},
                {2900, [&](const QByteArray&) { answer = client.Received; }},
                {3000, [&](const QByteArray& t) { asked = t; }},
                {3100, [&](const QByteArray&) { client.Leave(); }},
                {5000, [&](const QByteArray& t) { back = t; }}});
  EXPECT_TRUE(answer.startsWith("<010B")) << answer.constData();
  EXPECT_EQ(Value(connected, kClient), 1) << connected.constData();
  EXPECT_EQ(Value(connected, kUp), 1);
  EXPECT_TRUE(std::isnan(Value(connected, kLevel))) << "no meters the client did not ask for";
  EXPECT_EQ(Value(asked, kUp), 1);
  EXPECT_FALSE(std::isnan(Value(asked, kLevel))) << "the client's own meter polls feed them";
  EXPECT_EQ(Value(back, kClient), 0);
  EXPECT_EQ(Value(back, kUp), 1);
  EXPECT_FALSE(std::isnan(Value(back, kLevel)));
  EXPECT_EQ(Value(back, kLogins), 2);
}

// The device serves one session: a second client is told why in one line and
// closed, the first goes on undisturbed; when the first dies, the exporter's
// polling is back within 2 s.
TEST_F(ExporterWorker, SecondClientRefusedFirstLeaves_FirstUndisturbedPollingBackWithin2s) {
  WithRelay = true;
  TRelayLocalClient first, second;
  QByteArray firstAnswer, back;
  RunFor(8000, {{2000, [&](const QByteArray&) { Connect(first, "first"); }},
                {2500, [&](const QByteArray&) { Connect(second, "second"); }},
                {2600, [&](const QByteArray&) { first.Send(kMeterRequest); }},
                {2900, [&](const QByteArray&) { firstAnswer = first.Received; }},
                {3000, [&](const QByteArray&) { first.Leave(); }},
                {4900, [&](const QByteArray& t) { back = t; }}});
  EXPECT_EQ(second.Received,
            "LUMOTUNE-RELAY: the exporter's relay is in use by another client; try again when it "
            "has finished\r\n");
  EXPECT_TRUE(second.Closed);
  EXPECT_EQ(Log.filter("relay: refused second").size(), 1) << Log.join('\n').toStdString();
  EXPECT_TRUE(firstAnswer.startsWith("<010B")) << "the first goes on: " << firstAnswer.constData();
  EXPECT_FALSE(firstAnswer.contains("LUMOTUNE-RELAY"));
  EXPECT_EQ(Value(back, kClient), 0) << back.constData();
  EXPECT_EQ(Value(back, kUp), 1);
  EXPECT_FALSE(std::isnan(Value(back, kLevel))) << "fresh meter replies within 2 s";
}

// The device answers a frame only once it is whole: a client that sends its
// first frame slowly (a slow tunnel) has not been kept waiting by the device.
TEST_F(ExporterWorker, FirstFrameSentSlowly_UpStaysOne) {
  WithRelay = true;
  TRelayLocalClient client;
  QList<TStep> steps = {{2000, [&](const QByteArray&) { Connect(client, "slow"); }}};
  QList<double> up;
  for (int i = 0; i < kMeterRequest.size(); ++i) {
    // 150 ms a byte: 2.4 s for the frame, against the 1000 ms reply limit.
    steps << TStep{2500 + 150 * i, [&, i](const QByteArray& t) {
                     up << Value(t, kUp);
                     client.Send(kMeterRequest.mid(i, 1));
                   }};
  }
  QByteArray answer, after;
  steps << TStep{5500, [&](const QByteArray& t) {
                   answer = client.Received;
                   after = t;
                 }};
  RunFor(6000, steps);
  EXPECT_EQ(up, QList<double>(kMeterRequest.size(), 1.0));
  EXPECT_TRUE(answer.startsWith("<010B")) << answer.constData();
  EXPECT_EQ(Value(after, kUp), 1);
}

// A forgotten client (connected, silent) is closed after the idle limit.
TEST_F(ExporterWorker, IdleClient_ClosedAfterTheLimit) {
  WithRelay = true;
  RelayIdleMs = 2000;
  TRelayLocalClient client;
  bool openAt1900 = false, closedAt2300 = false;
  RunFor(6000, {{2000, [&](const QByteArray&) { Connect(client, "idle"); }},
                {3900, [&](const QByteArray&) { openAt1900 = !client.Closed; }},
                {4300, [&](const QByteArray&) { closedAt2300 = client.Closed; }}});
  EXPECT_TRUE(openAt1900);
  EXPECT_TRUE(closedAt2300);
  EXPECT_EQ(Log.filter("closed after 2 s without a byte").size(), 1)
      << Log.join('\n').toStdString();
}

// The device goes while a client is relayed: the client is closed (it learns
// its session ended), the device shown down without meters; when it comes
// back it is up again and the relay serves again.
TEST_F(ExporterWorker, DeviceGoesMidRelay_ClientClosedUpZeroThenBack) {
  WithRelay = true;
  TRelayLocalClient client, later;
  QByteArray down, up, laterAnswer;
  RunFor(14000, {{2000, [&](const QByteArray&) { Connect(client, "client"); }},
                 {2500,
                  [&](const QByteArray&) {
                    bench.Net()->CloseByPeer();  // and nobody answers there for a while
                    Unreachable = true;
                  }},
                 {2500 + 2900, [&](const QByteArray& t) { down = t; }},
                 {6000, [&](const QByteArray&) { Unreachable = false; }},
                 {11500, [&](const QByteArray& t) { up = t; }},
                 {12000,
                  [&](const QByteArray&) {
                    Connect(later, "later");
                    later.Send(kMeterRequest);
                  }},
                 {13000, [&](const QByteArray&) { laterAnswer = later.Received; }}});
  EXPECT_TRUE(client.Closed);
  EXPECT_EQ(Value(down, kUp), 0) << down.constData();
  EXPECT_EQ(Value(down, kClient), 0);
  EXPECT_TRUE(std::isnan(Value(down, kLevel)));
  EXPECT_EQ(Value(up, kUp), 1) << up.constData();
  EXPECT_TRUE(laterAnswer.startsWith("<010B")) << laterAnswer.constData();
}

// A client that leaves the device in its bootloader (an update cut short):
// shown so, sent nothing but the prompt check (a login's letters would be
// bootloader commands), the next client let through at once; once the
// device runs its application again it is logged in and polled.
TEST_F(ExporterWorker, ClientLeavesDeviceInItsBootloader_OnlyPromptChecksNextClientLetThrough) {
  WithRelay = true;
  TRelayLocalClient first, next;
  QByteArray boot, during, up, sentInBoot, nameAnswer;
  RunFor(14000, {{2000,
                  [&](const QByteArray&) {
                    Connect(first, "first");
                    first.Send(FrameCommand("551B1B0000"));
                  }},
                 {2700,
                  [&](const QByteArray&) {
                    first.Leave();
                    bench.Device.ClearRecord();
                  }},
                 {4000, [&](const QByteArray& t) { boot = t; }},
                 {7000,
                  [&](const QByteArray&) {
                    sentInBoot = bench.Device.Received;
                    Connect(next, "next");
                    next.Send("S");
                  }},
                 {7300, [&](const QByteArray&) { nameAnswer = next.Received; }},
                 {7500, [&](const QByteArray& t) { during = t; }},
                 {7600, [&](const QByteArray&) { next.Send("E"); }},
                 {7800, [&](const QByteArray&) { next.Leave(); }},
                 {12000, [&](const QByteArray& t) { up = t; }}});
  EXPECT_EQ(Value(boot, kBoot), 1) << boot.constData();
  EXPECT_EQ(Value(boot, kUp), 0);
  const QByteArray check("\x1b\r", 2);
  EXPECT_GE(sentInBoot.size() / check.size(), 2) << "checked again every 2 s";
  EXPECT_EQ(sentInBoot, check.repeated(sentInBoot.size() / check.size()))
      << sentInBoot.toHex().constData();
  EXPECT_EQ(Log.filter("answers as its bootloader").size(), 1) << Log.join('\n').toStdString();
  EXPECT_EQ(nameAnswer, "LUMOBLD") << "let through at once";
  EXPECT_NE(Value(during, kUp), 1) << "not up while its bootloader works";
  EXPECT_EQ(Value(during, kBoot), 1);
  EXPECT_EQ(Value(up, kUp), 1) << up.constData();
  EXPECT_EQ(Value(up, kBoot), 0);
  EXPECT_FALSE(std::isnan(Value(up, kLevel)));
}

}  // namespace
