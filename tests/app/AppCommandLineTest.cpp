// Guards "lumotune --version" and "--help" as packaging scripts and users over SSH
// call them: answered on stdout with exit 0 where no display exists, the same
// version as lumotune-cli, and Qt's own options still reaching the window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>

#include "AppCommandLine.h"

namespace {
QString Version() {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(LUMOTUNE_VERSION_MAJOR)
      .arg(LUMOTUNE_VERSION_MINOR)
      .arg(LUMOTUNE_VERSION_PATCH)
      .arg(LUMOTUNE_VERSION_TWEAK);
}
}  // namespace

TEST(AppCommandLine, VersionAndHelpWithoutDisplay_AnsweredOnStdoutExit0) {
  // No display of any kind and no platform chosen: a window could not open.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(var);
  const struct {
    const char* exe;
    QStringList args;
    QString expected;  // the whole output, or its start when it ends in "..."
  } kCases[] = {
      {LUMO_APP_EXE, {"--version"}, "lumotune " + Version() + "\n"},
      {LUMO_APP_EXE, {"-platform", "xcb", "--version"}, "lumotune " + Version() + "\n"},
      {LUMO_APP_EXE, {"--help"}, "Usage: lumotune [--help] [--version]\n..."},
      {LUMO_APP_EXE, {"-h"}, "Usage: lumotune [--help] [--version]\n..."},
      {LUMO_CLI_EXE, {"--version"}, "lumotune-cli " + Version() + "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE((QString(c.exe).section('/', -1) + ' ' + c.args.join(' ')).toStdString());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(c.exe, c.args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (c.expected.endsWith("..."))
      EXPECT_TRUE(out.startsWith(c.expected.chopped(3))) << out.toStdString();
    else
      EXPECT_EQ(out, c.expected);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
  }
}

TEST(AppCommandLine, OtherArguments_LeftForTheWindow) {
  const struct {
    std::vector<const char*> argv;
  } kCases[] = {{{"lumotune"}},
                {{"lumotune", "-platform", "offscreen"}},
                {{"lumotune", "--reverse", "-style=fusion"}},
                {{"lumotune", "--versions", "-help"}}};
  for (const auto& c : kCases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(AnswerInfoOptions(int(c.argv.size()), c.argv.data(), out).has_value())
        << c.argv.back();
    EXPECT_EQ(std::ftell(out), 0) << "nothing printed";
    std::fclose(out);
  }
}
