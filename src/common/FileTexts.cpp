#include "FileTexts.h"

QString WriteFailedText(const QString& path) {
  return QStringLiteral("Could not write the file %1").arg(path);
}
