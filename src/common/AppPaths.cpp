#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString IniPathFor(const QString& exeDir, const QString& configDir) {
  const QDir dir(exeDir);
  const QString beside = dir.filePath(QStringLiteral("init.ini"));
  const bool installed =
      QFileInfo::exists(dir.filePath(QStringLiteral("../share/applications/lumotune.desktop")));
  if (QFileInfo::exists(beside) || (!installed && QFileInfo(exeDir).isWritable())) return beside;
  return QDir(configDir).filePath(QStringLiteral("lumotune/init.ini"));
}

QString DefaultIniPath() {
  // One folder for the window and the command line alike (not each program's
  // own AppConfigLocation), so lumotune-cli finds the passcode the window stored.
  const QString path =
      IniPathFor(QCoreApplication::applicationDirPath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  QDir().mkpath(QFileInfo(path).absolutePath());
  return path;
}
