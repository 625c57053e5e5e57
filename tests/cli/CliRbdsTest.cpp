// Guards "lumotune-cli rds pi" as scripts meet it: the printed PI or call letters, exit 1 with
// the reason for what has no counterpart and 2 for bad usage, without any device.
#include <gtest/gtest.h>

#include <QProcess>

namespace {
struct TRun {
  int rc = -1;
  QString out, err;
};

TRun Cli(const QStringList& args) {
  QProcess p;
  p.start(LUMO_CLI_EXE, args);
  EXPECT_TRUE(p.waitForFinished(10000));
  TRun r;
  r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(CliRbds, CallAndDecode_PrintTheCounterpart) {
  const std::pair<QStringList, const char*> cases[] = {
      {{"rds", "pi", "--call", "WXYZ"}, "93ED\n"},
      {{"rds", "pi", "--call=kaaa"}, "AFA1\n"},
      {{"rds", "pi", "--call", "WBZ"}, "996D\n"},
      {{"rds", "pi", "--decode", "54A8"}, "WAAA\n"},
      {{"rds", "pi", "--decode", "afa1"}, "KAAA\n"},
      {{"rds", "pi", "--decode", "0x93ED"}, "WXYZ\n"},
      // Connection options play no part: nothing is opened.
      {{"--tcp", "192.0.2.1:1", "rds", "pi", "--decode", "21DB"}, "KGTV\n"},
  };
  for (const auto& [args, out] : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TRun r = Cli(args);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
  }
}

// A well-formed call or PI without a counterpart is an answer (1); what is
// not a call or a PI at all, or a wrong command line, is bad usage (2).
TEST(CliRbds, NoCounterpartExitsOneBadUsageTwo_WithTheReason) {
  const std::tuple<QStringList, int, const char*> cases[] = {
      {{"rds", "pi", "--call", "CFRB"}, 1, "call letters begin with K or W"},
      {{"rds", "pi", "--call", "KAB"}, 1, "KAB is not one of the three-letter calls"},
      {{"rds", "pi", "--decode", "B201"},
       1,
       "not a call-letter PI: a nationally or regionally linked network code"},
      {{"rds", "pi", "--decode", "B001"}, 1, "not a call-letter PI"},
      {{"rds", "pi", "--decode", "1023"}, 1, "not a call-letter PI: KABJ is sent as A123"},
      {{"rds", "pi", "--call", "WXYZA"}, 2, "call letters are three or four letters long"},
      {{"rds", "pi", "--call", "K201AA"}, 2, "call letters are the letters A to Z only"},
      {{"rds", "pi", "--decode", "54G8"}, 2, "the PI must be 1 to 4 hexadecimal digits"},
      {{"rds", "pi", "--decode", "154A8"}, 2, "the PI must be 1 to 4 hexadecimal digits"},
      {{"rds", "pi", "--decode", ""}, 2, "the PI must be 1 to 4 hexadecimal digits"},
      {{"rds", "pi"}, 2, "give one of --call and --decode"},
      {{"rds", "pi", "--call", "WXYZ", "--decode", "54A8"}, 2, "give one of --call and --decode"},
      {{"rds", "pi", "--call", "WXYZ", "--json"}, 2, "--json does not apply"},
      {{"rds", "pi", "extra", "--call", "WXYZ"}, 2, "too many arguments"},
      {{"--tcp", "127.0.0.1", "info", "--call", "WXYZ"}, 2, "--call and --decode belong to rds pi"},
  };
  for (const auto& [args, rc, why] : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TRun r = Cli(args);
    EXPECT_EQ(r.rc, rc);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.contains(QLatin1String(why))) << r.err.toStdString();
  }
}

TEST(CliRbds, Help_ShowsTheCommand) {
  const TRun main = Cli({"--help"});
  EXPECT_TRUE(main.out.contains("rds pi --call CALL | --decode PI"));
  const TRun rds = Cli({"rds", "pi", "--help"});
  EXPECT_EQ(rds.rc, 0);
  EXPECT_TRUE(rds.out.contains("Usage: lumotune-cli rds pi --call CALL"));
}
}  // namespace
