#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DefaultIniPath() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  const QString beside = QDir(exeDir).filePath(QStringLiteral("init.ini"));
  if (QFileInfo::exists(beside) || QFileInfo(exeDir).isWritable()) return beside;
  const QString cfg = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(cfg);
  return QDir(cfg).filePath(QStringLiteral("init.ini"));
}
