#include "TBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>

#include "RdsFile.h"
#include "TDeviceSession.h"

namespace {

// What a restore has written so far, part by part in the order written,
// so that a failure tells what the device holds from the backup and what
// it still holds from before.
class TRestoreParts {
 public:
  explicit TRestoreParts(bool rds) {
    if (rds) FParts.append({QStringLiteral("RDS data"), QString()});
    FParts.append({QStringLiteral("user presets"), QString()});
    FParts.append({QStringLiteral("setup"), QString()});
    FParts.append({QStringLiteral("preset on air"), QStringLiteral("not selected")});
  }
  void Set(const QString& part, const QString& state) {
    for (auto& p : FParts)
      if (p.first == part) p.second = state;
  }
  // "RDS data: written; user presets: not written; ..."
  QString Text() const {
    QStringList t;
    for (const auto& p : FParts)
      t << p.first + QStringLiteral(": ") +
               (p.second.isEmpty() ? QStringLiteral("not written") : p.second);
    return t.join(QStringLiteral("; "));
  }

 private:
  QList<QPair<QString, QString>> FParts;
};

QString NotWritten(const QString& why) {
  return QStringLiteral("not written (%1)").arg(why);
}

}  // namespace

QString TBackup::Save(TDeviceSession& s, const QString& dir) {
  const QDir d(dir);
  TProcessorData& proc = s.ProcData;
  if (s.HasRdsGenerator() &&
      !SaveRdsFile(d.filePath(RdsName()), s.RdsModel, proc.SetupRecord, s.Model()))
    return d.filePath(RdsName());
  TIniDocument sys;
  WriteSetupIni(proc.SetupRecord, sys, s.Model());
  if (!sys.Save(d.filePath(SetupName()))) return d.filePath(SetupName());
  TIniDocument pack;
  for (int k = 0; k < kPackSize; ++k)
    WritePresetIni(proc.PresetTable[kFirstUserEntry + k], pack, true, k);
  if (!pack.Save(d.filePath(PackName()))) return d.filePath(PackName());
  TIniDocument onAir;
  WritePresetIni(proc.PresetTable[kOnAirEntry], onAir);
  if (!onAir.Save(d.filePath(OnAirName()))) return d.filePath(OnAirName());
  return QString();
}

TBackup::TFiles TBackup::Open(const QString& dir) {
  TFiles f;
  const QDir d(dir);
  f.SetupPath = d.filePath(SetupName());
  f.Found = QFileInfo(f.SetupPath).isFile() && QFileInfo(d.filePath(PackName())).isFile();
  if (!f.Found) return f;
  if (f.Verdict = ReadPackFile(d.filePath(PackName()), f.Pack); f.Verdict.Refused()) return f;
  if (QFileInfo::exists(d.filePath(OnAirName()))) {
    TProcPreset onAir;
    if (f.Verdict = ReadPresetFile(d.filePath(OnAirName()), onAir); f.Verdict.Refused()) return f;
  }
  const TFileVerdict sys = OpenSetupFile(f.SetupPath, nullptr, f.Setup);
  if (sys.Refused()) return f.Verdict = sys, f;
  f.HasRds = QFileInfo::exists(d.filePath(RdsName()));
  if (f.HasRds) {
    TFileVerdict v = OpenRdsFile(d.filePath(RdsName()), f.Rds);
    if (v.Readable() && !v.Lacking.isEmpty())
      v = TFileVerdict::Refuse(TFileVerdict::TKind::CutShort,
                               QStringLiteral("%1 is cut short: it lacks %2 of the RDS keys (%3)")
                                   .arg(d.filePath(RdsName()))
                                   .arg(v.Lacking.size())
                                   .arg(SomeKeys(v.Lacking)));
    if (v.Refused()) return f.Verdict = v, f;
  }
  f.Verdict = sys;
  return f;
}

TFileVerdict TBackup::CheckModel(const TDeviceSession& s, const TFiles& files) {
  const TProcModel model = s.Model();
  return CheckSetupIni(files.Setup, files.SetupPath, &model);
}

TBackup::TSetupApply TBackup::ApplySetupFile(
    TDeviceSession& s, const QString& file, const TIniDocument& ini, TFileVerdict* verdict,
    const std::function<void(const TFileVerdict&)>& lacking) {
  const TProcModel model = s.Model();
  const TFileVerdict v = CheckSetupIni(ini, file, &model);
  if (verdict) *verdict = v;
  if (v.Refused()) return TSetupApply::Refused;
  if (!v.Lacking.isEmpty() && lacking) lacking(v);
  ApplySetupIni(s.ProcData.SetupRecord, ini, model, true);
  return s.SendSetup(s.ProcData.SetupRecord) ? TSetupApply::Sent : TSetupApply::SendFailed;
}

TBackup::TRestoreResult TBackup::Restore(TDeviceSession& s, const TFiles& files,
                                         const TRestoreHooks& hooks) {
  TRestoreResult r;
  TRestoreParts parts(files.HasRds);
  auto end = [&](TRestoreEnd how) {
    r.End = how;
    r.Parts = parts.Text();
    return r;
  };
  auto failed = [&](const QString& part, const QString& state) {
    parts.Set(part, state);
    return end(TRestoreEnd::DeviceFailed);
  };
  const QString kRdsPart = QStringLiteral("RDS data"),
                kPresetsPart = QStringLiteral("user presets"), kSetupPart = QStringLiteral("setup"),
                kOnAirPart = QStringLiteral("preset on air");
  const TProcPreset* pack = files.Pack;
  const TProcessorData& proc = s.ProcData;
  if (files.HasRds) {
    const QString why = hooks.ProgramRds   ? hooks.ProgramRds()
                        : s.ProgramCoder() ? QString()
                                           : QStringLiteral("programming the RDS encoder failed");
    // Program Coder writes item by item: a failure may leave part of it written.
    if (!why.isEmpty())
      return failed(kRdsPart, QStringLiteral("not completely written (%1)").arg(why));
    parts.Set(kRdsPart, QStringLiteral("written"));
  }
  if (!s.ReadProcessor())
    return failed(kPresetsPart,
                  NotWritten(QStringLiteral("the presets or the setup did not arrive")));
  // User presets reach their slots the way the window stores them: sent as
  // on-air preset, then stored (and checked). The modified preset goes last.
  // Sending on air always leaves a listed modified preset; a device cannot
  // drop it again.
  for (int k = 0; k < TPresetManager::kUserSlots; ++k) {
    if (hooks.Progress) hooks.Progress(k * 100 / 9);
    if (s.SendOnAir(pack[k], true) != TPresetManager::TUpdate::Sent)
      return failed(kPresetsPart,
                    PresetsPartly(k, QStringLiteral("sending USER %1 failed").arg(k + 1)));
    if (!s.StorePreset(k)) return failed(kPresetsPart, PresetsPartly(k, s.StoreError()));
  }
  if (s.SendOnAir(pack[8], true) != TPresetManager::TUpdate::Sent)
    return failed(kPresetsPart,
                  PresetsPartly(TPresetManager::kUserSlots, QStringLiteral("sending it failed")));
  // What a preset file holds of each preset, read back once more.
  if (!s.ReadProcessor())
    return failed(
        kPresetsPart,
        QStringLiteral("sent, but not read back (the presets or the setup did not arrive)"));
  for (int k = 0; k < TPresetManager::kUserSlots; ++k)
    if (!SameAsFile(proc.PresetTable[kFirstUserEntry + k], pack[k]))
      return failed(kPresetsPart,
                    QStringLiteral("written, but USER %1 differs from the backup").arg(k + 1));
  if (!SameAsFile(proc.PresetTable[kModifiedEntry], pack[8]))
    return failed(kPresetsPart,
                  QStringLiteral("written, but the modified preset differs from the backup"));
  parts.Set(kPresetsPart, QStringLiteral("written"));
  switch (ApplySetupFile(s, files.SetupPath, files.Setup, &r.SetupVerdict, hooks.SetupLacking)) {
    case TSetupApply::Refused:
      parts.Set(kSetupPart, NotWritten(QStringLiteral("see above")));
      return end(TRestoreEnd::SetupRefused);
    case TSetupApply::SendFailed:
      parts.Set(kSetupPart, NotWritten(QStringLiteral("writing the setup failed")));
      return end(TRestoreEnd::SetupSendFailed);
    case TSetupApply::Sent:
      break;
  }
  parts.Set(kSetupPart, QStringLiteral("written"));
  // The setup selects the preset on air; a single-byte write makes the
  // device take it (a whole-setup write keeps an edited on-air preset).
  int sel = 0;
  if (s.PutSetupSelectionOnAir(&sel) == TPresetManager::TActivate::Failed)
    return failed(kOnAirPart, QStringLiteral("list index %1 not put on air").arg(sel));
  return end(TRestoreEnd::Done);
}

bool TBackup::SameAsFile(const TProcPreset& a, const TProcPreset& b) {
  TIniDocument x, y;
  WritePresetIni(a, x);
  WritePresetIni(b, y);
  return x.ToBytes() == y.ToBytes();
}

QString TBackup::PresetsPartly(int stored, const QString& why) {
  if (stored == 0) return NotWritten(why);
  const QString done = stored == 1 ? QStringLiteral("USER 1 written")
                                   : QStringLiteral("USER 1-%1 written").arg(stored);
  const QString rest = stored == TPresetManager::kUserSlots - 1
                           ? QStringLiteral("USER 8 and the modified preset")
                       : stored == TPresetManager::kUserSlots
                           ? QStringLiteral("the modified preset")
                           : QStringLiteral("USER %1-8 and the modified preset").arg(stored + 1);
  return QStringLiteral("%1, %2 not (%3)").arg(done, rest, why);
}
