// Guards the exporter's relay port over real sockets: a client's session
// through the exporter's link must arrive as unchanged as a direct one (files,
// setup, firmware), over TCP and a serial line, and a client's passcode change
// is met without retries. What the relay does with its clients (refusal,
// idle, slow frames, a device lost or left in its bootloader) is guarded
// in-process (ExporterWorkerTest.cpp).

#include <QFile>
#include <QProcess>
#include <QTcpSocket>

#include "ExporterRelayFixture.h"
#include "FirmwareTestUtil.h"
#include "TCliHarness.h"
#include "TIniDocument.h"
#include "TSimDevice.h"
#include "TSimProcess.h"
#include "TestSupport.h"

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

TEST_F(ExporterRelay, ReadCoder_SameFileAsDirectWhileUpStaysOne) {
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

  // The meters of the client's own polls and the exporter's polling after it:
  // ExporterWorker.RelayedClient_PassedThroughUpStaysOneMetersOnlyWhenItAsks.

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

TEST_F(ExporterRelay, SerialDevice_RelayedOverTcp) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--pty", "--latency", "0"}, {QStringLiteral("PTY")}));
  StartExporter("serial:" + sim.Announced("PTY"));
  const QString file = TempPath("serial.varkosys");
  StartClient({"--tcp", Relay(), "setup", "read", file});
  for (const QByteArray& t : WaitClient()) EXPECT_EQ(Value(t, kUp), 1);
  EXPECT_EQ(ClientRc(), 0) << ClientErr().toStdString();
  EXPECT_TRUE(ReadWholeFile(file).contains("[ProcSetup]"));
  EXPECT_EQ(
      Value(ScrapeUntil([](const QByteArray& t) { return !std::isnan(Value(t, kLevel)); }, 15000),
            kUp),
      1);
}

TEST_F(ExporterRelay, PasscodeChangedByClient_RefusedShownOnce) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));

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
