#pragma once
// Built-in secrets kept as named settings (not literals in the cipher or the
// dialogs). The defaults are what deployed devices and settings files use.

#include <QByteArray>
#include <QString>
#include <optional>

struct TAppSecrets {
  // Passcode a new device ships with.
  QString DefaultPassCode = QStringLiteral("7391");
  // Key that obscures the passcode stored in init.ini.
  QByteArray PassCodeKey = QByteArrayLiteral("Pilmor58");

  static TAppSecrets& Current();
};

// The stored (obscured) form of a passcode in init.ini, and back.
QString PassCodeToStored(const QString& code);
// Field text for a stored value: the decrypted code when it is an integer 0 to
// 9999; the default passcode when it is no integer; nothing (keep the field)
// when it is an integer out of range.
std::optional<QString> PassCodeFromStored(const QString& stored);
