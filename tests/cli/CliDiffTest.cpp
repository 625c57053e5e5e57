// Guards the nightly drift check: a changed setting that goes unreported, an
// unchanged site reported as drifted (blank padding, scaling), or a failure
// that reads as "equal". In-process on the simulated device.

#include <QRegularExpression>
#include <optional>

#include "TCliHarness.h"
#include "TSimFactory.h"
#include "TestSupport.h"

namespace {
class CliDiff : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    LoadFactoryData(bench.Device);
    harness.emplace(bench, TempPath("init.ini"));
  }
  TCliRun Cli(const QStringList& args, bool reachable = true) {
    harness->Unreachable = !reachable;
    return harness->Run(args);
  }
  // Replaces the value of key (first match) in an INI file.
  void Edit(const QString& path, const QString& key, const QString& value) {
    QString text = QString::fromLatin1(ReadWholeFile(path));
    const QRegularExpression line(QStringLiteral("(?m)^%1=[^\\r\\n]*").arg(key));
    ASSERT_TRUE(line.match(text).hasMatch()) << qPrintable(key);
    text.replace(line, key + "=" + value);
    WriteWholeFile(path, text.toLatin1());
  }

  TSimBench bench;
  std::optional<TCliHarness> harness;
  const QString tcp = kSimAddress;
};
}  // namespace

TEST_F(CliDiff, SameThenOneChangedPsAndParameter_ExitCodesAndFieldsNamed) {
  const QString rds = TempPath("site.rds"), sys = TempPath("site.varkosys");
  ASSERT_EQ(Cli({"--tcp", tcp, "rds", "read", rds}).rc, 0);
  ASSERT_EQ(Cli({"--tcp", tcp, "setup", "read", sys}).rc, 0);

  // What was just read is equal, although the device pads its texts.
  TCliRun same = Cli({"--tcp", tcp, "rds", "diff", rds});
  EXPECT_EQ(same.rc, 0) << qPrintable(same.out + same.err);
  EXPECT_TRUE(same.out.isEmpty());
  same = Cli({"--tcp", tcp, "setup", "diff", sys});
  EXPECT_EQ(same.rc, 0) << qPrintable(same.out + same.err);

  Edit(rds, "PSN_String2", "CHANGED");
  Edit(sys, "Pilot_Amplitude", "71");
  const TCliRun ps = Cli({"--tcp", tcp, "rds", "diff", rds});
  EXPECT_EQ(ps.rc, 1) << qPrintable(ps.err);
  EXPECT_TRUE(
      ps.out.contains(QRegularExpression("^PSN_String2 +file \"CHANGED\" +device \"[^\"]+\"\\n$")))
      << qPrintable(ps.out);
  const TCliRun param = Cli({"--tcp", tcp, "setup", "diff", sys});
  EXPECT_EQ(param.rc, 1) << qPrintable(param.err);
  EXPECT_TRUE(
      param.out.contains(QRegularExpression("^Pilot_Amplitude +file \"71\" +device \"\\d+\"\\n$")))
      << qPrintable(param.out);
  EXPECT_TRUE(param.err.contains("1 field(s) differ"));

  // Bad input is 2, a device that cannot be read is 3: neither reads as a result.
  WriteWholeFile(TempPath("empty.varkosys"), QByteArray());
  const struct {
    QStringList args;
    bool reachable;
    int rc;
  } kFailures[] = {
      {{"--tcp", tcp, "rds", "diff", TempPath("missing.rds")}, true, 2},
      {{"--tcp", tcp, "setup", "diff", TempPath("empty.varkosys")}, true, 2},
      {{"--tcp", tcp, "setup", "diff"}, true, 2},
      {{"--tcp", tcp, "setup", "diff", sys}, false, 3},
  };
  for (const auto& k : kFailures) {
    const TCliRun r = Cli(k.args, k.reachable);
    EXPECT_EQ(r.rc, k.rc) << qPrintable(k.args.join(' ') + "\n" + r.err);
    EXPECT_FALSE(r.err.isEmpty());
  }
}

// A file that is not what the command compares is bad input (2), whether a
// device is there or not: it must never read as "differs" or "not read".
TEST_F(CliDiff, RandomOrForeignFile_Exit2BeforeAnyDevice) {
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
    for (const bool reachable : {true, false}) {
      bench.Device.ClearRecord();
      const TCliRun r = Cli({"--tcp", tcp, k.command, "diff", k.file}, reachable);
      EXPECT_EQ(r.rc, 2) << k.command << " " << reachable << " " << qPrintable(r.err);
      EXPECT_TRUE(r.err.contains(k.why)) << qPrintable(r.err);
      EXPECT_TRUE(r.out.isEmpty());
      EXPECT_TRUE(bench.Device.Received.isEmpty()) << "nothing reached the device";
    }
  }
}
