#pragma once
// Runs the lumotune-sim executable for integration tests and benchmarks:
// starts it, reads the lines it announces ("PTY <path>", "TCP <port>",
// "UDP <port>"), and stops it with SIGTERM so it saves its --state file.

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

class TSimProcess {
 public:
  explicit TSimProcess(const QString& exe);
  ~TSimProcess();
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // Starts it and waits until every tag in waitFor was announced.
  bool Start(const QStringList& args, const QStringList& waitFor = {QStringLiteral("TCP")},
             int timeoutMs = 5000);
  // The value announced with tag, empty when none.
  QString Announced(const QString& tag) const { return FAnnounced.value(tag); }
  int TcpPort() const { return Announced(QStringLiteral("TCP")).toInt(); }
  // The first tag it announced (the pty comes first when asked for).
  const QString& FirstTag() const { return FFirst; }
  bool Running() const { return FProc.state() != QProcess::NotRunning; }
  // SIGTERM, then waits; the exit code, or -1 when it had to be killed.
  int Stop(int timeoutMs = 5000);
  QString ErrorOutput() { return QString::fromLocal8Bit(FProc.readAllStandardError()); }
  QProcess& Process() { return FProc; }

 private:
  QString FExe;
  QProcess FProc;
  QMap<QString, QString> FAnnounced;
  QString FFirst;
};
