// Guards the air against files that are not what a command expects: random bytes, an empty or
// UTF-16 file, a file cut short. Each is refused with exit 2 before any connection is made, so
// nothing reaches the device; a setup file cut at a line end leaves the keys it lacks as the
// device held them. In-process on the simulated device.

#include <QDir>
#include <optional>

#include "ProcIni.h"
#include "TCliHarness.h"
#include "TIniDocument.h"
#include "TSimFactory.h"
#include "TestSupport.h"

namespace {
// No device answers here: a command that tried to connect would end with 1.
const QString kNobody = QStringLiteral("127.0.0.1:1");

class CliFileCheck : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    bench.Device.ModelFlags = TSimDevice::mfRds;
    LoadFactoryData(bench.Device);
    harness.emplace(bench, TempPath("init.ini"));
  }
  // In-process; a command given kNobody finds no device there.
  TCliRun Cli(const QStringList& args) {
    harness->Unreachable = args.contains(kNobody);
    return harness->Run(args);
  }
  static QByteArray PresetText(bool pack) {
    TProcPreset p;
    p.Bytes[0] = 1;
    for (int i = 3; i < 19; ++i) p.Bytes[i] = 'A';
    TIniDocument ini;
    if (pack)
      for (int k = 0; k < kPackSize; ++k) WritePresetIni(p, ini, true, k);
    else
      WritePresetIni(p, ini);
    return ini.ToBytes();
  }
  TSimBench bench;
  std::optional<TCliHarness> harness;

  // A backup folder whose every file is good.
  QString Backup(const QString& name) {
    const QString dir = TempPath(name);
    QDir().mkpath(dir);
    WriteWholeFile(dir + "/device.rds", ReadWholeFile(TestDataPath("rds/sample.rds")));
    WriteWholeFile(dir + "/system.varkosys",
                   ReadWholeFile(TestDataPath("processor/setup_plain.varkosys")));
    WriteWholeFile(dir + "/user-presets.varkopack", PresetText(true));
    WriteWholeFile(dir + "/onair.varko", PresetText(false));
    return dir;
  }
};
}  // namespace

TEST_F(CliFileCheck, FileNotOfItsKind_Exit2NamingItBeforeAnyConnection) {
  struct TTarget {
    QStringList command;  // FILE stands for the file
    QString file;         // in a backup folder: the file replaced
    QByteArray good;      // what the file would be; foreign files are made of it
  };
  const QByteArray rds = ReadWholeFile(TestDataPath("rds/sample.rds"));
  const QByteArray sys = ReadWholeFile(TestDataPath("processor/setup_plain.varkosys"));
  const QList<TTarget> targets = {
      {{"rds", "write", "FILE"}, "", rds},
      {{"setup", "write", "FILE", "--yes"}, "", sys},
      {{"preset", "onair", "FILE"}, "", PresetText(false)},
      {{"restore", "DIR", "--yes"}, "device.rds", rds},
      {{"restore", "DIR", "--yes"}, "system.varkosys", sys},
      {{"restore", "DIR", "--yes"}, "user-presets.varkopack", PresetText(true)},
      {{"restore", "DIR", "--yes"}, "onair.varko", PresetText(false)},
  };
  int n = 0;
  for (const TTarget& t : targets) {
    QList<TForeignFile> files = ForeignFiles(t.good);
    if (t.good.startsWith("[ProcInfo")) files.append({"half of it", FirstHalf(t.good)});
    for (const TForeignFile& f : files) {
      const QString dir = Backup(QStringLiteral("b%1").arg(n++));
      const QString path = t.file.isEmpty() ? dir + "/given" : dir + "/" + t.file;
      WriteWholeFile(path, f.bytes);
      QStringList args{"--tcp", kNobody};
      for (const QString& a : t.command) args << (a == "FILE" ? path : a == "DIR" ? dir : a);
      SCOPED_TRACE((args.join(' ') + " with " + f.what).toStdString());
      const TCliRun r = Cli(args);
      EXPECT_EQ(r.rc, 2) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
      EXPECT_TRUE(r.err.contains("nothing was sent")) << r.err.toStdString();
      EXPECT_FALSE(r.err.contains("127.0.0.1")) << "no connection tried";
      EXPECT_TRUE(bench.Device.Received.isEmpty());
    }
  }
  // The same backup with good files gets as far as the device.
  const TCliRun r = Cli({"--tcp", kNobody, "restore", Backup("good"), "--yes"});
  EXPECT_EQ(r.rc, 1) << r.err.toStdString();
}

// A setup file cut inside its last line is refused; one cut at a line end
// goes over the device's setup, the keys it lacks keeping their values.
TEST_F(CliFileCheck, SetupFileCutShort_RefusedOrLackingKeysKeepTheDevicesValues) {
  const QString tcp = kSimAddress;
  const QString before = TempPath("before.varkosys"), cut = TempPath("cut.varkosys"),
                after = TempPath("after.varkosys");
  ASSERT_EQ(Cli({"--tcp", tcp, "setup", "read", before}).rc, 0);
  const QByteArray text = ReadWholeFile(before);
  const int gateway = text.indexOf("NetworkParams_Gateway_0=");
  ASSERT_GT(gateway, 0);

  // Cut inside the gateway's line: the value may be cut; nothing is sent.
  WriteWholeFile(cut, text.left(gateway + 25));
  TCliRun r = Cli({"--tcp", tcp, "setup", "write", cut, "--yes"});
  EXPECT_EQ(r.rc, 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("is cut short")) << r.err.toStdString();

  // Cut just before it, with one earlier value changed: that value arrives,
  // the gateway and everything after it stay as the device held them.
  QByteArray edited = text.left(gateway);
  const int level = edited.indexOf("AudioOutputLevel=");
  ASSERT_GT(level, 0);
  const int end = edited.indexOf("\r\n", level);
  const QByteArray old = edited.mid(level, end - level);
  const QByteArray changed = old.endsWith("=-50") ? "AudioOutputLevel=-40" : "AudioOutputLevel=-50";
  edited.replace(level, end - level, changed);
  WriteWholeFile(cut, edited);
  r = Cli({"--tcp", tcp, "setup", "write", cut, "--yes"});
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("the device keeps its values for them")) << r.err.toStdString();
  ASSERT_EQ(Cli({"--tcp", tcp, "setup", "read", after}).rc, 0);
  QByteArray want = text;
  want.replace(old, changed);
  EXPECT_EQ(ReadWholeFile(after), want);
}
