#include "TAppSecrets.h"

#include "Rc4.h"

TAppSecrets& TAppSecrets::Current() {
  static TAppSecrets s;
  return s;
}

QString PassCodeToStored(const QString& code) {
  return QString::fromLatin1(EncryptToHex(code.toLatin1(), TAppSecrets::Current().PassCodeKey));
}

std::optional<QString> PassCodeFromStored(const QString& stored) {
  bool hexOk = true;
  const QString text = QString::fromLatin1(
      DecryptFromHex(stored.toLatin1(), TAppSecrets::Current().PassCodeKey, &hexOk));
  bool isInt = false;
  const qlonglong n = text.toLongLong(&isInt);
  if (!hexOk || !isInt) return TAppSecrets::Current().DefaultPassCode;
  if (n < 0 || n > 9999) return std::nullopt;
  return text;
}
