#include "ProcIni.h"

#include <cstring>

#include "TDialogs.h"
#include "TIniDocument.h"

namespace {
constexpr const char* kProcInfo = "ProcInfo";
constexpr const char* kSetupInfo = "SetupInfo";

QString Suffixed(const char* section, bool withSuffix, int k) {
  QString s = QLatin1String(section);
  if (withSuffix) s += QLatin1Char('_') + QString::number(k);
  return s;
}

// One field from the document into the record, as the field table says.
void ReadField(uint8_t* rec, const TProcField& f, const TIniDocument& ini, const QString& sec) {
  const QString key = QLatin1String(f.Key);
  if (f.Kind == TFieldKind::Text) {
    // Raw bytes: the file is already in the 8-bit code page.
    const QByteArray text = ini.ReadBytes(sec, key, QByteArray(f.TextDefault));
    std::memset(rec + f.Offset, ' ', f.Width);
    std::memcpy(rec + f.Offset, text.constData(), std::min<int>(f.Width, text.size()));
    return;
  }
  const int v = ini.ReadInteger(sec, key, f.Default);
  // Negated as unsigned: the file may hold INT_MIN, and only the low bytes are stored.
  SetFieldValue(rec, f, f.IniNegated ? static_cast<int>(0u - static_cast<unsigned>(v)) : v);
}

void WriteField(const uint8_t* rec, const TProcField& f, TIniDocument& ini, const QString& sec) {
  const QString key = QLatin1String(f.Key);
  if (f.Kind == TFieldKind::Text) {
    int n = 0;
    while (n < f.Width && rec[f.Offset + n] != 0) ++n;
    ini.WriteBytes(sec, key, QByteArray(reinterpret_cast<const char*>(rec + f.Offset), n));
    return;
  }
  const int v = GetFieldValue(rec, f);
  ini.WriteInteger(sec, key, f.IniNegated ? -v : v);
}

bool InFile(const TProcField& f, const TProcModel& model) {
  return f.Key != nullptr && Applies(f.Cond, model);
}
}  // namespace

bool ReadPresetIni(TProcPreset& record, const TIniDocument& ini, bool withSuffix, int k) {
  const QString info = Suffixed(kProcInfo, withSuffix, k);
  const QString params = Suffixed("ProcParams", withSuffix, k);
  const int dsp = ini.ReadInteger(info, "DSP_VERSION", -1);
  const int preset = ini.ReadInteger(info, "PRESET_VERSION", -1);
  if (dsp != kDspVersion || preset != kPresetVersion) return false;
  // Built in a scratch record: a failed read must not leave half a preset.
  TProcPreset r;
  r.Bytes[0] = static_cast<uint8_t>(dsp);
  r.Bytes[1] = static_cast<uint8_t>(preset);
  for (const TProcField& f : PresetFields()) ReadField(r.Bytes, f, ini, params);
  record = r;
  return true;
}

bool WritePresetIni(const TProcPreset& record, TIniDocument& ini, bool withSuffix, int k) {
  const QString info = Suffixed(kProcInfo, withSuffix, k);
  const QString params = Suffixed("ProcParams", withSuffix, k);
  ini.WriteInteger(info, "DSP_VERSION", kDspVersion);
  ini.WriteInteger(info, "PRESET_VERSION", kPresetVersion);
  for (const TProcField& f : PresetFields()) WriteField(record.Bytes, f, ini, params);
  return true;
}

QString OtherReleaseQuestion() {
  return QStringLiteral(
             "The file being loading was made\r\nfor a different firmware release "
             "(%1.%2.x.x)\r\nContinue loading?")
      .arg(kSysMajor)
      .arg(kSysMinor);
}

bool ReadSetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model) {
  const int major = ini.ReadInteger(kSetupInfo, "SYS_MAJ", -1);
  const int minor = ini.ReadInteger(kSetupInfo, "SYS_MIN", -1);
  if (major != kSysMajor || minor != kSysMinor) {
    const int answer =
        TDialogs::Current().MessageDlg(OtherReleaseQuestion(), TDlgKind::Warning, mbYes | mbNo);
    if (answer != mrYes) return false;
  }
  // Table order is the writer's order; where two keys share a byte (the SDI
  // delay mode and the loudness limiter bit) that order is what keeps both.
  for (const TProcField& f : SetupFields())
    if (InFile(f, model)) ReadField(record.Bytes, f, ini, QLatin1String(f.Section));
  return true;
}

bool WriteSetupIni(const TProcSetup& record, TIniDocument& ini, const TProcModel& model) {
  ini.WriteInteger(kSetupInfo, "SYS_MAJ", kSysMajor);
  ini.WriteInteger(kSetupInfo, "SYS_MIN", kSysMinor);
  for (const TProcField& f : SetupFields())
    if (InFile(f, model)) WriteField(record.Bytes, f, ini, QLatin1String(f.Section));
  return true;
}

bool LoadSetupFile(const QString& path, TProcSetup& record, const TProcModel& model) {
  const TIniDocument ini(path);
  return ReadSetupIni(record, ini, model);
}

bool SaveSetupFile(const QString& path, const TProcSetup& record, const TProcModel& model) {
  TIniDocument ini(path);
  return WriteSetupIni(record, ini, model) && ini.Save(path);
}
