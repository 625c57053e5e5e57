// Guards lumotune-cli's commands as scripts meet them, run in-process on the
// simulated device and the virtual clock: their exit codes, their output
// formats, and that backups, RDS files and firmware arrive intact (read back
// from the device itself).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "FirmwareTestUtil.h"
#include "ProcIni.h"
#include "TCliHarness.h"
#include "TIniDocument.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"

namespace {

class Cli : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    LoadFactoryData(bench.Device);
    cli.emplace(bench, TempPath("init.ini"));
  }
  // A device of another model or firmware, as it leaves the factory.
  static void Model(TSimBench& b, uint8_t flags, std::array<uint8_t, 4> firmware = {3, 2, 0, 0}) {
    b.Device.ModelFlags = flags;
    b.Device.Firmware = firmware;
    LoadFactoryData(b.Device);
  }
  TCliRun Run(const QStringList& args) { return cli->Run(args); }
  TCliRun Ok(const QStringList& args) {
    TCliRun r = cli->Run(args);
    EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return r;
  }
  // What a preset file keeps of a preset.
  static QByteArray PresetAsFile(const QByteArray& bytes) {
    TProcPreset p;
    std::copy_n(bytes.constData(), kPresetSize, reinterpret_cast<char*>(p.Bytes));
    TIniDocument ini;
    WritePresetIni(p, ini);
    return ini.ToBytes();
  }

  TSimBench bench;
  std::optional<TCliHarness> cli;
  const QString dev = kSimAddress;
};

TEST_F(Cli, InfoJson_ParsesWithIdentityAndSupport) {
  Model(bench, 0x41);
  const TCliRun r = Ok({"--tcp", dev, "info", "--json"});
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_TRUE(o["supported"].toBool());
  EXPECT_EQ(o["product"].toString(), "LUMO FM-4");
  EXPECT_EQ(o["system_fw"].toString(), "3.2.0.0");
  EXPECT_EQ(o["model_flags"].toInt(), 0x41);
  EXPECT_TRUE(o["mpx"].toBool());
  EXPECT_FALSE(r.out.contains("7391")) << "the passcode is never printed";
  EXPECT_FALSE(r.err.contains("7391"));
}

TEST_F(Cli, InfoUnsupportedFirmware_ReportedNotFailed) {
  Model(bench, bench.Device.ModelFlags, {3, 3, 0, 0});
  const TCliRun r = Ok({"--tcp", dev, "info", "--json"});
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_FALSE(o["supported"].toBool());
  EXPECT_EQ(o["reason"].toString(), "Firmware version not compatible.");
  // Commands that change the device refuse it.
  const QByteArray setup = bench.Device.Setup;
  EXPECT_EQ(Run({"--tcp", dev, "station-id", "X"}).rc, 1);
  EXPECT_EQ(bench.Device.Setup, setup);
}

TEST_F(Cli, RdsWriteThenRead_RoundTripsEveryKey) {
  const QString a = TempPath("a.rds"), b = TempPath("b.rds");
  Ok({"--tcp", dev, "rds", "read", a});
  TIniDocument ini(a);
  ini.WriteString("RDSSettings", "StationID", "ROUND TRIP");
  ini.WriteBytes("RDSSettings", "PSN_String3", "\xFF\xFFNEWS");  // two leading blanks
  ini.WriteInteger("RDSSettings", "PSN_Duration3", 7);
  ini.WriteString("RDSSettings", "Rtext5", "Hello from the command line");
  ini.WriteInteger("RDSSettings", "AF_List_1_FreqsCount", 2);
  ini.WriteInteger("RDSSettings", "AF_List_1_Freq_0", 105);
  ini.WriteInteger("RDSSettings", "AF_List_1_Freq_1", 125);
  ini.WriteString("RDSSettings", "PI", "C0DE");
  ini.WriteInteger("RDSSettings", "PTY", 4);
  ini.WriteBool("RDSSettings", "TA", true);
  ASSERT_TRUE(ini.Save(a));

  Ok({"--tcp", dev, "rds", "write", a, "--yes"});
  EXPECT_TRUE(bench.Device.Ps[3].contains("NEWS")) << "the device holds the new PS";
  Ok({"--tcp", dev, "rds", "read", b});
  const TIniDocument x(a), y(b);
  const QStringList keys = x.Keys("RDSSettings");
  ASSERT_GT(keys.size(), 1000);
  for (const QString& k : keys) {
    // List and frequency names are the tool's own; the device keeps codes only.
    if (k.contains("_Name_") || k.contains("_ListName")) continue;
    EXPECT_EQ(x.ReadBytes("RDSSettings", k), y.ReadBytes("RDSSettings", k)) << k.toStdString();
  }
}

TEST_F(Cli, BackupThenRestore_FreshDeviceEndsInTheSameState) {
  const QString dir = TempPath("backup");
  // Make the original differ from a fresh device: RDS, a stored user preset,
  // another preset on air, and the station ID.
  const QString rds = TempPath("x.rds"), preset = TempPath("x.varko");
  Ok({"--tcp", dev, "rds", "read", rds});
  TIniDocument r(rds);
  r.WriteString("RDSSettings", "PSN_String0", "BACKUP");
  r.WriteString("RDSSettings", "PI", "1234");
  ASSERT_TRUE(r.Save(rds));
  Ok({"--tcp", dev, "rds", "write", rds, "--yes"});
  Ok({"--tcp", dev, "preset", "read", "4", preset});
  TIniDocument p(preset);
  p.WriteString("ProcParams", "Name", "MY STORED");
  p.WriteInteger("ProcParams", "Input_drive", -35);
  ASSERT_TRUE(p.Save(preset));
  Ok({"--tcp", dev, "preset", "onair", preset});
  Ok({"--tcp", dev, "preset", "store", "2"});
  Ok({"--tcp", dev, "preset", "activate", "7"});
  Ok({"--tcp", dev, "station-id", "SITE 42"});
  Ok({"--tcp", dev, "backup", dir});

  TSimBench fresh;
  LoadFactoryData(fresh.Device);
  cli->Use(fresh);
  Ok({"--tcp", dev, "restore", dir, "--yes"});

  const TSimDevice &A = bench.Device, &B = fresh.Device;
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(A.Ps[i], B.Ps[i]) << "PS " << i;
    EXPECT_EQ(A.Rt[i], B.Rt[i]) << "RT " << i;
    EXPECT_EQ(A.Af[i], B.Af[i]) << "AF " << i;
  }
  EXPECT_EQ(A.Flags, B.Flags);
  EXPECT_EQ(A.Setup, B.Setup);
  EXPECT_EQ(A.Passcode, B.Passcode);
  // Presets as far as the preset files hold them (the bytes the device does
  // not interpret are not part of the file format).
  for (int e = 0; e < 20; ++e)
    EXPECT_EQ(PresetAsFile(A.Presets[e]), PresetAsFile(B.Presets[e])) << "entry " << e;
  EXPECT_EQ(A.Presets[0][2], B.Presets[0][2]) << "the same list index on air";
  EXPECT_TRUE(PresetAsFile(B.Presets[13]).contains("MY STORED"));
}

// A store line lost on the way is not a success: the slot is read back, the
// store sent once more, and a second loss fails naming what the slot holds.
TEST_F(Cli, PresetStoreLineLost_StoredAgainOrExit1WithWhatTheSlotHolds) {
  const QString preset = TempPath("x.varko");
  Ok({"--tcp", dev, "preset", "read", "4", preset});
  TIniDocument p(preset);
  p.WriteString("ProcParams", "Name", "TO STORE");
  ASSERT_TRUE(p.Save(preset));
  Ok({"--tcp", dev, "preset", "onair", preset});
  const QString before = Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13);
  ASSERT_FALSE(before.contains("TO STORE"));
  const QString held = before.mid(5).trimmed();  // "13   NAME"

  TSimFaults& f = bench.Device.Faults;
  f.LoseFramePrefix = "02098";
  f.LoseFrames = 2;
  TCliRun r = Run({"--tcp", dev, "preset", "store", "3"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains(
      QStringLiteral("USER 4 was not stored: the device still holds \"%1\" there").arg(held)))
      << r.err.toStdString();
  EXPECT_EQ(f.FramesLost, 2);
  EXPECT_EQ(Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13), before);

  f.LoseFrames = 1;
  f.FramesLost = 0;
  r = Run({"--tcp", dev, "preset", "store", "3"});
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  EXPECT_EQ(f.FramesLost, 1);
  EXPECT_TRUE(Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13).contains("TO STORE"));
}

// A restore that stops part-way says what it wrote and what it did not.
TEST_F(Cli, RestoreSetupWriteFails_ListsWhatWasWrittenAndExits1) {
  const QString dir = TempPath("backup"), rds = TempPath("x.rds"), sys = TempPath("x.varkosys");
  Ok({"--tcp", dev, "rds", "read", rds});
  TIniDocument r(rds);
  r.WriteString("RDSSettings", "PSN_String0", "RESTORED");
  ASSERT_TRUE(r.Save(rds));
  Ok({"--tcp", dev, "rds", "write", rds, "--yes"});
  Ok({"--tcp", dev, "setup", "read", sys});
  TIniDocument s(sys);
  s.WriteInteger("ProcSetup", "Dep_Preset_Anlg", 5);
  ASSERT_TRUE(s.Save(sys));
  Ok({"--tcp", dev, "setup", "write", sys});
  Ok({"--tcp", dev, "backup", dir});

  TSimBench fresh;
  LoadFactoryData(fresh.Device);
  cli->Use(fresh);
  // Every attempt of the whole-setup write is lost.
  fresh.Device.Faults.LoseFramePrefix = "020A0000";
  fresh.Device.Faults.LoseFrames = 1000;
  const TCliRun run = Run({"--tcp", dev, "restore", dir, "--yes"});
  EXPECT_EQ(run.rc, 1);
  EXPECT_TRUE(run.err.contains(
      "restore failed: RDS data: written; user presets: written; setup: not written (writing "
      "the setup failed); preset on air: not selected"))
      << run.err.toStdString();
  EXPECT_GT(fresh.Device.Faults.FramesLost, 0);
  const TSimDevice &A = bench.Device, &B = fresh.Device;
  EXPECT_EQ(A.Ps[0], B.Ps[0]) << "the RDS data did arrive";
  EXPECT_EQ(PresetAsFile(A.Presets[11]), PresetAsFile(B.Presets[11])) << "so did the presets";
  EXPECT_NE(A.Setup, B.Setup) << "the setup did not";
}

TEST_F(Cli, FirmwareUpdate_FlashEqualsImage) {
  const QString hex = TempPath("fw.hex");
  QByteArray image;
  for (int i = 0; i < 600; ++i) image.append(char((i * 7 + 3) & 0xFF));
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0x0100, image) + HexEof()));
  const TCliRun r = Ok({"--tcp", dev, "firmware", "update", hex, "--verify"});
  EXPECT_TRUE(r.err.contains("Executing firmware")) << r.err.toStdString();
  Ok({"--tcp", dev, "firmware", "verify", hex});
  EXPECT_EQ(bench.Device.FlashImage.mid(0x0100, image.size()), image);
}

// A device left in its bootloader by an update cut short takes the next
// update from where it is.
TEST_F(Cli, FirmwareUpdateOnADeviceInItsBootloader_Resumes) {
  bench.Device.InBootloader = true;
  const QString hex = TempPath("fw.hex");
  const QByteArray image = Pattern(4096, 7);
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0, image) + HexEof()));
  const TCliRun r = Run({"--tcp", dev, "firmware", "update", hex});
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Executing firmware")) << r.err.toStdString();
  EXPECT_EQ(bench.Device.FlashImage.left(image.size()), image);
  EXPECT_FALSE(bench.Device.InBootloader);
}

// The update never reports success it did not achieve, and recovers where it can,
// against the simulator's fault switches.
TEST_F(Cli, FirmwareUpdateUnderFaults_FailsLoudlyOrRecovers) {
  const QByteArray low = Pattern(600, 1), high = Pattern(1000, 2);
  struct {
    const char* name;
    std::function<void(TSimFaults&)> fault;
    QByteArray hex;
    int rc;
    QStringList logLines;  // each must appear in the log on stderr
  } const cases[] = {
      {"device hangs after the erase",
       [](TSimFaults& f) { f.FreezeAfterErase = true; },
       HexImage(0x100, low) + HexEof(),
       1,
       {"Chip erased", "Error setting address at 256", "Aborted"}},
      {"data beyond the flash",
       [](TSimFaults&) {},
       HexImage(0x100, low) + HexImage(0x20000, high) + HexEof(),
       1,
       {"Address 131072 does not fit in the flash of 131072 bytes",
        "Loaded file exceeds target size"}},
      {"missed block above 64 KiB",
       [](TSimFaults& f) { f.MissBootBlock = 2; },
       HexImage(0x12000, high) + HexEof(),
       0,
       {"Timeout... retry 1 of 10", "Start address-24b set at 73984", "Verifying started",
        "Executing firmware"}},
      {"overlapping records",
       [](TSimFaults&) {},
       HexImage(0x100, low) + HexImage(0x180, Pattern(16)) + HexEof(),
       2,
       {"Records overlap at address 384", "Cannot load file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSimBench device;
    LoadFactoryData(device.Device);
    c.fault(device.Device.Faults);
    cli->Use(device);
    const QString hex = TempPath("fw.hex");
    ASSERT_TRUE(WriteWholeFile(hex, c.hex));
    const TCliRun r = Run({"--tcp", dev, "firmware", "update", hex, "--verify"});
    EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
    for (const QString& l : c.logLines)
      EXPECT_TRUE(r.err.contains(": " + l + "\n")) << l.toStdString() << "\n"
                                                   << r.err.toStdString();
    if (c.rc == 0) {
      EXPECT_EQ(device.Device.FlashImage.mid(0x12000, high.size()), high);
    }
    cli->Use(bench);
  }
}

// A package whose entry for the second processor does not fit its flash is
// refused after asking that processor, before any processor is erased.
TEST_F(Cli, FirmwarePackage_EntryBeyondTheOtherFlash_NothingErased) {
  QList<TPkgEntry> e(2);
  e[0].Data = HexImage(0x100, Pattern(600, 1)) + HexEof();
  e[1].Data = HexImage(0x1FF00, Pattern(512, 2)) + HexEof();
  e[1].Target = tgSubsys;
  const QString pkg = TempPath("fw.pgm");
  ASSERT_TRUE(WriteWholeFile(pkg, MakePackage(e)));
  const TCliRun r = Run({"--tcp", dev, "firmware", "update", pkg});
  EXPECT_EQ(r.rc, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(": Job 2: address 131072 does not fit in the flash of 131072 bytes\n"))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Erasing")) << r.err.toStdString();
  EXPECT_EQ(bench.Device.FlashImage, TSimDevice().FlashImage);
}

TEST_F(Cli, Meters_CountThreeGivesThreeJsonLines) {
  Model(bench, 0x01);  // non-MPX, firmware 3.2: loudness too
  const TCliRun r = Ok({"--tcp", dev, "meters", "--count", "3", "--json"});
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  for (const QString& l : lines) {
    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(l.toUtf8(), &e).object();
    EXPECT_EQ(e.error, QJsonParseError::NoError) << l.toStdString();
    EXPECT_TRUE(o.contains("levels_db") && o.contains("input") && o.contains("loudness_lkfs"))
        << l.toStdString();
  }
}

// A link that dies mid-command is named within seconds, not after the retry
// chain; a write whose confirmation was lost is read back to say whether it
// arrived.
TEST_F(Cli, LinkDiesMidCommand_NamedWithinSecondsAndTheLostWriteReadBack) {
  const QString preset = TempPath("x.varko");
  TProcPreset p;
  std::copy_n(TSimDevice().Presets[5].constData(), kPresetSize, reinterpret_cast<char*>(p.Bytes));
  SetPresetName(p, "LINK DROP");
  TIniDocument ini;
  WritePresetIni(p, ini);
  ASSERT_TRUE(ini.Save(preset));
  // Block 1 selects the modified preset, block 2 is the preset itself: the
  // device stores it and hangs up instead of confirming.
  bench.Device.Faults.HangUpAfterBlock = 2;
  const int64_t start = rt.TickCount();
  int64_t namedAt = -1;
  cli->OnErr = [&](const QString& err) {
    if (namedAt < 0 && err.contains("The connection was lost")) namedAt = rt.TickCount();
  };
  const TCliRun onair = Run({"--tcp", dev, "preset", "onair", preset});
  cli->OnErr = nullptr;
  EXPECT_EQ(onair.rc, 1);
  ASSERT_GE(namedAt, 0) << onair.err.toStdString();
  // Connecting and reading the presets take about a second and a half of it.
  EXPECT_LT(namedAt - start, 5000) << "named at once, not after the retries";
  EXPECT_TRUE(onair.err.contains(
      "The connection was lost while the device was confirming the preset write: it may have "
      "arrived. Before it, the selection of the modified preset had reached the device."))
      << onair.err.toStdString();
  EXPECT_TRUE(
      onair.err.contains("Connection closed by the device: sending the preset failed; read "
                         "back on a new connection, the preset write arrived"))
      << onair.err.toStdString();
  EXPECT_TRUE(Ok({"--tcp", dev, "preset", "list"}).out.contains("18 * LINK DROP"));

  // The device goes away while the meters run.
  int64_t goneAt = -1;
  cli->OnOut = [&](const QString&) {
    if (goneAt >= 0) return;
    bench.Device.Faults.HangUpAtFrame = 1;
    goneAt = rt.TickCount();
  };
  const TCliRun meters = Run({"--tcp", dev, "meters"});
  ASSERT_GE(goneAt, 0) << "a first meter line";
  EXPECT_LT(rt.TickCount() - goneAt, 5000) << "the loss is noticed within 5 s";
  EXPECT_EQ(meters.rc, 1);
  EXPECT_TRUE(meters.err.contains("Connection closed by the device: no more meter readings"))
      << meters.err.toStdString();
}

// The passcode can come from places other local users cannot see (the
// environment, a file); wherever it comes from it is never printed.
TEST_F(Cli, PasscodeFromEnvironmentOrFile_LogsInAndIsNeverPrinted) {
  bench.Device.Passcode = 4817;
  const QString good = TempPath("code"), bad = TempPath("bad"), nothing = TempPath("none");
  ASSERT_TRUE(WriteWholeFile(good, "4817\n"));
  ASSERT_TRUE(WriteWholeFile(bad, "48x7\n"));
  const QByteArray saved = qgetenv("LUMOTUNE_PASSCODE");
  const bool wasSet = qEnvironmentVariableIsSet("LUMOTUNE_PASSCODE");
  struct {
    const char* name;
    QStringList args;
    QString envCode;  // null: not set
    int rc;
  } const cases[] = {
      {"environment", {}, "4817", 0},
      {"file", {"--passcode-file", good}, QString(), 0},
      {"file wins over the environment", {"--passcode-file", good}, "1111", 0},
      {"command line still works", {"--passcode", "4817"}, QString(), 0},
      {"wrong code in the environment", {}, "4818", 1},
      {"environment not a code", {}, "48a7", 2},
      {"file not a code", {"--passcode-file", bad}, QString(), 2},
      {"no such file", {"--passcode-file", nothing}, QString(), 2},
      {"both options", {"--passcode", "4817", "--passcode-file", good}, QString(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.envCode.isNull())
      qunsetenv("LUMOTUNE_PASSCODE");
    else
      qputenv("LUMOTUNE_PASSCODE", c.envCode.toLatin1());
    const TCliRun r = Run(QStringList{"--tcp", dev} + c.args + QStringList{"info", "--json"});
    EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
    for (const char* code : {"4817", "4818", "48a7", "48x7"}) {
      EXPECT_FALSE(r.out.contains(code)) << r.out.toStdString();
      EXPECT_FALSE(r.err.contains(code)) << r.err.toStdString();
    }
  }
  if (wasSet)
    qputenv("LUMOTUNE_PASSCODE", saved);
  else
    qunsetenv("LUMOTUNE_PASSCODE");
  const TCliRun help = Run({"--help"});
  EXPECT_TRUE(help.out.contains("LUMOTUNE_PASSCODE")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("--passcode-file FILE")) << help.out.toStdString();
}

// The update reads back what it wrote unless told not to.
TEST_F(Cli, FirmwareUpdate_VerifiesUnlessToldNotTo) {
  const QString hex = TempPath("fw.hex");
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0x100, Pattern(300, 4)) + HexEof()));
  for (const auto& [flags, verified] :
       std::initializer_list<std::pair<QStringList, bool>>{{{}, true}, {{"--no-verify"}, false}}) {
    const TCliRun r = Run(QStringList{"--tcp", dev, "firmware", "update", hex} + flags);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.contains("Verifying started"), verified) << r.err.toStdString();
  }
  EXPECT_EQ(Run({"--tcp", dev, "firmware", "update", hex, "--verify", "--no-verify"}).rc, 2);
  // The blocks carry no checksum: the help says what skipping the read-back costs.
  EXPECT_TRUE(Run({"firmware", "--help"}).out.contains("goes unnoticed"));
}

// A device that never answers over UDP is named within the retry chain's
// bound; a firmware update is refused over UDP with the window's message.
TEST_F(Cli, SilentUdpDevice_Exit1NamingWhatFailedAndNoUpdateOverUdp) {
  bench.Device.Faults.Silent = true;
  TCliRun r = Run({"--udp", dev, "info"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains("no answer to the identity request from UDP " + dev))
      << r.err.toStdString();
  EXPECT_LT(r.ms, 13000) << "five tries of 2000 ms and the 500 ms pause";
  EXPECT_GE(r.ms, 10000) << "and not fewer";

  const QString hex = TempPath("x.hex");
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0, QByteArray(16, 'A')) + HexEof()));
  bench.Device.ClearRecord();
  r = Run({"--udp", dev, "firmware", "update", hex});
  EXPECT_EQ(r.rc, 2);
  EXPECT_TRUE(r.err.contains(
      "Firmware update not allowed through UDP. / Please use serial COM port or TCP"))
      << r.err.toStdString();
  EXPECT_TRUE(bench.Device.Received.isEmpty()) << "nothing was sent";
}

}  // namespace
