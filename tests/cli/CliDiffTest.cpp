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
