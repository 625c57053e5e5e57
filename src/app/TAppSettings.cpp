/*
 * Reads and writes init.ini through TIniDocument. Every writer first loads the whole file with
 * LoadForUpdate and saves through SaveSettings, so keys it does not touch survive, and the
 * owner-only flag follows whether a passcode is stored. LoadAppSettingsFile fills TAppSettings,
 * using defaults for absent keys, adds missing hand-editable keys and a passcode, and writes back
 * only when it added something and the file was readable or absent. The build fails unless the
 * version macros are defined.
 */
#include "TAppSettings.h"

#include <QFileInfo>
#include <QStringList>

#include "ProcFields.h"
#include "TAppSecrets.h"

#ifndef LUMOTUNE_VERSION_MAJOR
#error "the build must define the program version"
#endif

namespace {
const QString kGeneral = QStringLiteral("General");
const QString kWindowPos = QStringLiteral("WindowPos");

// Loads path; false when the file exists but cannot be read, so that nothing
// is written over a file whose other entries we never saw.
bool LoadForUpdate(TIniDocument& ini, const QString& path) {
  // Gives true when the load succeeded or the file does not exist, since a new file loses nothing.
  // It gives false only for a file that exists but could not be loaded.
  return ini.Load(path) || !QFileInfo::exists(path);
}

// init.ini keeps the stored passcode: only its owner may read it.
bool SaveSettings(TIniDocument& ini, const QString& path) {
  // Owner-only is recomputed on every save, so it switches off again once the PassCode entry is
  // empty.
  ini.SetOwnerOnly(!ini.ReadString(kGeneral, QStringLiteral("PassCode")).isEmpty());
  return ini.Save(path);
}
}  // namespace

TExeVersion GetExeVersion() {
  // The build's patch and tweak numbers become Release and Build.
  return {LUMOTUNE_VERSION_MAJOR, LUMOTUNE_VERSION_MINOR, LUMOTUNE_VERSION_PATCH,
          LUMOTUNE_VERSION_TWEAK};
}

QString MainCaption(const TExeVersion& v) {
  return QStringLiteral("Lumotune  Ver. %1.%2.%3.%4")
      .arg(v.Major)
      .arg(v.Minor)
      .arg(v.Release)
      .arg(v.Build);
}

QString FactoryDeviceAddress() {
  // The device's own address field defaults to it, so both say the same.
  QStringList octets;
  for (int i = 0; i < 4; ++i) {
    const TProcField* f =
        FindField(SetupFields(), QStringLiteral("NetworkParams_IpAddress_%1").arg(i));
    octets << QString::number(f ? f->Default : 0);
  }
  return octets.join(QLatin1Char('.'));
}

TAppSettings LoadAppSettingsFile(const QString& path) {
  TIniDocument ini;
  const bool writable = LoadForUpdate(ini, path);
  TAppSettings s;
  bool holdsConnection = false;
  // Any one of these four keys marks the file as holding a connection.
  for (const char* key : {"Serialport", "IpAddress", "IpPort", "CommInterface"})
    holdsConnection = holdsConnection || ini.ValueExists(kGeneral, QLatin1String(key));
  s.Serialport = ini.ReadInteger(kGeneral, QStringLiteral("Serialport"), 1);
  s.IpAddress = ini.ReadString(kGeneral, QStringLiteral("IpAddress"));
  // An empty field could only fail to connect; nothing stored is lost, as
  // only a connect writes the address back.
  if (s.IpAddress.trimmed().isEmpty()) s.IpAddress = FactoryDeviceAddress();
  s.IpPort = ini.ReadInteger(kGeneral, QStringLiteral("IpPort"), 54000);
  // A missing CommInterface reads as 0 (serial) when any connection key exists, and otherwise as
  // the struct's default of 1 (TCP). A file holding only IpPort therefore selects serial.
  s.CommInterface = ini.ReadInteger(kGeneral, QStringLiteral("CommInterface"),
                                    holdsConnection ? 0 : TAppSettings{}.CommInterface);
  // Values above 2 fall back to serial; negative values stay, meaning none selected.
  if (s.CommInterface > 2) s.CommInterface = 0;

  // Keys a user may edit by hand are put into the file with their defaults.
  bool dirty = false;
  // Keys written with these defaults when absent, so the user finds them in the file to edit.
  static const struct {
    const char* key;
    bool def;
  } kMustExist[] = {{"BrillianceControlEnable", false},
                    {"EnableMulticoder", false},
                    {"EnableStereocoder", false},
                    {"AsciiSafe", true},
                    {"Allow_875_AF", false},
                    {"US_PTY", false}};
  for (const auto& k : kMustExist) {
    if (!ini.ValueExists(kGeneral, QLatin1String(k.key))) {
      ini.WriteBool(kGeneral, QLatin1String(k.key), k.def);
      dirty = true;
    }
  }
  s.BrillianceEnabled = ini.ReadBool(kGeneral, QStringLiteral("BrillianceControlEnable"), false);

  QString stored = ini.ReadString(kGeneral, QStringLiteral("PassCode"));
  if (stored.isEmpty()) {
    // A missing passcode is created from the default and written in its stored form.
    stored = PassCodeToStored(TAppSecrets::Current().DefaultPassCode);
    ini.WriteString(kGeneral, QStringLiteral("PassCode"), stored);
    dirty = true;
  }
  s.PassCode = PassCodeFromStored(stored);

  s.UsPty = ini.ReadBool(kGeneral, QStringLiteral("US_PTY"), false);
  s.AsciiSafe = ini.ReadBool(kGeneral, QStringLiteral("AsciiSafe"), true);
  s.Allow875Af = ini.ReadBool(kGeneral, QStringLiteral("Allow_875_AF"), false);
  // The window fields are set only when the key exists, leaving the optional empty otherwise so
  // that the caller keeps its own geometry.
  if (ini.ValueExists(kWindowPos, QStringLiteral("H")))
    s.WindowLeft = ini.ReadInteger(kWindowPos, QStringLiteral("H"), 0);
  if (ini.ValueExists(kWindowPos, QStringLiteral("V")))
    s.WindowTop = ini.ReadInteger(kWindowPos, QStringLiteral("V"), 0);
  if (ini.ValueExists(kWindowPos, QStringLiteral("Width")))
    s.WindowWidth = ini.ReadInteger(kWindowPos, QStringLiteral("Width"), 0);
  if (ini.ValueExists(kWindowPos, QStringLiteral("Height")))
    s.WindowHeight = ini.ReadInteger(kWindowPos, QStringLiteral("Height"), 0);

  // With a file that exists but could not be loaded, nothing is written, even though defaults were
  // added in memory.
  if (dirty && writable) SaveSettings(ini, path);  // a read-only folder just keeps the defaults
  return s;
}

bool SaveAppSettingsFile(const QString& path, const TSavedConnection& s) {
  TIniDocument ini;
  // Nothing is written over a file that could not be read.
  if (!LoadForUpdate(ini, path)) return false;
  ini.WriteString(kGeneral, QStringLiteral("IpAddress"), s.IpAddress);
  ini.WriteInteger(kGeneral, QStringLiteral("IpPort"), s.IpPort);
  ini.WriteInteger(kGeneral, QStringLiteral("CommInterface"), s.CommInterface);
  ini.WriteInteger(kGeneral, QStringLiteral("Serialport"), s.Serialport);
  ini.WriteInteger(kWindowPos, QStringLiteral("H"), s.WindowLeft);
  ini.WriteInteger(kWindowPos, QStringLiteral("V"), s.WindowTop);
  // A zero size leaves any earlier Width and Height in the file as they were, since the file was
  // loaded first.
  if (s.WindowWidth > 0 && s.WindowHeight > 0) {
    ini.WriteInteger(kWindowPos, QStringLiteral("Width"), s.WindowWidth);
    ini.WriteInteger(kWindowPos, QStringLiteral("Height"), s.WindowHeight);
  }
  return SaveSettings(ini, path);
}

bool SaveUsPtyFile(const QString& path, bool on) {
  TIniDocument ini;
  if (!LoadForUpdate(ini, path)) return false;
  ini.WriteBool(kGeneral, QStringLiteral("US_PTY"), on);
  return SaveSettings(ini, path);
}

bool StorePassCodeFile(const QString& path, const QString& code) {
  TIniDocument ini;
  if (!LoadForUpdate(ini, path)) return false;
  ini.WriteString(kGeneral, QStringLiteral("PassCode"), PassCodeToStored(code));
  return SaveSettings(ini, path);
}
