#pragma once
// Built-in secrets kept as named settings (not literals in the cipher or the
// dialogs). The defaults are what deployed devices and settings files use.

#include <QByteArray>
#include <QString>

struct TAppSecrets {
  // Passcode a new device ships with.
  QString DefaultPassCode = QStringLiteral("7391");
  // Key that obscures the passcode stored in init.ini.
  QByteArray PassCodeKey = QByteArrayLiteral("Pilmor58");

  static TAppSecrets& Current();
};
