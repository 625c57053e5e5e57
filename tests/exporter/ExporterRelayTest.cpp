// Guards the exporter's relay port: a client's session through the exporter's
// link must arrive as unchanged as a direct one (files, setup, firmware), one
// client must not be disturbed by a second, and the monitoring must neither
// lie (up, stale meters) nor stay paused after the client or the device fails.

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <csignal>

#include "ExporterRelayFixture.h"
#include "FirmwareTestUtil.h"
#include "TCliHarness.h"
#include "TIniDocument.h"
#include "TSimDevice.h"
#include "TSimProcess.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {
// A command in-process on bench (the virtual clock made current meanwhile).
TCliRun ReadInProcess(TSimBench& bench, const QStringList& args) {
  TVirtualRuntime rt;
  TRuntimeScope scope(rt);
  QTemporaryDir dir;
  TCliHarness cli(bench, dir.filePath("init.ini"));
  return cli.Run(args);
}
}  // namespace

TEST_F(ExporterRelay, ReadCoderAndMeters_SameFileAsDirectWhileUpStaysOne) {
  TSimProcess sim(LUMO_SIM_EXE);
  const QString state = TempPath("sim.state");
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--state", state}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));
  const QString viaRelay = TempPath("relay.rds"), direct = TempPath("direct.rds");

  StartClient({"--tcp", Relay(), "rds", "read", viaRelay});
  const QList<QByteArray> during = WaitClient();
  ASSERT_EQ(ClientRc(), 0) << ClientErr().toStdString();
  bool sawClient = false;
  for (const QByteArray& t : during) {
    EXPECT_EQ(Value(t, kUp), 1) << t.constData();
    if (Value(t, kClient) == 1) {
      sawClient = true;
      EXPECT_TRUE(std::isnan(Value(t, kLevel))) << "no meters the client did not ask for";
    }
  }
  EXPECT_TRUE(sawClient);

  // The client's own meter polls feed the meters.
  StartClient({"--tcp", Relay(), "meters", "--count", "6"});
  bool metersWhileRelayed = false;
  for (const QByteArray& t : WaitClient())
    metersWhileRelayed =
        metersWhileRelayed || (Value(t, kClient) == 1 && !std::isnan(Value(t, kLevel)));
  EXPECT_EQ(ClientRc(), 0);
  EXPECT_TRUE(metersWhileRelayed);

  // Back to the exporter's own polling, with a fresh login.
  const QByteArray back = ScrapeUntil(
      [](const QByteArray& t) { return Value(t, kClient) == 0 && !std::isnan(Value(t, kLevel)); },
      15000);
  EXPECT_EQ(Value(back, kUp), 1);
  EXPECT_GE(Value(back, "lumotune_logins_total{device=\"a\"}"), 2);

  FExporter.kill();
  FExporter.waitForFinished();
  // The direct read: the same device, as it saved itself, read in-process.
  ASSERT_EQ(sim.Stop(), 0);
  TSimBench same;
  ASSERT_TRUE(same.Device.LoadState(ReadWholeFile(state)));
  const TCliRun r = ReadInProcess(same, {"--tcp", kSimAddress, "rds", "read", direct});
  ASSERT_EQ(r.rc, 0) << r.err.toStdString();
  const QByteArray a = ReadWholeFile(viaRelay), b = ReadWholeFile(direct);
  EXPECT_GT(a.size(), 10000);
  EXPECT_EQ(a, b);
}

TEST_F(ExporterRelay, SetupWrite_ArrivesExactlyThroughTheRelay) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));

  const QString before = TempPath("before.varkosys"), after = TempPath("after.varkosys");
  RunCli({"--tcp", Relay(), "setup", "read", before});
  TIniDocument edit(before);
  const int old = edit.ReadInteger("ProcSetup", "MpxAudioLevPercent", -1);
  ASSERT_GE(old, 0);
  edit.WriteInteger("ProcSetup", "MpxAudioLevPercent", old == 93 ? 94 : 93);
  ASSERT_TRUE(edit.Save(before));
  RunCli({"--tcp", Relay(), "setup", "write", before, "--yes"});
  RunCli({"--tcp", Relay(), "setup", "read", after});
  const TIniDocument x(before), y(after);
  int differing = 0;
  for (const QString& section : {QStringLiteral("ProcSetup")})
    for (const QString& k : x.Keys(section))
      differing += x.ReadBytes(section, k) != y.ReadBytes(section, k);
  EXPECT_EQ(differing, 0) << "what was written is what is read back";
  EXPECT_EQ(y.ReadInteger("ProcSetup", "MpxAudioLevPercent", -1), old == 93 ? 94 : 93);
}

TEST_F(ExporterRelay, FirmwareUpdate_ArrivesExactlyThroughTheRelay) {
  TSimProcess sim(LUMO_SIM_EXE);
  const QString state = TempPath("sim.state");
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--state", state}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));
  // Bootloader traffic, timing-sensitive, unbuffered; the update's pauses,
  // not its size, take its time, so 4 KiB (sixteen blocks) do.
  const QByteArray image = Pattern(4096, 5);
  const QString hex = TempPath("fw.hex");
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0, image) + HexEof()));
  StartClient({"--tcp", Relay(), "firmware", "update", hex});
  WaitClient(120000);
  const QString err = ClientErr();
  ASSERT_EQ(ClientRc(), 0) << err.toStdString();
  EXPECT_TRUE(err.contains("Verify OK") || err.contains("Verifying started")) << err.toStdString();
  EXPECT_TRUE(err.contains("Executing firmware")) << err.toStdString();
  // The login after the device leaves its bootloader:
  // ClientLeavesDeviceInItsBootloader_ShownNoFramesSentNextClientLetThrough.
  FExporter.kill();
  FExporter.waitForFinished();
  ASSERT_EQ(sim.Stop(), 0);
  TSimDevice d;
  ASSERT_TRUE(d.LoadState(ReadWholeFile(state)));
  EXPECT_EQ(d.FlashImage.left(image.size()), image);
}

// A client that leaves the device in its bootloader (an update cut short):
// the exporter must say so, send it no login or poll (their letters are
// bootloader commands), and let the next client through at once to resume;
// once the device runs its application again it is logged in and polled.
TEST_F(ExporterRelay, ClientLeavesDeviceInItsBootloader_ShownNoFramesSentNextClientLetThrough) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--verbose"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));

  // The restart into the bootloader that begins an update, and the client gone.
  QTcpSocket first;
  first.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(first.waitForConnected(2000));
  first.write(FrameCommand("551B1B0000"));
  ASSERT_TRUE(first.waitForBytesWritten(2000));
  // Connected until the exporter has let it through (its last poll's answer
  // waited for, up to 250 ms): a client gone before that sent nothing.
  const int64_t through = qt.TickCount() + 700;
  while (qt.TickCount() < through) qt.ProcessMessages(20);
  first.disconnectFromHost();

  const QString kBoot = QStringLiteral("lumotune_bootloader{device=\"a\"}");
  const QByteArray boot =
      ScrapeUntil([&](const QByteArray& t) { return Value(t, kBoot) == 1; }, 5000);
  ASSERT_EQ(Value(boot, kBoot), 1) << boot.constData();
  EXPECT_EQ(Value(boot, kUp), 0);
  // It stays so, down, across the exporter's next check (every 2 s).
  const int64_t watch = qt.TickCount() + 2300;
  while (qt.TickCount() < watch) {
    const QByteArray t = Scrape();
    EXPECT_EQ(Value(t, kUp), 0) << t.constData();
    EXPECT_EQ(Value(t, kBoot), 1);
    qt.ProcessMessages(200);
  }
  // What reached the bootloader meanwhile: the prompt check, nothing else.
  // (The simulator's log may come late: everything after the client's restart request.)
  const QString simLog = sim.ErrorOutput();
  const qsizetype restart = simLog.indexOf("[551B1B0000");
  ASSERT_GE(restart, 0) << simLog.toStdString();
  int checks = 0;
  for (const QString& line : simLog.mid(restart).split('\n').mid(1)) {
    if (!line.startsWith("tcp <- ")) continue;
    EXPECT_TRUE(line.startsWith("tcp <- (bootloader) ")) << line.toStdString();
    EXPECT_EQ(line.section(' ', 3), "\\x1b\\x0d") << line.toStdString();
    ++checks;
  }
  EXPECT_GE(checks, 1);
  EXPECT_EQ(ExporterLog().count("answers as its bootloader"), 1) << FLog.toStdString();

  // The next client is let through at once (the bootloader names itself),
  // the device is not shown up while its bootloader works, and the client
  // leaves it for its application.
  QTcpSocket next;
  next.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(next.waitForConnected(2000));
  const int64_t t0 = qt.TickCount();
  next.write("S");
  QByteArray answer;
  while (!answer.contains("LUMOBLD") && qt.TickCount() - t0 < 3000)
    qt.ProcessMessages(10), answer += next.readAll();
  EXPECT_EQ(answer, "LUMOBLD") << answer.constData();
  EXPECT_LT(qt.TickCount() - t0, 1000);
  EXPECT_NE(Value(Scrape(), kUp), 1);
  next.write("E");
  answer.clear();
  while (!answer.contains('\r') && qt.TickCount() - t0 < 3000)
    qt.ProcessMessages(10), answer += next.readAll();
  next.disconnectFromHost();
  EXPECT_FALSE(ExporterLog().contains("relay: refused")) << FLog.toStdString();

  // Back in its application: logged in and polled again.
  const QByteArray up = ScrapeUntil(
      [](const QByteArray& t) { return Value(t, kUp) == 1 && !std::isnan(Value(t, kLevel)); },
      10000);
  EXPECT_EQ(Value(up, kUp), 1) << ExporterLog().toStdString();
  EXPECT_EQ(Value(up, kBoot), 0);
}

TEST_F(ExporterRelay, SecondClientRefusedAndFirstKilled_FirstUndisturbedPollingBackWithin2s) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));
  StartClient({"--tcp", Relay(), "rds", "read", TempPath("a.rds")});
  ScrapeUntil([](const QByteArray& t) { return Value(t, kClient) == 1; }, 15000);

  // A second client is closed at once and told why in one line; the first
  // reads on.
  QTcpSocket second;
  QByteArray told;
  QObject::connect(&second, &QTcpSocket::readyRead, [&] { told += second.readAll(); });
  second.connectToHost(QHostAddress::LocalHost, FRelay);
  const int64_t t0 = qt.TickCount();
  while (second.state() != QAbstractSocket::UnconnectedState && qt.TickCount() - t0 < 3000)
    qt.ProcessMessages(10);
  EXPECT_EQ(second.state(), QAbstractSocket::UnconnectedState);
  EXPECT_LT(qt.TickCount() - t0, 1000);
  EXPECT_EQ(told,
            "LUMOTUNE-RELAY: the exporter's relay is in use by another client; try again when it "
            "has finished\r\n");
  qt.ProcessMessages(500);
  EXPECT_TRUE(ExporterLog().contains("relay: refused")) << FLog.toStdString();
  EXPECT_EQ(FClient.state(), QProcess::Running) << "the first client goes on";

  // The command line shows the relay's words, not a silent device.
  QProcess cli;
  cli.start(LUMO_CLI_EXE, {"--tcp", Relay(), "info", "--ini", NoIni()});
  ASSERT_TRUE(cli.waitForFinished(10000));
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  EXPECT_EQ(cli.exitCode(), 1);
  EXPECT_TRUE(
      err.contains("the exporter's relay is in use by another client; try again when it "
                   "has finished"))
      << err.toStdString();
  EXPECT_FALSE(err.contains("no answer")) << err.toStdString();
  EXPECT_EQ(FClient.state(), QProcess::Running) << "the first client still goes on";

  // The first client dies mid-read: polling (fresh meter replies) is back
  // within 2 s.
  ::kill(static_cast<pid_t>(FClient.processId()), SIGKILL);
  FClient.waitForFinished(2000);
  const int64_t killed = qt.TickCount();
  const double lastBefore = Value(Scrape(), kLast);
  const QByteArray back = ScrapeUntil(
      [&](const QByteArray& t) {
        return Value(t, kClient) == 0 && !std::isnan(Value(t, kLevel)) &&
               Value(t, kLast) > lastBefore;
      },
      4000);
  EXPECT_LT(qt.TickCount() - killed, 2000) << back.constData();
  EXPECT_EQ(Value(back, kUp), 1);
}

// The device answers a frame only once it is whole: a client that sends its
// first frame slowly (a slow tunnel) has not been kept waiting by the device.
TEST_F(ExporterRelay, FirstFrameSentSlowly_UpStaysOne) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));  // --timeout 1000
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(client.waitForConnected(2000));
  const QByteArray meterRequest = "[010BFFFFFFFF73]";
  for (int i = 0; i < meterRequest.size(); ++i) {
    client.write(meterRequest.mid(i, 1));
    const int64_t next = qt.TickCount() + 150;  // 2.4 s for the frame
    while (qt.TickCount() < next) qt.ProcessMessages(10);
    const QByteArray t = Scrape();
    EXPECT_EQ(Value(t, kUp), 1) << "after byte " << i;
  }
  const int64_t end = qt.TickCount() + 2000;
  QByteArray answer;
  while (!answer.contains('>') && qt.TickCount() < end)
    qt.ProcessMessages(10), answer += client.readAll();
  EXPECT_TRUE(answer.startsWith("<010B")) << answer.constData();
  EXPECT_EQ(Value(Scrape(), kUp), 1);
}

TEST_F(ExporterRelay, DeviceKilledMidRelay_ClientClosedUpZeroThenBack) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  const int port = sim.TcpPort();
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(port));
  StartClient({"--tcp", Relay(), "rds", "read", TempPath("a.rds")});
  ScrapeUntil([](const QByteArray& t) { return Value(t, kClient) == 1; }, 15000);
  qt.ProcessMessages(300);

  ::kill(static_cast<pid_t>(sim.Process().processId()), SIGKILL);
  const int64_t killed = qt.TickCount();
  const QByteArray down =
      ScrapeUntil([](const QByteArray& t) { return Value(t, kUp) == 0; }, 15000);
  EXPECT_EQ(Value(down, kUp), 0);
  EXPECT_EQ(Value(down, kClient), 0);
  EXPECT_TRUE(std::isnan(Value(down, kLevel)));
  EXPECT_LT(qt.TickCount() - killed, 3000);
  WaitClient(15000);
  EXPECT_NE(ClientRc(), 0) << "the client learns its session ended";

  TSimProcess again(LUMO_SIM_EXE);
  ASSERT_TRUE(again.Start({"--tcp", QString::number(port), "--latency", "0"}));
  const QByteArray up = ScrapeUntil([](const QByteArray& t) { return Value(t, kUp) == 1; }, 10000);
  EXPECT_EQ(Value(up, kUp), 1);
  // And the relay serves again.
  RunCli({"--tcp", Relay(), "info"});
}

TEST_F(ExporterRelay, SerialDevice_RelayedOverTcp) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--pty", "--latency", "0"}, {QStringLiteral("PTY")}));
  StartExporter("serial:" + sim.Announced("PTY"));
  const QString file = TempPath("serial.rds");
  StartClient({"--tcp", Relay(), "rds", "read", file});
  for (const QByteArray& t : WaitClient()) EXPECT_EQ(Value(t, kUp), 1);
  EXPECT_EQ(ClientRc(), 0) << ClientErr().toStdString();
  EXPECT_GT(ReadWholeFile(file).size(), 10000);
  EXPECT_EQ(
      Value(ScrapeUntil([](const QByteArray& t) { return !std::isnan(Value(t, kLevel)); }, 15000),
            kUp),
      1);
}

TEST_F(ExporterRelay, PasscodeChangedByClientAndIdleClient_RefusedShownOnceIdleClosed) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()), {"--relay-idle", "2s"});

  // A forgotten client (connected, silent) is closed after the idle limit.
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(idle.waitForConnected(2000));
  const int64_t t0 = qt.TickCount();
  // Generous bounds: a loaded machine or a sanitizer build is slower, never faster.
  while (idle.state() != QAbstractSocket::UnconnectedState && qt.TickCount() - t0 < 15000)
    qt.ProcessMessages(20);
  EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
  EXPECT_GE(qt.TickCount() - t0, 1800);

  // The client changes the passcode: the exporter's own login is refused
  // after it leaves; shown as refused, logged once, not retried.
  RunCli({"--tcp", Relay(), "passcode", "change", "4321", "--yes"});
  const QByteArray refused = ScrapeUntil(
      [](const QByteArray& t) { return Value(t, "lumotune_login_refused{device=\"a\"}") == 1; },
      15000);
  EXPECT_EQ(Value(refused, "lumotune_login_refused{device=\"a\"}"), 1);
  EXPECT_EQ(Value(refused, kUp), 0);
  const double logins = Value(refused, "lumotune_logins_total{device=\"a\"}");
  qt.ProcessMessages(100);
  // Not retried over a longer watch: ExporterWorker.PasscodeRefused_ShownLoggedOnceNotRetried.
  const int64_t wait = qt.TickCount() + 1500;
  while (qt.TickCount() < wait) qt.ProcessMessages(100);
  EXPECT_EQ(ExporterLog().count("refused the exporter's passcode"), 1) << FLog.toStdString();
  EXPECT_EQ(Value(Scrape(), "lumotune_logins_total{device=\"a\"}"), logins);
  EXPECT_FALSE(FLog.contains("4321")) << "no passcode in the log";
}
