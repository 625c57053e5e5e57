#pragma once
// A backup of the device in one folder: the RDS data, the setup, the user
// presets with the modified one and the preset on air, one file each; and
// the restore that writes them back part by part, telling what the device
// holds from the backup when a part fails. Without widgets: the front end
// asks the questions and words the messages.

#include <QString>
#include <functional>

#include "ProcIni.h"
#include "TFileVerdict.h"
#include "TIniDocument.h"
#include "u_processor.h"

class TDeviceSession;

class TBackup {
 public:
  // The file names inside a backup folder.
  static QString RdsName() { return QStringLiteral("device.rds"); }
  static QString SetupName() { return QStringLiteral("system.varkosys"); }
  static QString PackName() { return QStringLiteral("user-presets.varkopack"); }
  static QString OnAirName() { return QStringLiteral("onair.varko"); }

  // Writes what the session read ("Read Coder") into dir, which exists.
  // Empty, or the path that could not be written.
  static QString Save(TDeviceSession& session, const QString& dir);

  // A backup folder read and checked before any device is asked, so that a
  // bad file changes nothing. A backup is written whole: an RDS file lacking
  // keys is damaged.
  struct TFiles {
    bool Found = false;  // the setup and the preset pack are there
    // The first refusal; else the setup's verdict (OtherRelease: the
    // front end asks before writing).
    TFileVerdict Verdict;
    QString SetupPath;
    TIniDocument Setup;
    TProcPreset Pack[kPackSize];
    bool HasRds = false;
    TIniDocument Rds;
  };
  static TFiles Open(const QString& dir);
  // The setup's keys of the connected device's model.
  static TFileVerdict CheckModel(const TDeviceSession& session, const TFiles& files);

  // The keys of a checked setup file over the setup just read (keys it
  // lacks keep the device's values), then the whole record sent. *verdict
  // gets the file's verdict; lacking(verdict) is told before the write.
  enum class TSetupApply { Sent, Refused, SendFailed };
  static TSetupApply ApplySetupFile(TDeviceSession& session, const QString& file,
                                    const TIniDocument& ini, TFileVerdict* verdict,
                                    const std::function<void(const TFileVerdict&)>& lacking);

  struct TRestoreHooks {
    // Programs the RDS model into the encoder; empty when it took it, else
    // why not. Unset: the session's "Program Coder" with the dialogs current.
    std::function<QString()> ProgramRds;
    std::function<void(int percent)> Progress;
    // The setup file lacks keys of this model (told, not refused).
    std::function<void(const TFileVerdict&)> SetupLacking;
  };
  enum class TRestoreEnd {
    Done,
    DeviceFailed,     // a part failed on the device
    SetupRefused,     // the setup file does not fit the model (Verdict)
    SetupSendFailed,  // the setup write failed
  };
  struct TRestoreResult {
    TRestoreEnd End = TRestoreEnd::Done;
    // "RDS data: written; user presets: not written (why); ..." in the
    // order written.
    QString Parts;
    TFileVerdict SetupVerdict;
  };
  // Writes files to the identified session: the RDS model (loaded from
  // files.Rds by the caller), the user presets sent on air, stored and read
  // back, the modified preset, the setup, and the preset the setup selects
  // put on air.
  static TRestoreResult Restore(TDeviceSession& session, const TFiles& files,
                                const TRestoreHooks& hooks = {});

  // Equal as far as a preset file holds a preset.
  static bool SameAsFile(const TProcPreset& a, const TProcPreset& b);
  // "USER 1-k written, USER k+1-8 and the modified preset not (why)".
  static QString PresetsPartly(int stored, const QString& why);
};
