#pragma once
// Runs "promtool check metrics" on a scrape when promtool is installed.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// The promtool program, or empty when it is not installed.
inline QString PromtoolPath() {
  return QStandardPaths::findExecutable(
      QStringLiteral("promtool"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
}

// True when promtool accepts the text; its complaints go to *output.
inline bool PromtoolAccepts(const QString& promtool, const QByteArray& text, QString* output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
  if (!p.waitForStarted(5000)) return false;
  p.write(text);
  p.closeWriteChannel();
  p.waitForFinished(20000);
  *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
