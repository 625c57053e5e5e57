// Guards lumotune-cli as scripts meet it: the real executable against lumotune-sim over TCP,
// its exit codes, its output formats, and that backups, RDS files and firmware arrive intact.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QUdpSocket>
#include <csignal>

#include "FirmwareTestUtil.h"
#include "ProcIni.h"
#include "TFrameDropProxy.h"
#include "TIniDocument.h"
#include "TQtRuntime.h"
#include "TSimDevice.h"
#include "TestSupport.h"

namespace {

struct TRun {
  int rc = -1;
  QString out, err;
  qint64 ms = 0;
};

class Cli : public TLumoTest {
 protected:
  void TearDown() override {
    for (auto& s : sims)
      if (s->state() != QProcess::NotRunning) s->kill(), s->waitForFinished(2000);
    TLumoTest::TearDown();
  }

  // Starts a simulator on a free TCP port; returns "127.0.0.1:port".
  QString StartSim(const QStringList& extra = {}) {
    auto p = std::make_unique<QProcess>();
    p->start(LUMO_SIM_EXE, QStringList{"--tcp", "0", "--latency", "0"} + extra);
    EXPECT_TRUE(p->waitForStarted(5000));
    QString port;
    while (port.isEmpty() && p->waitForReadyRead(5000))
      while (p->canReadLine()) {
        const QList<QByteArray> w = p->readLine().trimmed().split(' ');
        if (w.size() == 2 && w[0] == "TCP") port = QString::fromLatin1(w[1]);
      }
    EXPECT_FALSE(port.isEmpty()) << p->readAllStandardError().toStdString();
    sims.push_back(std::move(p));
    return "127.0.0.1:" + port;
  }
  // Stops the newest simulator so it saves its --state.
  void StopSim() {
    QProcess& p = *sims.back();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    EXPECT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
  }

  TRun Run(const QStringList& args, int timeoutMs = 30000,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(LUMO_CLI_EXE, args + QStringList{"--ini", NoIni()});
    // Events are handled meanwhile, for a proxy in this process.
    TQtRuntime qt;
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) qt.ProcessMessages(20);
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    if (p.state() != QProcess::NotRunning) p.kill(), p.waitForFinished(2000);
    TRun r;
    r.ms = t.elapsed();
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  // An empty settings file, so the stored passcode of the machine plays no part.
  QString NoIni() {
    const QString f = TempPath("init.ini");
    if (!QFile::exists(f)) QFile(f).open(QIODevice::WriteOnly);
    return f;
  }
  TRun Ok(const QStringList& args) {
    TRun r = Run(args);
    EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return r;
  }

  static TSimDevice LoadState(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    TSimDevice d;
    EXPECT_TRUE(d.LoadState(f.readAll()));
    return d;
  }
  // What a preset file keeps of a preset.
  static QByteArray PresetAsFile(const QByteArray& bytes) {
    TProcPreset p;
    std::copy_n(bytes.constData(), kPresetSize, reinterpret_cast<char*>(p.Bytes));
    TIniDocument ini;
    WritePresetIni(p, ini);
    return ini.ToBytes();
  }

  std::vector<std::unique_ptr<QProcess>> sims;
};

TEST_F(Cli, InfoJson_ParsesWithIdentityAndSupport) {
  const QString dev = StartSim({"--flags", "0x41"});
  const TRun r = Ok({"--tcp", dev, "info", "--json"});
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
  const QString dev = StartSim({"--firmware", "3.3.0.0"});
  const TRun r = Ok({"--tcp", dev, "info", "--json"});
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_FALSE(o["supported"].toBool());
  EXPECT_EQ(o["reason"].toString(), "Firmware version not compatible.");
  // Commands that change the device refuse it.
  EXPECT_EQ(Run({"--tcp", dev, "station-id", "X"}).rc, 1);
}

TEST_F(Cli, RdsWriteThenRead_RoundTripsEveryKey) {
  const QString dev = StartSim();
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
  const QString stateA = TempPath("a.state"), stateB = TempPath("b.state");
  const QString dir = TempPath("backup");
  const QString devA = StartSim({"--state", stateA});
  // Make the original differ from a fresh device: RDS, a stored user preset,
  // another preset on air, and the station ID.
  const QString rds = TempPath("x.rds"), preset = TempPath("x.varko");
  Ok({"--tcp", devA, "rds", "read", rds});
  TIniDocument r(rds);
  r.WriteString("RDSSettings", "PSN_String0", "BACKUP");
  r.WriteString("RDSSettings", "PI", "1234");
  ASSERT_TRUE(r.Save(rds));
  Ok({"--tcp", devA, "rds", "write", rds, "--yes"});
  Ok({"--tcp", devA, "preset", "read", "4", preset});
  TIniDocument p(preset);
  p.WriteString("ProcParams", "Name", "MY STORED");
  p.WriteInteger("ProcParams", "Input_drive", -35);
  ASSERT_TRUE(p.Save(preset));
  Ok({"--tcp", devA, "preset", "onair", preset});
  Ok({"--tcp", devA, "preset", "store", "2"});
  Ok({"--tcp", devA, "preset", "activate", "7"});
  Ok({"--tcp", devA, "station-id", "SITE 42"});
  Ok({"--tcp", devA, "backup", dir});
  StopSim();

  const QString devB = StartSim({"--state", stateB});
  Ok({"--tcp", devB, "restore", dir, "--yes"});
  StopSim();

  const TSimDevice A = LoadState(stateA), B = LoadState(stateB);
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
  const QString dev = StartSim();
  const QString preset = TempPath("x.varko");
  Ok({"--tcp", dev, "preset", "read", "4", preset});
  TIniDocument p(preset);
  p.WriteString("ProcParams", "Name", "TO STORE");
  ASSERT_TRUE(p.Save(preset));
  Ok({"--tcp", dev, "preset", "onair", preset});
  const QString before = Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13);
  ASSERT_FALSE(before.contains("TO STORE"));
  const QString held = before.mid(5).trimmed();  // "13   NAME"

  const quint16 port = dev.section(':', 1).toUShort();
  {
    TFrameDropProxy lose(port, "02098", 2);
    const TRun r = Run({"--tcp", lose.Address(), "preset", "store", "3"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("USER 4 was not stored: the device still holds \"%1\" there").arg(held)))
        << r.err.toStdString();
    EXPECT_EQ(lose.Dropped(), 2);
    EXPECT_EQ(Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13), before);
  }
  {
    TFrameDropProxy lose(port, "02098", 1);
    const TRun r = Run({"--tcp", lose.Address(), "preset", "store", "3"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(lose.Dropped(), 1);
    EXPECT_TRUE(
        Ok({"--tcp", dev, "preset", "list"}).out.split('\n').value(13).contains("TO STORE"));
  }
}

// A restore that stops part-way says what it wrote and what it did not.
TEST_F(Cli, RestoreSetupWriteFails_ListsWhatWasWrittenAndExits1) {
  const QString stateA = TempPath("a.state"), stateB = TempPath("b.state");
  const QString dir = TempPath("backup"), rds = TempPath("x.rds"), sys = TempPath("x.varkosys");
  const QString devA = StartSim({"--state", stateA});
  Ok({"--tcp", devA, "rds", "read", rds});
  TIniDocument r(rds);
  r.WriteString("RDSSettings", "PSN_String0", "RESTORED");
  ASSERT_TRUE(r.Save(rds));
  Ok({"--tcp", devA, "rds", "write", rds, "--yes"});
  Ok({"--tcp", devA, "setup", "read", sys});
  TIniDocument s(sys);
  s.WriteInteger("ProcSetup", "Dep_Preset_Anlg", 5);
  ASSERT_TRUE(s.Save(sys));
  Ok({"--tcp", devA, "setup", "write", sys});
  Ok({"--tcp", devA, "backup", dir});
  StopSim();

  const QString devB = StartSim({"--state", stateB});
  {
    // Every attempt of the whole-setup write is lost.
    TFrameDropProxy lose(devB.section(':', 1).toUShort(), "020A0000", 1000);
    const TRun run = Run({"--tcp", lose.Address(), "restore", dir, "--yes"}, 120000);
    EXPECT_EQ(run.rc, 1);
    EXPECT_TRUE(run.err.contains(
        "restore failed: RDS data: written; user presets: written; setup: not written (writing "
        "the setup failed); preset on air: not selected"))
        << run.err.toStdString();
    EXPECT_GT(lose.Dropped(), 0);
  }
  StopSim();
  const TSimDevice A = LoadState(stateA), B = LoadState(stateB);
  EXPECT_EQ(A.Ps[0], B.Ps[0]) << "the RDS data did arrive";
  EXPECT_EQ(PresetAsFile(A.Presets[11]), PresetAsFile(B.Presets[11])) << "so did the presets";
  EXPECT_NE(A.Setup, B.Setup) << "the setup did not";
}

// Intel HEX text for data at address (16 bytes per record).
QByteArray HexFile(uint16_t address, const QByteArray& data) {
  QByteArray out;
  for (int o = 0; o < data.size(); o += 16) {
    const QByteArray chunk = data.mid(o, 16);
    const int a = address + o;
    QByteArray rec;
    rec.append(char(chunk.size()))
        .append(char(a >> 8))
        .append(char(a & 0xFF))
        .append('\0')
        .append(chunk);
    uint8_t sum = 0;
    for (char c : rec) sum += uint8_t(c);
    rec.append(char(uint8_t(-sum)));
    out += ":" + rec.toHex().toUpper() + "\r\n";
  }
  return out + ":00000001FF\r\n";
}

TEST_F(Cli, FirmwareUpdate_FlashEqualsImage) {
  const QString state = TempPath("fw.state"), hex = TempPath("fw.hex");
  QByteArray image;
  for (int i = 0; i < 600; ++i) image.append(char((i * 7 + 3) & 0xFF));
  QFile f(hex);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(HexFile(0x0100, image));
  f.close();
  const QString dev = StartSim({"--state", state});
  const TRun r = Ok({"--tcp", dev, "firmware", "update", hex, "--verify"});
  EXPECT_TRUE(r.err.contains("Executing firmware")) << r.err.toStdString();
  Ok({"--tcp", dev, "firmware", "verify", hex});
  StopSim();
  const TSimDevice d = LoadState(state);
  EXPECT_EQ(d.FlashImage.mid(0x0100, image.size()), image);
}

// The update never reports success it did not achieve, and recovers where it can,
// against the simulator's fault switches.
TEST_F(Cli, FirmwareUpdateUnderFaults_FailsLoudlyOrRecovers) {
  const QByteArray low = Pattern(600, 1), high = Pattern(1000, 2);
  struct {
    const char* name;
    QStringList simArgs;
    QByteArray hex;
    int rc;
    QStringList logLines;  // each must appear in the log on stderr
  } const cases[] = {
      {"device hangs after the erase",
       {"--freeze-after-erase"},
       HexImage(0x100, low) + HexEof(),
       1,
       {"Chip erased", "Error setting address at 256", "Aborted"}},
      {"data beyond the flash",
       {},
       HexImage(0x100, low) + HexImage(0x20000, high) + HexEof(),
       1,
       {"Address 131072 does not fit in the flash of 131072 bytes",
        "Loaded file exceeds target size"}},
      {"missed block above 64 KiB",
       {"--miss-block", "2"},
       HexImage(0x12000, high) + HexEof(),
       0,
       {"Timeout... retry 1 of 10", "Start address-24b set at 73984", "Verifying started",
        "Executing firmware"}},
      {"overlapping records",
       {},
       HexImage(0x100, low) + HexImage(0x180, Pattern(16)) + HexEof(),
       2,
       {"Records overlap at address 384", "Cannot load file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString state = TempPath("fw.state"), hex = TempPath("fw.hex");
    QFile::remove(state);
    ASSERT_TRUE(WriteWholeFile(hex, c.hex));
    const QString dev = StartSim(c.simArgs + QStringList{"--state", state});
    const TRun r = Run({"--tcp", dev, "firmware", "update", hex, "--verify"});
    EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
    for (const QString& l : c.logLines)
      EXPECT_TRUE(r.err.contains(": " + l + "\n")) << l.toStdString() << "\n"
                                                   << r.err.toStdString();
    StopSim();
    if (c.rc == 0) EXPECT_EQ(LoadState(state).FlashImage.mid(0x12000, high.size()), high);
  }
}

// A package whose entry for the second processor does not fit its flash is
// refused after asking that processor, before any processor is erased.
TEST_F(Cli, FirmwarePackage_EntryBeyondTheOtherFlash_NothingErased) {
  QList<TPkgEntry> e(2);
  e[0].Data = HexImage(0x100, Pattern(600, 1)) + HexEof();
  e[1].Data = HexImage(0x1FF00, Pattern(512, 2)) + HexEof();
  e[1].Target = tgSubsys;
  const QString state = TempPath("fw.state"), pkg = TempPath("fw.pgm");
  ASSERT_TRUE(WriteWholeFile(pkg, MakePackage(e)));
  const QString dev = StartSim({"--state", state});
  const TRun r = Run({"--tcp", dev, "firmware", "update", pkg});
  EXPECT_EQ(r.rc, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(": Job 2: address 131072 does not fit in the flash of 131072 bytes\n"))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Erasing")) << r.err.toStdString();
  StopSim();
  EXPECT_EQ(LoadState(state).FlashImage, TSimDevice().FlashImage);
}

TEST_F(Cli, Meters_CountThreeGivesThreeJsonLines) {
  const QString dev = StartSim({"--flags", "0x01"});  // non-MPX, firmware 3.2: loudness too
  const TRun r = Ok({"--tcp", dev, "meters", "--count", "3", "--json"});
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
  const QString dev = StartSim({"--hang-up-after-block", "2"});
  const QString preset = TempPath("x.varko");
  TProcPreset p;
  std::copy_n(TSimDevice().Presets[5].constData(), kPresetSize, reinterpret_cast<char*>(p.Bytes));
  SetPresetName(p, "LINK DROP");
  TIniDocument ini;
  WritePresetIni(p, ini);
  ASSERT_TRUE(ini.Save(preset));
  // Block 1 selects the modified preset, block 2 is the preset itself: the
  // device stores it and hangs up instead of confirming.
  QProcess onair;
  onair.setReadChannel(QProcess::StandardError);
  onair.start(LUMO_CLI_EXE, {"--tcp", dev, "preset", "onair", preset, "--ini", NoIni()});
  QByteArray err;
  QElapsedTimer t;
  t.start();
  while (!err.contains("The connection was lost") && onair.waitForReadyRead(10000))
    err += onair.readAllStandardError();
  const qint64 namedAfter = t.elapsed();
  if (onair.state() != QProcess::NotRunning) ASSERT_TRUE(onair.waitForFinished(10000));
  err += onair.readAllStandardError();
  EXPECT_EQ(onair.exitCode(), 1);
  // Connecting and reading the presets take about a second and a half of it.
  EXPECT_LT(namedAfter, 5000) << "named at once, not after the retries";
  EXPECT_TRUE(err.contains(
      "The connection was lost while the device was confirming the preset write: it may have "
      "arrived. Before it, the selection of the modified preset had reached the device."))
      << err.toStdString();
  EXPECT_TRUE(
      err.contains("Connection closed by the device: sending the preset failed; read "
                   "back on a new connection, the preset write arrived"))
      << err.toStdString();
  EXPECT_TRUE(Ok({"--tcp", dev, "preset", "list"}).out.contains("18 * LINK DROP"));

  // The device's process dies while the meters run.
  QProcess meters;
  meters.start(LUMO_CLI_EXE, {"--tcp", dev, "meters", "--ini", NoIni()});
  ASSERT_TRUE(meters.waitForReadyRead(5000)) << "a first meter line";
  t.start();
  sims.back()->kill();
  ASSERT_TRUE(meters.waitForFinished(5000)) << "the loss is noticed within 5 s";
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_EQ(meters.exitCode(), 1);
  EXPECT_TRUE(meters.readAllStandardError().contains(
      "Connection closed by the device: no more meter readings"));
}

// The passcode can come from places other local users cannot see (the
// environment, a file); wherever it comes from it is never printed.
TEST_F(Cli, PasscodeFromEnvironmentOrFile_LogsInAndIsNeverPrinted) {
  const QString dev = StartSim({"--passcode", "4817"});
  const QString good = TempPath("code"), bad = TempPath("bad"), nothing = TempPath("none");
  ASSERT_TRUE(WriteWholeFile(good, "4817\n"));
  ASSERT_TRUE(WriteWholeFile(bad, "48x7\n"));
  auto env = [](const QString& code) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("LUMOTUNE_PASSCODE");
    if (!code.isNull()) e.insert("LUMOTUNE_PASSCODE", code);
    return e;
  };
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
    const TRun r = Run(QStringList{"--tcp", dev} + c.args + QStringList{"info", "--json"}, 30000,
                       env(c.envCode));
    EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
    for (const char* code : {"4817", "4818", "48a7", "48x7"}) {
      EXPECT_FALSE(r.out.contains(code)) << r.out.toStdString();
      EXPECT_FALSE(r.err.contains(code)) << r.err.toStdString();
    }
  }
  const TRun help = Run({"--help"});
  EXPECT_TRUE(help.out.contains("LUMOTUNE_PASSCODE")) << help.out.toStdString();
  EXPECT_TRUE(help.out.contains("--passcode-file FILE")) << help.out.toStdString();
}

// The update reads back what it wrote unless told not to.
TEST_F(Cli, FirmwareUpdate_VerifiesUnlessToldNotTo) {
  const QString hex = TempPath("fw.hex");
  ASSERT_TRUE(WriteWholeFile(hex, HexImage(0x100, Pattern(300, 4)) + HexEof()));
  const QString dev = StartSim();
  for (const auto& [flags, verified] :
       std::initializer_list<std::pair<QStringList, bool>>{{{}, true}, {{"--no-verify"}, false}}) {
    const TRun r = Run(QStringList{"--tcp", dev, "firmware", "update", hex} + flags);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.contains("Verifying started"), verified) << r.err.toStdString();
  }
  EXPECT_EQ(Run({"--tcp", dev, "firmware", "update", hex, "--verify", "--no-verify"}).rc, 2);
  // The blocks carry no checksum: the help says what skipping the read-back costs.
  EXPECT_TRUE(Run({"firmware", "--help"}).out.contains("goes unnoticed"));
}

TEST_F(Cli, BadUsage_Exit2WithOneLineReason) {
  const QList<QStringList> cases = {
      {},
      {"--tcp", "127.0.0.1:1", "bogus"},
      {"info"},  // no connection
      {"--tcp", "127.0.0.1", "--udp", "127.0.0.1", "info"},
      {"--tcp", "127.0.0.1:70000", "info"},
      {"--tcp", "127.0.0.1", "--passcode", "12345", "info"},
      {"--tcp", "127.0.0.1", "passcode", "change", "12a4"},
      {"--tcp", "127.0.0.1", "preset", "store", "8"},
      {"--tcp", "127.0.0.1", "meters", "--count", "0"},
      {"--tcp", "127.0.0.1", "info", "--frobnicate"},
      {"--tcp", "127.0.0.1", "rds", "write", "/nonexistent/x.rds"},
      {"--tcp", "127.0.0.1", "station-id", "SEVENTEEN CHARSXX"},
  };
  for (const QStringList& c : cases) {
    const TRun r = Run(c, 5000);
    EXPECT_EQ(r.rc, 2) << c.join(' ').toStdString();
    if (!c.isEmpty()) {
      EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.err.toStdString();
    }
    EXPECT_LT(r.ms, 2000) << "nothing is sent on bad usage";
  }
  EXPECT_EQ(Run({"--help"}).rc, 0);
  EXPECT_TRUE(Run({"rds", "--help"}).out.contains("rds write FILE.rds"));
}

TEST_F(Cli, UnreachableDevice_Exit1NamingWhatFailed) {
  QTcpServer probe;  // a port nobody listens on
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString closed = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  TRun r = Run({"--tcp", closed, "info"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains("cannot open TCP " + closed)) << r.err.toStdString();
  EXPECT_LT(r.ms, 7000) << "the open waits 5000 ms at most";

  // UDP binds the device's port locally too, so the silent peer is a port
  // nobody serves.
  QUdpSocket free;
  ASSERT_TRUE(free.bind(QHostAddress::LocalHost, 0));
  const QString udp = QStringLiteral("127.0.0.1:%1").arg(free.localPort());
  free.close();
  r = Run({"--udp", udp, "info"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains("no answer to the identity request from UDP " + udp))
      << r.err.toStdString();
  EXPECT_LT(r.ms, 13000) << "five tries of 2000 ms and the 500 ms pause";

  // The firmware update is refused over UDP with the window's message.
  const QString hex = TempPath("x.hex");
  QFile f(hex);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(HexFile(0, QByteArray(16, 'A')));
  f.close();
  r = Run({"--udp", udp, "firmware", "update", hex});
  EXPECT_EQ(r.rc, 2);
  EXPECT_TRUE(r.err.contains(
      "Firmware update not allowed through UDP. / Please use serial COM port or TCP"))
      << r.err.toStdString();
}

}  // namespace
