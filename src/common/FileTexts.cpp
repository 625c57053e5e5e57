#include "FileTexts.h"

#include <QFileInfo>

QString WriteFailedText(const QString& path) {
  return QStringLiteral("Could not write the file %1").arg(path);
}

QString NotLoadedText(const QString& why) {
  return why + QStringLiteral(".\r\nNothing was loaded.");
}

QString NotLoadedStatus(const QString& path) {
  return QStringLiteral("Nothing loaded from %1").arg(QFileInfo(path).fileName());
}
