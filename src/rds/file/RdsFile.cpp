#include "RdsFile.h"

#include <QFileInfo>
#include <QSet>
#include <array>
#include <cctype>

#include "AnsiText.h"
#include "ProcIni.h"
#include "TIniDocument.h"
#include "TRdsModel.h"

// Loading does not apply the setup sections that a save writes after the RDS
// sections. Those carry SetupRecord as it was at the time of the save, which
// is all zeros when no device had been read, and the processor's settings
// have their own file (.varkosys) with its own release check. Loading RDS
// texts must not silently change the processor's system settings.

namespace {
const QString kVersion = QStringLiteral("Version");
const QString kRds = QStringLiteral("RDSSettings");
constexpr int kMaxName = 255;
constexpr int kDefaultDuration = 5;
constexpr int kDefaultPty = 9;
constexpr uint32_t kDefaultPi = 0x5000;

const char kBlank = ' ';
const char kLeadMark = '\xFF';

// The numbered key names, made once: reading a file asks for about 1,400 of
// them, and building each name anew cost more than the lookup itself.
struct TKeyNames {
  struct TAfNames {
    QString count, name;
    std::array<QString, kAfFreqs> freq, freqName;
  };
  std::array<QString, kRdsEntries> psText, psDuration, psEnabled, rtText, rtDuration;
  std::array<TAfNames, kRdsEntries> af;
};

const TKeyNames& Names() {
  static const TKeyNames names = [] {
    TKeyNames k;
    auto key = [](const char* stem, int n) { return QLatin1String(stem) + QString::number(n); };
    for (int n = 0; n < kRdsEntries; ++n) {
      k.psText[n] = key("PSN_String", n);
      k.psDuration[n] = key("PSN_Duration", n);
      k.psEnabled[n] = key("PSN_Enabled", n);
      k.rtText[n] = key("Rtext", n);
      k.rtDuration[n] = key("RT", n);
      const QString list = QStringLiteral("AF_List_%1_").arg(n);
      TKeyNames::TAfNames& af = k.af[n];
      af.count = list + QLatin1String("FreqsCount");
      af.name = list + QLatin1String("ListName");
      for (int f = 0; f < kAfFreqs; ++f) {
        af.freq[f] = list + QLatin1String("Freq_") + QString::number(f);
        af.freqName[f] = list + QLatin1String("Name_") + QString::number(f);
      }
    }
    return k;
  }();
  return names;
}

// An empty duration cell is written (and left) as "0"; a cell that is not a
// number is written as 0 instead of stopping the save halfway.
int DurationForFile(TRdsTextRow& row) {
  if (row.Duration.isEmpty()) row.Duration = QStringLiteral("0");
  return row.Duration.trimmed().toInt();
}

void WriteText(TIniDocument& ini, const QString& key, const QString& text) {
  ini.WriteBytes(kRds, key, SwapLeadingChars(ToAnsi(text), kBlank, kLeadMark));
}

QString ReadText(const TIniDocument& ini, const QString& key, const QByteArray& def) {
  return FromAnsi(SwapLeadingChars(ini.ReadBytes(kRds, key, def), kLeadMark, kBlank));
}

// The PI text is read as hexadecimal (32 bits at most, as the field allows
// any length); anything else falls back to 5000.
QString PiForDisplay(const QString& text) {
  bool ok = !text.isEmpty() && text.size() <= 8;
  for (QChar c : text) ok = ok && isxdigit(c.unicode()) && c.unicode() < 128;
  const uint32_t v = ok ? text.toUInt(&ok, 16) : 0;
  return QStringLiteral("%1").arg(ok ? v : kDefaultPi, 2, 16, QLatin1Char('0')).toUpper();
}

// Every key the writer writes, and the two only the reader knows.
struct TRdsKeys {
  QStringList written;
  QSet<QString> known;  // folded
};

const TRdsKeys& RdsKeys() {
  static const TRdsKeys keys = [] {
    TRdsKeys r;
    const TKeyNames& K = Names();
    r.written << QStringLiteral("StationID");
    for (int n = 0; n < kRdsEntries; ++n) r.written << K.psText[n] << K.psDuration[n];
    for (int n = 0; n < kRdsEntries; ++n) {
      r.written << K.af[n].count << K.af[n].name;
      for (int k = 0; k < kAfFreqs; ++k) r.written << K.af[n].freq[k] << K.af[n].freqName[k];
    }
    r.written << QStringLiteral("PTY") << QStringLiteral("PI");
    for (int n = 0; n < kRdsEntries; ++n) r.written << K.rtText[n] << K.rtDuration[n];
    for (const char* b :
         {"TP", "TA", "Music", "Stereo", "ArtificialHead", "Compressed", "RadioTextEnabled"})
      r.written << QLatin1String(b);
    for (const QString& k : r.written) r.known.insert(k.toLower());
    for (int n = 0; n < kRdsEntries; ++n) r.known.insert(K.psEnabled[n].toLower());
    r.known.insert(QStringLiteral("dynamicpty"));
    return r;
  }();
  return keys;
}
}  // namespace

QString RdsFileKind() {
  return QStringLiteral("an RDS file");
}

TFileVerdict CheckRdsIni(const TIniDocument& ini, const QString& name) {
  using K = TFileVerdict::TKind;
  if (!ini.SectionExists(kRds))
    return TFileVerdict::Refuse(
        K::NotOfKind,
        QStringLiteral("%1 is not %2: it has no [RDSSettings] section").arg(name, RdsFileKind()));
  TFileVerdict v;
  const TRdsKeys& keys = RdsKeys();
  for (const QString& k : ini.Keys(kRds))
    if (keys.known.contains(k.toLower())) v.Taken << kRds + QLatin1Char('/') + k;
  if (v.Taken.isEmpty())
    return TFileVerdict::Refuse(
        K::NotOfKind,
        QStringLiteral("%1 is not %2: it holds none of the RDS keys").arg(name, RdsFileKind()));
  for (const QString& k : keys.written)
    if (!ini.ValueExists(kRds, k)) v.Lacking << k;
  if (OlderRdsFile(ini)) {
    v.Kind = K::OtherRelease;
    v.Why = QStringLiteral("%1 was written by an older version of the program").arg(name);
  }
  return v;
}

bool OlderRdsFile(const TIniDocument& ini) {
  return ini.ReadInteger(kVersion, QStringLiteral("FileVersionMaj"), kRdsFileVersionMaj) <
         kRdsFileVersionMaj;
}

TIniDocument RdsIniOver(TRdsModel& device, const TIniDocument& file) {
  TIniDocument merged;
  SaveSettings(merged, device);
  for (const QString& sec : {kVersion, kRds})
    for (const QString& k : file.Keys(sec)) merged.WriteBytes(sec, k, file.ReadBytes(sec, k));
  return merged;
}

TFileVerdict OpenRdsFile(const QString& path, TIniDocument& ini) {
  const TFileVerdict v = LoadIniText(path, RdsFileKind(), ini);
  return v.Readable() ? CheckRdsIni(ini, path) : v;
}

QString RdsVersionQuestion() {
  return QStringLiteral(
      "File being loaded was made with an different version of program.\r\nDo you wish to "
      "continue ?");
}

QByteArray SwapLeadingChars(const QByteArray& text, char from, char to) {
  QByteArray r = text;
  for (int i = 0; i < r.size() && r[i] == from; ++i) r[i] = to;
  return r;
}

void SaveSettings(TIniDocument& ini, TRdsModel& model) {
  ini.WriteInteger(kVersion, QStringLiteral("FileVersionMaj"), kRdsFileVersionMaj);
  ini.WriteInteger(kVersion, QStringLiteral("FileVersionMin"), kRdsFileVersionMin);
  ini.WriteBytes(kRds, QStringLiteral("StationID"), ToAnsi(model.Flags.StationId));

  const TKeyNames& K = Names();
  for (int n = 0; n < kRdsEntries; ++n) {
    TRdsTextRow& row = model.PS.Rows[n];
    WriteText(ini, K.psText[n], row.Text);
    ini.WriteInteger(kRds, K.psDuration[n], DurationForFile(row));
  }

  // Recount; the question may be asked, but a file keeps every list at its
  // own index, so the answer does not matter here.
  model.Validate(true);
  for (int n = 0; n < kRdsEntries; ++n) {
    const TAfList& l = model.AfLists[n];
    const TKeyNames::TAfNames& af = K.af[n];
    ini.WriteInteger(kRds, af.count, l.Count());
    ini.WriteBytes(kRds, af.name, ToAnsi(l.ListName));
    for (int k = 0; k < kAfFreqs; ++k) {
      ini.WriteInteger(kRds, af.freq[k], l.Codes[k + 1]);
      ini.WriteBytes(kRds, af.freqName[k], ToAnsi(l.FreqNames[k]));
    }
  }

  ini.WriteInteger(kRds, QStringLiteral("PTY"), model.Flags.Pty);
  ini.WriteBytes(kRds, QStringLiteral("PI"), ToAnsi(model.Flags.PI));
  for (int n = 0; n < kRdsEntries; ++n) {
    TRdsTextRow& row = model.RT.Rows[n];
    WriteText(ini, K.rtText[n], row.Text);
    ini.WriteInteger(kRds, K.rtDuration[n], DurationForFile(row));
  }

  const TRdsFlags& f = model.Flags;
  ini.WriteBool(kRds, QStringLiteral("TP"), f.TP);
  ini.WriteBool(kRds, QStringLiteral("TA"), f.TA);
  ini.WriteBool(kRds, QStringLiteral("Music"), f.Music);
  ini.WriteBool(kRds, QStringLiteral("Stereo"), f.Stereo);
  ini.WriteBool(kRds, QStringLiteral("ArtificialHead"), f.ArtificialHead);
  ini.WriteBool(kRds, QStringLiteral("Compressed"), f.Compressed);
  ini.WriteBool(kRds, QStringLiteral("RadioTextEnabled"), f.RtEnabled);
}

TRdsLoadResult LoadSettings(const TIniDocument& ini, TRdsModel& model) {
  TRdsFlags& f = model.Flags;
  f.StationId = FromAnsi(ini.ReadBytes(kRds, QStringLiteral("StationID")));

  const TKeyNames& K = Names();
  const QByteArray eightBlanks(kPsLength, kBlank);
  for (int n = 0; n < kRdsEntries; ++n) {
    TRdsTextRow& row = model.PS.Rows[n];
    row.Text = ReadText(ini, K.psText[n], eightBlanks);
    row.Duration = QString::number(ini.ReadInteger(kRds, K.psDuration[n], kDefaultDuration));
    if (ini.ReadBool(kRds, K.psEnabled[n], false)) row.Duration = QStringLiteral("0");
  }

  for (int n = 0; n < kRdsEntries; ++n) {
    TAfList& l = model.AfLists[n];
    const TKeyNames::TAfNames& af = K.af[n];
    // Only the low byte counts; masking first keeps a huge number from overflowing.
    l.Codes[0] = static_cast<uint8_t>(kAfCountBase + (ini.ReadInteger(kRds, af.count, 0) & 0xFF));
    l.ListName = FromAnsi(ini.ReadBytes(kRds, af.name).left(kMaxName));
    for (int k = 0; k < kAfFreqs; ++k) {
      const int code = ini.ReadInteger(kRds, af.freq[k], kAfEmpty) & 0xFF;
      l.Codes[k + 1] = model.IsValidAfCode(code) ? code : kAfEmpty;
      l.FreqNames[k] = FromAnsi(ini.ReadBytes(kRds, af.freqName[k]).left(kMaxName));
    }
  }

  // A programme type outside the 32 entries would be sent as a meaningless
  // byte; it takes the default like a value that is not a number.
  const int pty = ini.ReadInteger(kRds, QStringLiteral("PTY"), kDefaultPty);
  f.Pty = pty >= 0 && pty < kPtyCount ? pty : kDefaultPty;
  f.PI = PiForDisplay(FromAnsi(ini.ReadBytes(kRds, QStringLiteral("PI"), "5000")).trimmed());

  for (int n = 0; n < kRdsEntries; ++n) {
    TRdsTextRow& row = model.RT.Rows[n];
    row.Text = ReadText(ini, K.rtText[n], QByteArray());
    row.Duration = QString::number(ini.ReadInteger(kRds, K.rtDuration[n], kDefaultDuration));
  }

  f.TP = ini.ReadBool(kRds, QStringLiteral("TP"), false);
  f.TA = ini.ReadBool(kRds, QStringLiteral("TA"), false);
  f.Music = ini.ReadBool(kRds, QStringLiteral("Music"), false);
  f.Stereo = ini.ReadBool(kRds, QStringLiteral("Stereo"), false);
  f.ArtificialHead = ini.ReadBool(kRds, QStringLiteral("ArtificialHead"), false);
  f.Compressed = ini.ReadBool(kRds, QStringLiteral("Compressed"), false);
  f.DynamicPty = ini.ReadBool(kRds, QStringLiteral("DynamicPTY"), false);
  f.RtEnabled = ini.ReadBool(kRds, QStringLiteral("RadioTextEnabled"), false);
  return TRdsLoadResult::Loaded;
}

TRdsLoadResult LoadSettings(const QString& fname, TRdsModel& model) {
  TIniDocument ini;
  const bool found = ini.Load(fname);
  const TRdsLoadResult r = LoadSettings(ini, model);
  return r == TRdsLoadResult::Loaded && !found ? TRdsLoadResult::Missing : r;
}

bool SaveRdsFile(const QString& fname, TRdsModel& model, const TProcSetup& setup,
                 const TProcModel& procModel) {
  TIniDocument ini;
  if (QFileInfo::exists(fname)) ini.Load(fname);
  SaveSettings(ini, model);
  WriteSetupIni(setup, ini, procModel);
  return ini.Save(fname);
}

TRdsLoadResult LoadRdsFile(const QString& fname, TRdsModel& model, TFileVerdict* verdict,
                           bool acceptOlder) {
  if (!QFileInfo::exists(fname)) {
    model.RdsCleanup();
    return LoadSettings(fname, model);
  }
  TIniDocument ini;
  const TFileVerdict v = OpenRdsFile(fname, ini);
  if (verdict) *verdict = v;
  if (v.Refused()) return TRdsLoadResult::Refused;
  model.RdsCleanup();
  if (v.Kind == TFileVerdict::TKind::OtherRelease && !acceptOlder) return TRdsLoadResult::Older;
  return LoadSettings(ini, model);
}
