#include "TSimProcess.h"

#include <signal.h>

#include <QElapsedTimer>

TSimProcess::TSimProcess(const QString& exe) : FExe(exe) {}

TSimProcess::~TSimProcess() {
  if (Running()) Stop(3000);
}

bool TSimProcess::Start(const QStringList& args, const QStringList& waitFor, int timeoutMs) {
  FAnnounced.clear();
  FFirst.clear();
  FProc.start(FExe, args);
  if (!FProc.waitForStarted(timeoutMs)) return false;
  // Real time on purpose: this waits for another process, outside any runtime.
  QElapsedTimer clock;
  clock.start();
  auto missing = [&] {
    for (const QString& t : waitFor)
      if (!FAnnounced.contains(t)) return true;
    return false;
  };
  while (missing()) {
    const int left = timeoutMs - static_cast<int>(clock.elapsed());
    if (left <= 0) return false;
    if (!FProc.canReadLine() && !FProc.waitForReadyRead(left)) return false;
    while (FProc.canReadLine()) {
      const QList<QByteArray> w = FProc.readLine().trimmed().split(' ');
      if (w.size() != 2) continue;
      const QString tag = QString::fromLatin1(w[0]);
      if (FFirst.isEmpty()) FFirst = tag;
      FAnnounced[tag] = QString::fromLatin1(w[1]);
    }
  }
  return true;
}

int TSimProcess::Stop(int timeoutMs) {
  if (!Running()) return FProc.exitStatus() == QProcess::NormalExit ? FProc.exitCode() : -1;
  ::kill(static_cast<pid_t>(FProc.processId()), SIGTERM);
  if (!FProc.waitForFinished(timeoutMs)) {
    FProc.kill();
    FProc.waitForFinished(2000);
    return -1;
  }
  return FProc.exitStatus() == QProcess::NormalExit ? FProc.exitCode() : -1;
}
