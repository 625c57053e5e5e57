/*
 * Checks, reads and writes preset and system-setup byte records against INI documents, driven by
 * the field tables from PresetFields and SetupFields, which give each key's section, offset,
 * width, kind, sign and negation. The Check functions look at a loaded document and return a
 * TFileVerdict without touching any record. The Read and Apply functions then copy values into the
 * records. The file-level helpers chain LoadIniText, the check and the read, so a refused file
 * leaves the caller's record as it was. The writers stamp the release keys first and then write
 * every field that applies.
 */
#include "ProcIni.h"

#include <cstring>

#include "TIniDocument.h"

namespace {
constexpr const char* kProcInfo = "ProcInfo";
constexpr const char* kSetupInfo = "SetupInfo";

// With the suffix, "ProcInfo" and k = 3 give "ProcInfo_3"; without it, k is ignored.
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
    // Blank-filled first, so a shorter value is padded with spaces and a longer one is cut at
    // Width: "ROCK" in 16 bytes is "ROCK" plus 12 blanks, with no NUL written.
    std::memset(rec + f.Offset, ' ', f.Width);
    std::memcpy(rec + f.Offset, text.constData(), std::min<int>(f.Width, text.size()));
    return;
  }
  // A key the section lacks reads as the table's default.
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
  // Negated again on the way out, so a value read through ReadField comes back as the number the
  // file held.
  ini.WriteInteger(sec, key, f.IniNegated ? -v : v);
}

bool InFile(const TProcField& f, const TProcModel& model) {
  // Fields without a key are never in a file; Applies decides by the model's condition.
  return f.Key != nullptr && Applies(f.Cond, model);
}

// The numbers a file may hold for a field: what its bytes can store. A value
// the controls would not offer (an AGC release of 0) is still a device's own
// and must load; one the bytes cannot hold would be silently cut.
bool FitsField(const TProcField& f, int fileValue) {
  if (f.Kind == TFieldKind::Bit || f.Kind == TFieldKind::Bool) return true;  // nonzero is true
  // The range is tested on the value as the record holds it, in long long so that negating INT_MIN
  // cannot overflow. For a negated unsigned byte, a file value of -200 stores 200 and fits, while
  // 200 would store -200 and fails.
  const long long v = f.IniNegated ? -static_cast<long long>(fileValue) : fileValue;
  const int bits = 8 * f.Width;
  const long long lo = f.Signed ? -(1LL << (bits - 1)) : 0;
  const long long hi = f.Signed ? (1LL << (bits - 1)) - 1 : (1LL << bits) - 1;
  return v >= lo && v <= hi;
}

QString FieldRange(const TProcField& f) {
  const int bits = 8 * f.Width;
  long long lo = f.Signed ? -(1LL << (bits - 1)) : 0;
  long long hi = f.Signed ? (1LL << (bits - 1)) - 1 : (1LL << bits) - 1;
  // A negated field's file range is the stored range reversed and negated: an unsigned byte's
  // 0..255 becomes "-255 to 0".
  if (f.IniNegated) std::swap(lo, hi), lo = -lo, hi = -hi;
  return QStringLiteral("%1 to %2").arg(lo).arg(hi);
}

// One field's key in the document: taken, lacking, or a bad value (returned).
QString CheckField(const TProcField& f, const TIniDocument& ini, const QString& sec,
                   TFileVerdict& v) {
  const QString key = QLatin1String(f.Key);
  // A missing key only goes into Lacking; the caller decides whether that refuses the file.
  if (!ini.ValueExists(sec, key)) {
    v.Lacking << key;
    return QString();
  }
  // Taken holds "section/key", while Lacking holds the bare key.
  v.Taken << sec + QLatin1Char('/') + key;
  if (f.Kind == TFieldKind::Text) return QString();
  int value = 0;
  // A value that does not parse as a number is reported before any range test.
  if (!ini.IntegerValue(sec, key, value))
    return QStringLiteral("%1=%2 is not a number").arg(key, ini.ReadString(sec, key));
  if (!FitsField(f, value))
    return QStringLiteral("%1=%2 is outside %3").arg(key).arg(value).arg(FieldRange(f));
  return QString();
}

TFileVerdict BadValue(const QString& name, const QString& kind, const QString& why) {
  return TFileVerdict::Refuse(
      TFileVerdict::TKind::BadValue,
      QStringLiteral("%1 is not %2 this program can load: %3").arg(name, kind, why));
}
}  // namespace

QString PresetFileKind() {
  return QStringLiteral("a preset file");
}
QString PackFileKind() {
  return QStringLiteral("a preset pack");
}
QString SetupFileKind() {
  return QStringLiteral("a system configuration file");
}

TFileVerdict CheckPresetIni(const TIniDocument& ini, const QString& name, bool withSuffix, int k) {
  using K = TFileVerdict::TKind;
  const QString info = Suffixed(kProcInfo, withSuffix, k);
  const QString params = Suffixed("ProcParams", withSuffix, k);
  const QString kind = withSuffix ? PackFileKind() : PresetFileKind();
  const QString which = withSuffix ? QStringLiteral(" (preset %1)").arg(k) : QString();
  // A missing section and a wrong version both refuse as NotOfKind, not as a bad value.
  if (!ini.SectionExists(info) || !ini.SectionExists(params))
    return TFileVerdict::Refuse(
        K::NotOfKind,
        QStringLiteral("%1 is not %2: it has no [%3] and [%4]").arg(name, kind, info, params));
  const int dsp = ini.ReadInteger(info, "DSP_VERSION", -1);
  const int preset = ini.ReadInteger(info, "PRESET_VERSION", -1);
  if (dsp != kDspVersion || preset != kPresetVersion)
    return TFileVerdict::Refuse(K::NotOfKind,
                                QStringLiteral("%1%2 is of another preset format (DSP_VERSION %3, "
                                               "PRESET_VERSION %4; this program reads %5 and %6)")
                                    .arg(name, which, ini.ReadString(info, "DSP_VERSION"),
                                         ini.ReadString(info, "PRESET_VERSION"))
                                    .arg(kDspVersion)
                                    .arg(kPresetVersion));
  TFileVerdict v;
  // The release keys count as taken, though they are not in the field table.
  v.Taken << info + QStringLiteral("/DSP_VERSION") << info + QStringLiteral("/PRESET_VERSION");
  for (const TProcField& f : PresetFields()) {
    const QString bad = CheckField(f, ini, params, v);
    // The first bad value ends the check, and its message names the entry of a pack.
    if (!bad.isEmpty()) return BadValue(name + which, kind, bad);
  }
  v.Lacking.removeAll(QStringLiteral("Name"));  // a preset without a name reads as DEFAULT
  // Any lacking key other than Name refuses the whole preset, even when every held value is good.
  if (!v.Lacking.isEmpty())
    return TFileVerdict::Refuse(K::CutShort,
                                QStringLiteral("%1%2 is cut short: it lacks %3 of a preset's "
                                               "values (%4)")
                                    .arg(name, which)
                                    .arg(v.Lacking.size())
                                    .arg(SomeKeys(v.Lacking)));
  return v;
}

TFileVerdict ReadPresetFile(const QString& path, TProcPreset& record) {
  TIniDocument ini;
  TFileVerdict v = LoadIniText(path, PresetFileKind(), ini);
  if (v.Readable()) v = CheckPresetIni(ini, path);
  // The return value is not needed here: the check has already matched both versions.
  if (v.Readable()) ReadPresetIni(record, ini);
  return v;
}

TFileVerdict ReadPackFile(const QString& path, TProcPreset (&records)[kPackSize]) {
  TIniDocument ini;
  TFileVerdict all = LoadIniText(path, PackFileKind(), ini);
  if (all.Refused()) return all;
  // Every entry is checked before any record is written, so one bad entry leaves all nine records
  // untouched.
  for (int k = 0; k < kPackSize; ++k) {
    const TFileVerdict v = CheckPresetIni(ini, path, true, k);
    if (v.Refused()) return v;
    // Only Taken is merged; an entry that got this far lacks at most its Name.
    all.Taken << v.Taken;
  }
  for (int k = 0; k < kPackSize; ++k) ReadPresetIni(records[k], ini, true, k);
  return all;
}

TFileVerdict CheckSetupIni(const TIniDocument& ini, const QString& name, const TProcModel* model) {
  using K = TFileVerdict::TKind;
  const auto notKind = [&](const QString& why) {
    return TFileVerdict::Refuse(K::NotOfKind,
                                QStringLiteral("%1 is not %2: %3").arg(name, SetupFileKind(), why));
  };
  // An RDS file carries a copy of the setup as it was when it was saved
  // (zeros when no device had been read); it is never a setup to send.
  if (ini.SectionExists(QStringLiteral("RDSSettings")))
    return notKind(QStringLiteral("it is an RDS configuration file"));
  int major = 0, minor = 0;
  // Both keys must be present and numeric; the release itself is compared only after the values
  // are checked.
  if (!ini.IntegerValue(kSetupInfo, "SYS_MAJ", major) ||
      !ini.IntegerValue(kSetupInfo, "SYS_MIN", minor))
    return notKind(QStringLiteral("it has no [SetupInfo] with SYS_MAJ and SYS_MIN"));
  // Presence of any setup key in its own section counts, whatever the model.
  bool any = false;
  for (const TProcField& f : SetupFields())
    any = any || (f.Key && ini.ValueExists(QLatin1String(f.Section), QLatin1String(f.Key)));
  if (!any) return notKind(QStringLiteral("it holds none of the setup's keys"));
  TFileVerdict v;
  for (const TProcField& f : SetupFields()) {
    // With a model, each of its fields is checked and an absent key lands in Lacking. Without one,
    // only the keys present are checked, so Lacking stays empty.
    if (model ? !InFile(f, *model)
              : !f.Key || !ini.ValueExists(QLatin1String(f.Section), QLatin1String(f.Key)))
      continue;
    const QString bad = CheckField(f, ini, QLatin1String(f.Section), v);
    if (!bad.isEmpty()) return BadValue(name, SetupFileKind(), bad);
  }
  // A section/key listed by more than one field is counted once.
  v.Taken.removeDuplicates();
  // A file holding only other models' keys is refused for this model.
  if (model && v.Taken.isEmpty())
    return notKind(QStringLiteral("it holds none of this model's setup keys"));
  // Another release is not refused: the verdict keeps Taken and Lacking and carries kind
  // OtherRelease with its reason.
  if (major != kSysMajor || minor != kSysMinor) {
    v.Kind = K::OtherRelease;
    v.Why = QStringLiteral("%1 was made for a different firmware release (SYS_MAJ %2, SYS_MIN %3)")
                .arg(name)
                .arg(major)
                .arg(minor);
  }
  return v;
}

TFileVerdict OpenSetupFile(const QString& path, const TProcModel* model, TIniDocument& ini) {
  TFileVerdict v = LoadIniText(path, SetupFileKind(), ini);
  // The document stays loaded in ini for the caller, whatever the verdict.
  return v.Readable() ? CheckSetupIni(ini, path, model) : v;
}

void ApplySetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model,
                   bool keepLacking) {
  // Table order is the writer's order; where two keys share a byte (the SDI
  // delay mode and the loudness limiter bit) that order is what keeps both.
  for (const TProcField& f : SetupFields()) {
    if (!InFile(f, model)) continue;
    const QString sec = QLatin1String(f.Section);
    // Without keepLacking, a key the file lacks takes its table default.
    if (keepLacking && !ini.ValueExists(sec, QLatin1String(f.Key))) continue;
    ReadField(record.Bytes, f, ini, sec);
  }
}

bool ReadPresetIni(TProcPreset& record, const TIniDocument& ini, bool withSuffix, int k) {
  const QString info = Suffixed(kProcInfo, withSuffix, k);
  const QString params = Suffixed("ProcParams", withSuffix, k);
  const int dsp = ini.ReadInteger(info, "DSP_VERSION", -1);
  const int preset = ini.ReadInteger(info, "PRESET_VERSION", -1);
  // Returns before the record is touched, so a wrong version leaves it as it was.
  if (dsp != kDspVersion || preset != kPresetVersion) return false;
  // Built in a scratch record: a failed read must not leave half a preset.
  TProcPreset r;
  // Bytes 0 and 1 hold the two versions, just matched against the constants.
  r.Bytes[0] = static_cast<uint8_t>(dsp);
  r.Bytes[1] = static_cast<uint8_t>(preset);
  for (const TProcField& f : PresetFields()) ReadField(r.Bytes, f, ini, params);
  record = r;
  return true;
}

bool WritePresetIni(const TProcPreset& record, TIniDocument& ini, bool withSuffix, int k) {
  const QString info = Suffixed(kProcInfo, withSuffix, k);
  const QString params = Suffixed("ProcParams", withSuffix, k);
  // The constants are written, never the record's own bytes 0 and 1.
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

bool ReadSetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model,
                  bool acceptOtherRelease) {
  // A missing release key reads as -1 and so counts as another release.
  const int major = ini.ReadInteger(kSetupInfo, "SYS_MAJ", -1);
  const int minor = ini.ReadInteger(kSetupInfo, "SYS_MIN", -1);
  if ((major != kSysMajor || minor != kSysMinor) && !acceptOtherRelease) return false;
  // keepLacking is false here, so keys of the model that the file lacks take their defaults.
  ApplySetupIni(record, ini, model, false);
  return true;
}

bool WriteSetupIni(const TProcSetup& record, TIniDocument& ini, const TProcModel& model) {
  ini.WriteInteger(kSetupInfo, "SYS_MAJ", kSysMajor);
  ini.WriteInteger(kSetupInfo, "SYS_MIN", kSysMinor);
  for (const TProcField& f : SetupFields())
    if (InFile(f, model)) WriteField(record.Bytes, f, ini, QLatin1String(f.Section));
  return true;
}

TFileVerdict LoadSetupFile(const QString& path, TProcSetup& record, const TProcModel& model,
                           bool acceptOtherRelease) {
  TIniDocument ini;
  // The model is passed, so only its keys are checked and counted.
  const TFileVerdict v = OpenSetupFile(path, &model, ini);
  if (v.Refused()) return v;
  // Any fault but another release was refused above.
  if (!ReadSetupIni(record, ini, model, acceptOtherRelease)) return v;
  // After a read, an OtherRelease verdict becomes Ok, with its reason cleared and its key lists
  // kept.
  TFileVerdict ok = v;
  ok.Kind = TFileVerdict::TKind::Ok;
  ok.Why.clear();
  return ok;
}

bool SaveSetupFile(const QString& path, const TProcSetup& record, const TProcModel& model) {
  // The document is opened on the existing file, so the sections and keys that WriteSetupIni does
  // not write are kept when it is saved.
  TIniDocument ini(path);
  return WriteSetupIni(record, ini, model) && ini.Save(path);
}
