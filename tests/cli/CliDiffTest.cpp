// Guards the nightly drift check: a changed setting that goes unreported, an
// unchanged site reported as drifted (blank padding, scaling), or a failure
// that reads as "equal".

#include <QProcess>
#include <QRegularExpression>

#include "TSimProcess.h"
#include "TestSupport.h"

namespace {
struct TRun {
  int rc = -1;
  QString out, err;
};

class CliDiff : public TLumoTest {
 protected:
  TRun Cli(const QStringList& args) {
    QProcess p;
    p.start(LUMO_CLI_EXE, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
  }
  // Replaces the value of key (first match) in an INI file.
  void Edit(const QString& path, const QString& key, const QString& value) {
    QString text = QString::fromLatin1(ReadWholeFile(path));
    const QRegularExpression line(QStringLiteral("(?m)^%1=[^\\r\\n]*").arg(key));
    ASSERT_TRUE(line.match(text).hasMatch()) << qPrintable(key);
    text.replace(line, key + "=" + value);
    WriteWholeFile(path, text.toLatin1());
  }
};
}  // namespace

TEST_F(CliDiff, SameThenOneChangedPsAndParameter_ExitCodesAndFieldsNamed) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.TcpPort());
  const QString rds = TempPath("site.rds"), sys = TempPath("site.varkosys");
  ASSERT_EQ(Cli({"--tcp", tcp, "rds", "read", rds}).rc, 0);
  ASSERT_EQ(Cli({"--tcp", tcp, "setup", "read", sys}).rc, 0);

  // What was just read is equal, although the device pads its texts.
  TRun same = Cli({"--tcp", tcp, "rds", "diff", rds});
  EXPECT_EQ(same.rc, 0) << qPrintable(same.out + same.err);
  EXPECT_TRUE(same.out.isEmpty());
  same = Cli({"--tcp", tcp, "setup", "diff", sys});
  EXPECT_EQ(same.rc, 0) << qPrintable(same.out + same.err);

  Edit(rds, "PSN_String2", "CHANGED");
  Edit(sys, "Pilot_Amplitude", "71");
  const TRun ps = Cli({"--tcp", tcp, "rds", "diff", rds});
  EXPECT_EQ(ps.rc, 1) << qPrintable(ps.err);
  EXPECT_TRUE(
      ps.out.contains(QRegularExpression("^PSN_String2 +file \"CHANGED\" +device \"[^\"]+\"\\n$")))
      << qPrintable(ps.out);
  const TRun param = Cli({"--tcp", tcp, "setup", "diff", sys});
  EXPECT_EQ(param.rc, 1) << qPrintable(param.err);
  EXPECT_TRUE(
      param.out.contains(QRegularExpression("^Pilot_Amplitude +file \"71\" +device \"\\d+\"\\n$")))
      << qPrintable(param.out);
  EXPECT_TRUE(param.err.contains("1 field(s) differ"));

  // Bad input is 2, a device that cannot be read is 3: neither reads as a result.
  WriteWholeFile(TempPath("empty.varkosys"), QByteArray());
  const struct {
    QStringList args;
    int rc;
  } kFailures[] = {
      {{"--tcp", tcp, "rds", "diff", TempPath("missing.rds")}, 2},
      {{"--tcp", tcp, "setup", "diff", TempPath("empty.varkosys")}, 2},
      {{"--tcp", tcp, "setup", "diff"}, 2},
      {{"--tcp", "127.0.0.1:1", "setup", "diff", sys}, 3},
  };
  for (const auto& k : kFailures) {
    const TRun r = Cli(k.args);
    EXPECT_EQ(r.rc, k.rc) << qPrintable(k.args.join(' ') + "\n" + r.err);
    EXPECT_FALSE(r.err.isEmpty());
  }
}

// A file that is not what the command compares is bad input (2), whether a
// device is there or not: it must never read as "differs" or "not read".
TEST_F(CliDiff, RandomOrForeignFile_Exit2BeforeAnyDevice) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  const QString tcp = QStringLiteral("127.0.0.1:%1").arg(sim.TcpPort());
  QByteArray noise;
  uint32_t x = 0x2545F491;
  for (int i = 0; i < 4096; ++i) noise.append(char((x = x * 1664525 + 1013904223) >> 24));
  const QString random = TempPath("random.bin"), sys = TempPath("site.varkosys");
  WriteWholeFile(random, noise);
  ASSERT_EQ(Cli({"--tcp", tcp, "setup", "read", sys}).rc, 0);
  const struct {
    const char* command;
    QString file;
    const char* why;
  } kCases[] = {
      {"rds", random, "is not a text file"},
      {"setup", random, "is not a text file"},
      {"rds", sys, "is not an RDS file"},
  };
  for (const auto& k : kCases) {
    for (const QString& device : {tcp, QStringLiteral("127.0.0.1:1")}) {
      const TRun r = Cli({"--tcp", device, k.command, "diff", k.file});
      EXPECT_EQ(r.rc, 2) << k.command << " " << qPrintable(device + " " + r.err);
      EXPECT_TRUE(r.err.contains(k.why)) << qPrintable(r.err);
      EXPECT_TRUE(r.out.isEmpty());
    }
  }
}
