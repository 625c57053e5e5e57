// Guards "lumotune-cli --version" as packaging scripts and users call it: one line with the name
// and version on stdout, exit 0, no device needed and nothing else run.
#include <gtest/gtest.h>

#include <QProcess>

TEST(CliVersion, VersionAloneOrWithACommand_PrintsNameAndVersionExit0) {
  const QString expected = QStringLiteral("lumotune-cli %1.%2.%3.%4\n")
                               .arg(LUMOTUNE_VERSION_MAJOR)
                               .arg(LUMOTUNE_VERSION_MINOR)
                               .arg(LUMOTUNE_VERSION_PATCH)
                               .arg(LUMOTUNE_VERSION_TWEAK);
  // With a command and an unreachable device: the version only, the device never tried.
  for (const QStringList& args :
       {QStringList{"--version"}, QStringList{"--tcp", "127.0.0.1:1", "info", "--version"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess p;
    p.start(LUMO_CLI_EXE, args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), expected);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
  }
}
