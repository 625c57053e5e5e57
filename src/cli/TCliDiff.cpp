#include "TCliDiff.h"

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

}  // namespace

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

QList<TFieldDiff> DiffSetup(const TIniDocument& file, const TProcSetup& device,
                            const TProcModel& model) {
  TProcSetup wanted = device;
  ApplySetupIni(wanted, file, model, true);
  TIniDocument a, b;
  WriteSetupIni(wanted, a, model);
  WriteSetupIni(device, b, model);
  return DiffStored(a, b);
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
