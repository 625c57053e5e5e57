#include "TCliDiff.h"

#include <QFile>
#include <QSet>

#include "ProcIni.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsModel.h"

namespace {
QString Shown(const QString& v) {
  const QByteArray b = SwapLeadingChars(v.toLatin1(), '\xFF', ' ');
  QString s = QString::fromLatin1(b);
  s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

// The document as a file would give it back (values trimmed, as the reader
// does): the device pads its texts with blanks that no file can keep.
QList<TFieldDiff> DiffStored(const TIniDocument& file, const TIniDocument& device) {
  TIniDocument a, b;
  a.LoadFromBytes(file.ToBytes());
  b.LoadFromBytes(device.ToBytes());
  return DiffIni(a, b);
}

// Loads path as INI text; empty when it is, else why not.
QString LoadText(const QString& path, TIniDocument& ini) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(path);
  const QByteArray bytes = f.readAll();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto u = static_cast<uint8_t>(bytes[i]);
    if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F)
      return QStringLiteral("%1 is not a text file (byte 0x%2 at offset %3)")
          .arg(path)
          .arg(u, 2, 16, QLatin1Char('0'))
          .arg(i);
  }
  ini.LoadFromBytes(bytes);
  return QString();
}
}  // namespace

QString RdsFileProblem(const QString& path) {
  TIniDocument ini;
  const QString why = LoadText(path, ini);
  if (!why.isEmpty()) return why;
  if (!ini.SectionExists(QStringLiteral("RDSSettings")))
    return QStringLiteral("%1 is not an RDS file: it has no [RDSSettings] section").arg(path);
  return QString();
}

QString SetupFileProblem(const QString& path) {
  TIniDocument ini;
  const QString why = LoadText(path, ini);
  if (!why.isEmpty()) return why;
  const QString info = QStringLiteral("SetupInfo");
  if (ini.ReadInteger(info, QStringLiteral("SYS_MAJ"), -1) < 0 ||
      ini.ReadInteger(info, QStringLiteral("SYS_MIN"), -1) < 0)
    return QStringLiteral(
               "%1 is not a system configuration file: it has no [SetupInfo] with SYS_MAJ and "
               "SYS_MIN")
        .arg(path);
  return QString();
}

QList<TFieldDiff> DiffIni(const TIniDocument& file, const TIniDocument& device) {
  QStringList sections = file.Sections();
  for (const QString& s : device.Sections())
    if (!sections.contains(s, Qt::CaseInsensitive)) sections << s;
  QList<TFieldDiff> out;
  for (const QString& sec : sections) {
    QStringList keys = file.Keys(sec);
    for (const QString& k : device.Keys(sec))
      if (!keys.contains(k, Qt::CaseInsensitive)) keys << k;
    for (const QString& k : keys) {
      const QString a = file.ReadString(sec, k), b = device.ReadString(sec, k);
      if (a != b || file.ValueExists(sec, k) != device.ValueExists(sec, k)) out.append({k, a, b});
    }
  }
  return out;
}

QList<TFieldDiff> DiffRds(TRdsModel& fromFile, TRdsModel& device) {
  TIniDocument a, b;
  SaveSettings(a, fromFile);
  SaveSettings(b, device);
  return DiffStored(a, b);
}

bool DiffSetup(const TIniDocument& file, const TProcSetup& device, const TProcModel& model,
               QList<TFieldDiff>& out) {
  TProcSetup wanted = device;
  if (!ReadSetupIni(wanted, file, model)) return false;
  TIniDocument a, b;
  WriteSetupIni(wanted, a, model);
  WriteSetupIni(device, b, model);
  out = DiffStored(a, b);
  return true;
}

QString DiffText(const QList<TFieldDiff>& diffs) {
  int width = 0;
  for (const TFieldDiff& d : diffs) width = std::max(width, static_cast<int>(d.Field.size()));
  QString text;
  for (const TFieldDiff& d : diffs)
    text += QStringLiteral("%1  file %2  device %3\n")
                .arg(d.Field.leftJustified(width), Shown(d.FileValue), Shown(d.DeviceValue));
  return text;
}
