#include "TCliCommands.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <optional>

#include "ProcIni.h"
#include "RdsBlocks.h"
#include "RdsFile.h"
#include "TBackup.h"
#include "TCliArgs.h"
#include "TCliDevice.h"
#include "TCliDialogs.h"
#include "TCliDiff.h"
#include "TCliEnv.h"
#include "TCliExporter.h"
#include "TCliInput.h"
#include "TCliMeters.h"
#include "TCliRbds.h"
#include "TDeviceSession.h"
#include "TIniDocument.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "u_fwupdate.h"
#include "uploader.h"

namespace {

const QString kUdpRefusal =
    QStringLiteral("Firmware update not allowed through UDP.\r\nPlease use serial COM port or TCP");

// A progress line on stderr, only when it is a terminal.
class TProgressLine {
 public:
  explicit TProgressLine(TCliDevice& dev) : FOn(CliErrIsTerminal()) {
    if (!FOn) return;
    QObject::connect(&dev.Session(), &TDeviceSession::statusTextChanged, &FContext,
                     [this](const QString& s) { FStatus = s, Draw(); });
    QObject::connect(&dev.Session(), &TDeviceSession::progressChanged, &FContext,
                     [this](int p) { FPercent = p, Draw(); });
  }
  ~TProgressLine() { Clear(); }
  void Set(int p) {
    FPercent = p;
    Draw();
  }
  void Clear() {
    if (FOn && FDrawn) CliWriteErr(QStringLiteral("\r\033[K")), FDrawn = false;
  }

 private:
  void Draw() {
    if (!FOn) return;
    const int p = std::clamp(FPercent, 0, 100);
    const QByteArray bar = QByteArray(p / 5, '#') + QByteArray(20 - p / 5, ' ');
    CliWriteErr(QStringLiteral("\r\033[K[%1] %2% %3")
                    .arg(QString::fromLatin1(bar))
                    .arg(p, 3)
                    .arg(FStatus.left(50)));
    FDrawn = true;
  }
  QObject FContext;  // ends the connections with this line
  bool FOn;
  bool FDrawn = false;
  int FPercent = 0;
  QString FStatus;
};

class TRunner {
 public:
  TRunner(const TArgs& a, TCliDialogs& dlg) : A(a), Dlg(dlg) {}

  int Run() {
    const QString cmd = A.Pos.value(0);
    if (cmd == "info") return Info();
    if (cmd == "rds") return Rds();
    if (cmd == "setup") return Setup();
    if (cmd == "preset") return Preset();
    if (cmd == "backup") return Backup();
    if (cmd == "restore") return Restore();
    if (cmd == "station-id") return StationId();
    if (cmd == "passcode") return Passcode();
    if (cmd == "meters") return Meters();
    if (cmd == "firmware") return Firmware();
    return Usage(cmd.isEmpty() ? QStringLiteral("no command given")
                               : QStringLiteral("unknown command \"%1\"").arg(cmd));
  }

 private:
  const TArgs& A;
  TCliDialogs& Dlg;
  std::unique_ptr<TCliDevice> Dev;

  void Args(int count, const QString& what) {
    if (A.Pos.size() != count)
      throw TUsageError{A.Pos.size() < count
                            ? QStringLiteral("%1: missing %2").arg(A.Pos[0], what)
                            : QStringLiteral("%1: too many arguments").arg(A.Pos[0])};
  }
  void NoOptions(std::initializer_list<const char*> allowed) {
    for (const QString& f : A.Flags) {
      bool ok = f == "help";
      for (const char* x : allowed) ok = ok || f == x;
      if (!ok) throw TUsageError{QStringLiteral("%1: --%2 does not apply").arg(A.Pos[0], f)};
    }
    if (A.Values.contains("count") && A.Pos[0] != "meters")
      throw TUsageError{QStringLiteral("%1: --count does not apply").arg(A.Pos[0])};
    if (A.Values.contains("duration") && !(A.Pos[0] == "rds" && A.Pos.value(1) == "set"))
      throw TUsageError{QStringLiteral("%1: --duration does not apply").arg(A.Pos[0])};
  }

  int Fail(const QString& why) {
    // A line that went away is named first, with what became of a write
    // it cut short.
    if (Dev && Dev->Session().LinkLost()) {
      QString text = TDeviceSession::ClosedByDeviceText() + QStringLiteral(": ") + why;
      if (const QString check = Dev->CheckLostWrite(); !check.isEmpty())
        text += QStringLiteral("; ") + check;
      Err(text);
      return exitDevice;
    }
    Err(why);
    return exitDevice;
  }
  int DeviceFail() { return Fail(Dev->Error()); }
  // A question went unanswered for want of --yes.
  int Declined() {
    Err(QStringLiteral("stopped at the question \"%1\": give --yes to answer yes")
            .arg(Dlg.Declined().last()));
    return exitUsage;
  }

  bool Connect() {
    Dev = std::make_unique<TCliDevice>();
    return Dev->Open(ConnectionFrom(A));
  }
  // Connect, log in and identify a supported device.
  bool Identified() { return Connect() && Dev->Identify(); }
  bool NeedProcessor() {
    if (Dev->HasProcessor()) return true;
    Dev->SetError(QStringLiteral("the device has no audio processor"));
    return false;
  }

  // ---- info
  int Info() {
    Args(1, QString());
    NoOptions({"json"});
    if (!Connect() || !Dev->Identify(true)) return DeviceFail();
    const TIdentityReply& r = Dev->Identity();
    const TInfoRecord& i = r.Record;
    const bool ok = r.Kind == TIdentityReply::Accepted;
    auto ver = [](const uint8_t* v) {
      return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
    };
    auto text = [&](int off, int n) {
      QByteArray b(reinterpret_cast<const char*>(&i.Bytes[off]), n);
      const int z = b.indexOf('\0');
      return QString::fromLatin1(z >= 0 ? b.left(z) : b).trimmed();
    };
    const bool layout = r.Kind != TIdentityReply::OldLayout;
    QString why =
        r.Kind == TIdentityReply::OldLayout      ? QStringLiteral("older identity layout")
        : r.Kind == TIdentityReply::Incompatible ? QStringLiteral("Not Compatible with this device")
        : r.Kind == TIdentityReply::BadFirmware ? QStringLiteral("Firmware version not compatible.")
                                                : QString();
    if (A.Has("json")) {
      QJsonObject o;
      o["supported"] = ok;
      if (!ok) o["reason"] = why;
      o["lines"] = QJsonArray::fromStringList(r.Lines);
      if (layout && r.Kind != TIdentityReply::Incompatible) {
        o["product"] = text(37, 11);
        o["system_fw"] = ver(i.SystemFw());
        o["processor_fw"] = ver(i.ProcessorFw());
        o["hardware_rev"] = i.HardwareRev();
        o["bootloader_rev"] = i.BootloaderRev();
        o["serial"] = text(15, 22);
        o["mcu_id"] = QStringLiteral("%1").arg(i.McuId(), 2, 16, QLatin1Char('0')).toUpper();
        o["model_flags"] = i.ModelFlags();
        o["rds_generator"] = bool(i.ModelFlags() & 0x01);
        o["tv"] = i.IsTV();
        o["mpx"] = i.IsMpx();
        o["firmware_3_2"] = i.FirmwareRelease() >= 32;
      }
      Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
      for (const QString& l : r.Lines) Out(l);
      if (layout && r.Kind != TIdentityReply::Incompatible) {
        QStringList f;
        if (i.ModelFlags() & 0x01) f << "RDS generator";
        if (i.IsTV()) f << "TV";
        if (i.IsMpx()) f << "MPX";
        Out(QStringLiteral("Model flags:0x%1 (%2)")
                .arg(i.ModelFlags(), 2, 16, QLatin1Char('0'))
                .arg(f.isEmpty() ? QStringLiteral("none") : f.join(", ")));
      }
      Out(ok ? QStringLiteral("Supported:yes") : QStringLiteral("Supported:no (%1)").arg(why));
    }
    return exitOk;
  }

  // ---- RDS
  int Rds() {
    if (A.Pos.value(1) == QLatin1String("set")) return RdsSet();
    Args(3, QStringLiteral("read|write|diff FILE.rds"));
    NoOptions({"yes"});
    const QString sub = A.Pos[1], file = A.Pos[2];
    if (sub == "read") return RdsRead(file);
    if (sub == "write") return RdsWrite(file);
    if (sub == "diff") return RdsDiff(file);
    throw TUsageError{QStringLiteral("rds: unknown subcommand \"%1\"").arg(sub)};
  }
  // One PS or RadioText entry, read back: exit 0 only when the device holds it.
  int RdsSet() {
    Args(5, QStringLiteral("ps|rt ENTRY TEXT"));
    NoOptions({});
    const QString kind = A.Pos[2];
    if (kind != "ps" && kind != "rt")
      throw TUsageError{QStringLiteral("rds set: want ps or rt, not \"%1\"").arg(kind)};
    int entry = 0, duration = -1;
    if (!ParseInt(A.Pos[3], 1, kRdsEntries, entry))
      throw TUsageError{QStringLiteral("ENTRY must be 1 to %1").arg(kRdsEntries)};
    if (A.Values.contains("duration") && !ParseInt(A.Values["duration"], 0, 255, duration))
      throw TUsageError{QStringLiteral("--duration must be 0 to 255 (%1)")
                            .arg(kind == "ps" ? "seconds" : "minutes")};
    if (!Identified()) return DeviceFail();
    if (!Dev->HasRdsGenerator()) return Fail(QStringLiteral("the device has no RDS encoder"));
    const int type = kind == "ps" ? kRdsPs : kRdsRadioText;
    const QString text = FitRdsText(type, A.Pos[4]);
    if (text != A.Pos[4])
      Err(QStringLiteral("%1 %2 gets \"%3\"").arg(kind.toUpper()).arg(entry).arg(text));
    const TRdsEntryResult r = Dev->Session().WriteRdsEntry(type, entry - 1, text, duration, true);
    if (r.Confirmed) return exitOk;
    if (!r.Written)
      return Fail(
          QStringLiteral("writing %1 %2 failed: %3").arg(kind.toUpper()).arg(entry).arg(r.Error));
    return Fail(QStringLiteral("%1 %2: %3; the device holds \"%4\" (duration %5)")
                    .arg(kind.toUpper())
                    .arg(entry)
                    .arg(r.Error, r.Held)
                    .arg(r.HeldDuration));
  }
  int RdsRead(const QString& file) {
    TProgressLine bar(*(Dev = std::make_unique<TCliDevice>()));
    if (!Dev->Open(ConnectionFrom(A)) || !Dev->ReadAll()) return DeviceFail();
    if (!Dev->HasRdsGenerator()) return Fail(QStringLiteral("the device has no RDS encoder"));
    if (!SaveRdsFile(file, Dev->Rds, Dev->Proc.SetupRecord, Dev->Model()))
      return Err(QStringLiteral("cannot write %1").arg(file)), exitUsage;
    return exitOk;
  }
  // A file refused before any device is asked: exit 2, nothing sent.
  static int Refused(const TFileVerdict& v) {
    Err(v.Why + QStringLiteral("; nothing was sent"));
    return exitUsage;
  }
  // Loads a checked RDS document into the model; the questions of the write
  // are asked before anything is sent.
  int LoadRds(const TIniDocument& ini) {
    Dev->Rds.RdsCleanup();
    if (OlderRdsFile(ini) &&
        Dlg.MessageDlg(RdsVersionQuestion(), TDlgKind::Warning, mbYes | mbNo) != mrYes)
      return Declined();
    LoadSettings(ini, Dev->Rds);
    const int before = Dlg.Declined().size();
    Dev->Rds.Validate(false);
    if (Dlg.Declined().size() > before) return Declined();
    return exitOk;
  }
  // Empty when the RDS encoder took the model, else why not.
  QString ProgramRdsError() {
    // The command itself is the answer to "Transfer current dataset to RDS?".
    TCliDialogs yes(true);
    TDialogs::SetCurrent(&yes);
    const bool ok = Dev->Session().ProgramCoder();
    TDialogs::SetCurrent(&Dlg);
    return ok ? QString()
              : QStringLiteral("programming the RDS encoder failed: %1")
                    .arg(yes.Shown().value(yes.Shown().size() - 1));
  }
  int ProgramRds() {
    const QString why = ProgramRdsError();
    return why.isEmpty() ? exitOk : Fail(why);
  }
  int RdsWrite(const QString& file) {
    TIniDocument ini;
    const TFileVerdict v = OpenRdsFile(file, ini);
    if (v.Refused()) return Refused(v);
    // A file that lacks keys (cut short at a line end, or written by hand)
    // goes over what the encoder holds, so the keys it lacks keep their
    // values instead of becoming blanks and defaults on air.
    const bool over = !v.Lacking.isEmpty();
    Dev = std::make_unique<TCliDevice>();
    TProgressLine bar(*Dev);
    if (!Dev->Open(ConnectionFrom(A)) || !(over ? Dev->ReadAll() : Dev->Identify()))
      return DeviceFail();
    if (!Dev->HasRdsGenerator()) return Fail(QStringLiteral("the device has no RDS encoder"));
    if (over) {
      TQuietDialogs quiet(true);  // saving the device's lists asks nothing that matters
      TDialogs::SetCurrent(&quiet);
      ini = RdsIniOver(Dev->Rds, ini);
      TDialogs::SetCurrent(&Dlg);
      bar.Clear();
      Err(QStringLiteral("%1 lacks %2 of the RDS keys (%3); the encoder keeps its values for them")
              .arg(file)
              .arg(v.Lacking.size())
              .arg(SomeKeys(v.Lacking)));
    }
    if (int e = LoadRds(ini)) return e;
    return ProgramRds();
  }

  // ---- setup
  int Setup() {
    Args(3, QStringLiteral("read|write|diff FILE.varkosys"));
    NoOptions({"yes"});
    const QString sub = A.Pos[1], file = A.Pos[2];
    if (sub != "read" && sub != "write" && sub != "diff")
      throw TUsageError{QStringLiteral("setup: unknown subcommand \"%1\"").arg(sub)};
    TIniDocument ini;
    if (sub != "read") {
      const TFileVerdict v = OpenSetupFile(file, nullptr, ini);
      if (v.Refused()) return Refused(v);
      if (sub == "diff") return SetupDiff(file, ini);
      // Asked before any device is: another release's file is written only
      // when the user says so.
      if (v.Kind == TFileVerdict::TKind::OtherRelease &&
          Dlg.MessageDlg(OtherReleaseQuestion(), TDlgKind::Warning, mbYes | mbNo) != mrYes)
        return Declined();
    }
    if (!Identified() || !NeedProcessor()) return DeviceFail();
    if (!Dev->Session().ReadSetup()) return Fail(QStringLiteral("the setup did not arrive"));
    if (sub == "read") {
      TIniDocument out(file);
      WriteSetupIni(Dev->Proc.SetupRecord, out, Dev->Model());
      if (!out.Save(file)) return Err(QStringLiteral("cannot write %1").arg(file)), exitUsage;
      return exitOk;
    }
    return ApplySetupFile(file, ini);
  }
  // ---- drift: exit 0 equal, 1 different, 2 bad input, 3 device not read
  static int Differences(const QList<TFieldDiff>& diffs) {
    if (diffs.isEmpty()) return exitOk;
    CliWriteOut(DiffText(diffs));
    Err(QStringLiteral("%1 field(s) differ").arg(diffs.size()));
    return exitDiffer;
  }
  int RdsDiff(const QString& file) {
    // Bad input is told as such before a device is asked; the write takes
    // the same verdict.
    TIniDocument ini;
    if (const TFileVerdict v = OpenRdsFile(file, ini); v.Refused()) return Err(v.Why), exitUsage;
    TQuietDialogs quiet(true);  // a check changes nothing: no question matters
    TDialogs::SetCurrent(&quiet);
    TRdsModel fromFile;
    LoadSettings(ini, fromFile);
    TDialogs::SetCurrent(&Dlg);
    Dev = std::make_unique<TCliDevice>();
    if (!Dev->Open(ConnectionFrom(A)) || !Dev->ReadAll()) return DeviceFail(), exitNotRead;
    if (!Dev->HasRdsGenerator())
      return Fail(QStringLiteral("the device has no RDS encoder")), exitNotRead;
    TDialogs::SetCurrent(&quiet);
    const QList<TFieldDiff> diffs = DiffRds(fromFile, Dev->Rds);
    TDialogs::SetCurrent(&Dlg);
    return Differences(diffs);
  }
  int SetupDiff(const QString& file, const TIniDocument& ini) {
    if (!Identified() || !NeedProcessor()) return DeviceFail(), exitNotRead;
    if (!Dev->Session().ReadSetup())
      return Fail(QStringLiteral("the setup did not arrive")), exitNotRead;
    const TProcModel model = Dev->Model();
    if (const TFileVerdict v = CheckSetupIni(ini, file, &model); v.Refused())
      return Err(v.Why), exitUsage;
    return Differences(DiffSetup(ini, Dev->Proc.SetupRecord, model));
  }

  // The checked file's keys over the setup just read (keys it lacks keep
  // the device's values), then the whole record.
  int ApplySetupFile(const QString& file, const TIniDocument& ini) {
    TFileVerdict v;
    switch (TBackup::ApplySetupFile(Dev->Session(), file, ini, &v,
                                    [&file](const TFileVerdict& l) { SetupLacking(file, l); })) {
      case TBackup::TSetupApply::Refused:
        return Refused(v);
      case TBackup::TSetupApply::SendFailed:
        return Fail(QStringLiteral("writing the setup failed"));
      case TBackup::TSetupApply::Sent:
        break;
    }
    return exitOk;
  }
  static void SetupLacking(const QString& file, const TFileVerdict& v) {
    Err(QStringLiteral("%1 lacks %2 of this model's setup keys (%3); the device keeps its "
                       "values for them")
            .arg(file)
            .arg(v.Lacking.size())
            .arg(SomeKeys(v.Lacking)));
  }

  // ---- presets
  bool ReadProcessor() {
    if (!Identified() || !NeedProcessor()) return false;
    if (Dev->Session().ReadProcessor()) {
      // As the window does: with no meter reply yet, the setup's selected
      // input tells which selection byte puts a preset on air.
      Dev->Session().TakeProcessorRead();
      return true;
    }
    Dev->SetError(QStringLiteral("the presets or the setup did not arrive"));
    return false;
  }
  int Preset() {
    if (A.Pos.size() < 2) throw TUsageError{QStringLiteral("preset: missing subcommand")};
    NoOptions({});
    const QString sub = A.Pos[1];
    int n = 0;
    if (sub == "list") {
      Args(2, QString());
      if (!ReadProcessor()) return DeviceFail();
      const QStringList names = Dev->Session().PresetState().ListNames();
      for (int i = 0; i < names.size(); ++i)
        Out(QStringLiteral("%1%2 %3")
                .arg(i, 2)
                .arg(i == Dev->Session().PresetState().Remembered() ? QStringLiteral(" *")
                                                                    : QStringLiteral("  "))
                .arg(names[i]));
      return exitOk;
    }
    if (sub == "read") {
      Args(4, QStringLiteral("LISTINDEX FILE.varko"));
      if (!ParseInt(A.Pos[2], 0, 18, n))
        throw TUsageError{QStringLiteral("LISTINDEX must be 0 to 18")};
      if (!ReadProcessor()) return DeviceFail();
      if (n >= Dev->Session().PresetState().ListCount())
        return Fail(QStringLiteral("no preset at list index %1").arg(n));
      TIniDocument ini(A.Pos[3]);
      WritePresetIni(Dev->Proc.PresetTable[n + 1], ini);
      if (!ini.Save(A.Pos[3]))
        return Err(QStringLiteral("cannot write %1").arg(A.Pos[3])), exitUsage;
      return exitOk;
    }
    if (sub == "onair") {
      Args(3, QStringLiteral("FILE.varko"));
      TProcPreset p;
      if (const TFileVerdict v = ReadPresetFile(A.Pos[2], p); v.Refused()) return Refused(v);
      if (!ReadProcessor()) return DeviceFail();
      return Dev->Session().LoadToOnAir(p) ? exitOk
                                           : Fail(QStringLiteral("sending the preset failed"));
    }
    if (sub == "activate") {
      Args(3, QStringLiteral("LISTINDEX"));
      if (!ParseInt(A.Pos[2], 0, 18, n))
        throw TUsageError{QStringLiteral("LISTINDEX must be 0 to 18")};
      if (!ReadProcessor()) return DeviceFail();
      if (n >= Dev->Session().PresetState().ListCount())
        return Fail(QStringLiteral("no preset at list index %1").arg(n));
      const auto r = Dev->Session().ActivatePreset(n);
      if (r == TPresetManager::TActivate::Failed)
        return Fail(QStringLiteral("activating the preset failed"));
      if (r == TPresetManager::TActivate::Unchanged)
        Err(QStringLiteral("list index %1 is already on air").arg(n));
      return exitOk;
    }
    if (sub == "store") {
      Args(3, QStringLiteral("USERSLOT"));
      if (!ParseInt(A.Pos[2], 0, 7, n))
        throw TUsageError{QStringLiteral("USERSLOT must be 0 to 7")};
      if (!ReadProcessor()) return DeviceFail();
      // A failed store was shown as an error (printed) with what the slot holds.
      return Dev->Session().StorePreset(n) ? exitOk : exitDevice;
    }
    throw TUsageError{QStringLiteral("preset: unknown subcommand \"%1\"").arg(sub)};
  }

  // ---- backup / restore
  int Backup() {
    Args(2, QStringLiteral("DIR"));
    NoOptions({});
    const QString dir = A.Pos[1];
    if (!QDir().mkpath(dir)) return Err(QStringLiteral("cannot create %1").arg(dir)), exitUsage;
    TProgressLine bar(*(Dev = std::make_unique<TCliDevice>()));
    if (!Dev->Open(ConnectionFrom(A)) || !Dev->ReadAll()) return DeviceFail();
    if (!NeedProcessor()) return DeviceFail();
    if (const QString bad = TBackup::Save(Dev->Session(), dir); !bad.isEmpty())
      return Err(QStringLiteral("cannot write %1").arg(bad)), exitUsage;
    return exitOk;
  }

  int Restore() {
    Args(2, QStringLiteral("DIR"));
    NoOptions({"yes"});
    // Every file is checked before a device is asked, so a bad one changes
    // nothing.
    const TBackup::TFiles files = TBackup::Open(A.Pos[1]);
    if (!files.Found)
      return Err(QStringLiteral("%1 holds no backup (%2, %3)")
                     .arg(A.Pos[1], TBackup::SetupName(), TBackup::PackName())),
             exitUsage;
    if (files.Verdict.Refused()) return Refused(files.Verdict);
    if (files.Verdict.Kind == TFileVerdict::TKind::OtherRelease &&
        Dlg.MessageDlg(OtherReleaseQuestion(), TDlgKind::Warning, mbYes | mbNo) != mrYes)
      return Declined();

    TProgressLine bar(*(Dev = std::make_unique<TCliDevice>()));
    if (!Dev->Open(ConnectionFrom(A)) || !Dev->Identify() || !NeedProcessor()) return DeviceFail();
    if (files.HasRds && !Dev->HasRdsGenerator())
      return Fail(QStringLiteral("the device has no RDS encoder"));
    // The setup's keys of this model are checked before the first write too.
    if (const TFileVerdict v = TBackup::CheckModel(Dev->Session(), files); v.Refused())
      return Refused(v);
    if (files.HasRds)
      if (int e = LoadRds(files.Rds)) return e;

    TBackup::TRestoreHooks hooks;
    hooks.ProgramRds = [this] { return ProgramRdsError(); };
    hooks.Progress = [&bar](int percent) { bar.Set(percent); };
    hooks.SetupLacking = [&files](const TFileVerdict& v) { SetupLacking(files.SetupPath, v); };
    const TBackup::TRestoreResult r = TBackup::Restore(Dev->Session(), files, hooks);
    const QString failed = QStringLiteral("restore failed: %1").arg(r.Parts);
    switch (r.End) {
      case TBackup::TRestoreEnd::Done:
        return exitOk;
      case TBackup::TRestoreEnd::DeviceFailed:
        bar.Clear();
        return Fail(failed);
      case TBackup::TRestoreEnd::SetupRefused:
        Refused(r.SetupVerdict);
        bar.Clear();
        Err(failed);
        return exitUsage;
      case TBackup::TRestoreEnd::SetupSendFailed:
        Fail(QStringLiteral("writing the setup failed"));
        bar.Clear();
        Err(failed);
        return exitDevice;
    }
    return exitDevice;
  }

  // ---- station ID
  int StationId() {
    Args(2, QStringLiteral("TEXT"));
    NoOptions({});
    const QString id = A.Pos[1];
    if (id.size() > 16)
      throw TUsageError{QStringLiteral("the station ID has at most 16 characters")};
    for (QChar c : id)
      if (c.unicode() > 0xFF || c.unicode() < 0x20)
        throw TUsageError{QStringLiteral("the station ID takes printable 8-bit characters only")};
    if (!Identified() || !NeedProcessor()) return DeviceFail();
    if (!Dev->Session().ReadSetup()) return Fail(QStringLiteral("the setup did not arrive"));
    TCliDialogs yes(true);  // the command answers "Update Station ID ?"
    TDialogs::SetCurrent(&yes);
    const bool ok = Dev->Session().UpdateStationId(id);
    TDialogs::SetCurrent(&Dlg);
    return ok ? exitOk : Fail(QStringLiteral("writing the station ID failed"));
  }

  // ---- passcode
  int Passcode() {
    Args(3, QStringLiteral("change NEW"));
    NoOptions({"yes"});
    if (A.Pos[1] != "change")
      throw TUsageError{QStringLiteral("passcode: unknown subcommand \"%1\"").arg(A.Pos[1])};
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    if (!four.match(A.Pos[2]).hasMatch())
      throw TUsageError{QStringLiteral("the new passcode must be four digits")};
    const TCliConnection c = ConnectionFrom(A);
    Dev = std::make_unique<TCliDevice>();
    if (!Dev->Open(c)) return DeviceFail();
    int oldCode = 0, newCode = 0;
    {
      // The command answers the warning; the same-code question needs --yes.
      struct TWarnYes : TCliDialogs {
        TWarnYes(TCliDialogs& outer) : TCliDialogs(false), Outer(outer) {}
        int MessageDlg(const QString& t, TDlgKind k, int b, int d, const QString& ti) override {
          if (k == TDlgKind::Warning && (b & mbYes)) return mrYes;
          return Outer.MessageDlg(t, k, b, d, ti);
        }
        TCliDialogs& Outer;
      } warn(Dlg);
      TDialogs::SetCurrent(&warn);
      const bool go =
          ConfirmPasscodeChange(QString::number(c.PassCode), A.Pos[2], A.Pos[2], oldCode, newCode);
      TDialogs::SetCurrent(&Dlg);
      if (!go) return Dlg.Declined().isEmpty() ? exitUsage : Declined();
    }
    const TPasscodeChangeResult r = Dev->Session().ChangePasscode(oldCode, newCode);
    switch (r) {
      case TPasscodeChangeResult::Changed:
        Err(QStringLiteral(
            "the passcode stored in init.ini is unchanged; give the new one from now on "
            "(LUMOTUNE_PASSCODE, --passcode-file or --passcode)"));
        return exitOk;
      case TPasscodeChangeResult::LoginRefused:
        return Fail(QStringLiteral("the device refused the current passcode"));
      case TPasscodeChangeResult::LineLost:
        return Fail(QStringLiteral("the passcode change was cut short (see above)"));
      default:
        return Fail(QStringLiteral("the passcode was not changed"));
    }
  }

  // ---- meters
  int Meters() {
    Args(1, QString());
    NoOptions({"json"});
    int count = 0;
    if (A.Values.contains("count") && !ParseInt(A.Values["count"], 1, 1000000000, count))
      throw TUsageError{QStringLiteral("--count must be a positive number")};
    if (!Identified() || !NeedProcessor()) return DeviceFail();
    const bool json = A.Has("json");
    int printed = 0;
    bool done = false;
    int64_t last = TRuntime::Current().TickCount();
    Dev->StartMeters([&](const QByteArray& rec) {
      const TMeterValues v = DecodeMeters(rec);
      Out(json ? MetersJson(v) : MetersText(v));
      last = TRuntime::Current().TickCount();
      if (count > 0 && ++printed >= count) done = true;
    });
    constexpr int kSilentMs = 5000;
    while (!done) {
      WaitForFlag(TRuntime::Current(), 500, done);
      if (!Dev->Connected())
        return Fail(Dev->Session().LinkLost() ? QStringLiteral("no more meter readings")
                                              : QStringLiteral("the connection was lost"));
      if (!done && TRuntime::Current().TickCount() - last > kSilentMs)
        return Fail(QStringLiteral("no meter reply for %1 s").arg(kSilentMs / 1000));
    }
    return exitOk;
  }

  // ---- firmware
  int Firmware() {
    if (A.Pos.size() < 2) throw TUsageError{QStringLiteral("firmware: missing subcommand")};
    const QString sub = A.Pos[1];
    if (sub != "update" && sub != "verify")
      throw TUsageError{QStringLiteral("firmware: unknown subcommand \"%1\"").arg(sub)};
    Args(3, QStringLiteral("FILE"));
    NoOptions(sub == "update" ? std::initializer_list<const char*>{"verify", "no-verify"}
                              : std::initializer_list<const char*>{});
    const QString file = A.Pos[2];
    if (!QFileInfo(file).isFile()) return Err(QStringLiteral("no file %1").arg(file)), exitUsage;
    const TCliConnection c = ConnectionFrom(A);

    ClUploader up;
    up.ReportLines = [](const QString& l) { CliWriteErr(l + QLatin1Char('\n')); };
    const bool hex = file.endsWith(QLatin1String(".hex"), Qt::CaseInsensitive);
    if (hex)
      up.LoadFile(file);
    else
      up.LoadJob(file);
    if (!up.IsLoaded() || (sub == "verify" && up.Loaded() != tySingle))
      return Err(QStringLiteral("%1 is not a loadable %2")
                     .arg(file, hex ? "HEX file" : "firmware package")),
             exitUsage;
    if (sub == "verify" && c.Kind == TCliConnection::Udp) {
      Dlg.MessageDlg(kUdpRefusal, TDlgKind::Warning, mbOK);
      return exitUsage;
    }
    Dev = std::make_unique<TCliDevice>();
    if (!Dev->Open(c)) return DeviceFail();
    TProgressLine bar(*Dev);
    Dev->Session().AttachUploader(up);
    up.OnProgress = [&bar](void*, int p) { bar.Set(p); };
    if (sub == "verify") {
      Dev->Session().SetRawCharMode();
      return up.DoVerify() ? exitOk : Fail(QStringLiteral("verify failed"));
    }
    // Established flashing tools read back what they wrote unless told not to.
    if (A.Has("verify") && A.Has("no-verify"))
      throw TUsageError{QStringLiteral("give only one of --verify and --no-verify")};
    up.SetAutoVerify(!A.Has("no-verify"));
    TFirmwareUpdate fw(up);
    TCliDevice* dev = Dev.get();
    fw.SetLineEventMode = [dev](bool) { dev->Session().SetRawCharMode(); };
    // The command answers "This operation will update your equipment".
    struct TConfirmYes : TCliDialogs {
      TConfirmYes(TCliDialogs& outer) : TCliDialogs(false), Outer(outer) {}
      int MessageDlg(const QString& t, TDlgKind k, int b, int d, const QString& ti) override {
        if (k == TDlgKind::Confirmation) return mrYes;
        return Outer.MessageDlg(t, k, b, d, ti);
      }
      TCliDialogs& Outer;
    } confirm(Dlg);
    TDialogs::SetCurrent(&confirm);
    const bool ran = fw.UpdateClick();
    TDialogs::SetCurrent(&Dlg);
    bar.Clear();
    if (!ran)
      return c.Kind == TCliConnection::Udp ? exitUsage
                                           : Fail(QStringLiteral("the update did not run"));
    // The log above tells why a run failed.
    if (!fw.Outcome().Succeeded())
      return Fail(QStringLiteral("the update failed (see the log above)"));
    return exitOk;
  }
};

}  // namespace

int RunCli(const QStringList& args, const TCliEnv& env) {
  TCliEnvScope scope(env);
  std::optional<TRuntimeScope> runtime;
  if (env.Runtime) runtime.emplace(*env.Runtime);
  // The exporter watches many devices, so it has its own options.
  if (!args.isEmpty() && args[0] == QLatin1String("exporter")) return RunExporter(args.mid(1));
  // The automation input speaks to an exporter, not to a device.
  if (!args.isEmpty() && args[0] == QLatin1String("input")) return RunInput(args.mid(1));
  TArgs a;
  try {
    a = Parse(args);
  } catch (const TUsageError& e) {
    return Usage(e.Why);
  }
  if (a.Has("help") || a.Pos.isEmpty()) {
    const QString cmd = a.Pos.value(0);
    if (CommandHelp().contains(cmd))
      CliWriteOut(CommandHelp()[cmd]);
    else
      CliWriteOut(QString::fromUtf8(kMainHelp));
    if (a.Pos.isEmpty() && !a.Has("help")) return exitUsage;
    return exitOk;
  }
  if (IsRdsPiCommand(a)) return RunRdsPi(a);
  if (a.Values.contains("call") || a.Values.contains("decode"))
    return Usage(QStringLiteral("--call and --decode belong to rds pi"));
  TCliDialogs dialogs(a.Has("yes"));
  TDialogs* const outer = &TDialogs::Current();  // a caller's own, given back at the end
  TDialogs::SetCurrent(&dialogs);
  int rc = exitDevice;
  try {
    TRunner r(a, dialogs);
    rc = r.Run();
  } catch (const TUsageError& e) {
    rc = Usage(e.Why);
  }
  TDialogs::SetCurrent(outer);
  return rc;
}
