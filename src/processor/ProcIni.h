#pragma once
// Preset and system-setup records to and from INI documents (preset file,
// preset pack, system configuration, and the setup part of the RDS file).

#include <QString>

#include "ProcFields.h"
#include "TFileVerdict.h"
#include "u_processor.h"

class TIniDocument;

// The format releases this program writes and expects.
inline constexpr int kDspVersion = 1;
inline constexpr int kPresetVersion = 0;
inline constexpr int kSysMajor = 3;
inline constexpr int kSysMinor = 0;

// Sections ProcInfo/ProcParams, or ProcInfo_k/ProcParams_k with the suffix.
// Fails silently on a wrong DSP_VERSION or PRESET_VERSION, and then leaves
// the record unchanged. On success the slot byte and the not-interpreted
// bytes are 0.
bool ReadPresetIni(TProcPreset& record, const TIniDocument& ini, bool withSuffix = false,
                   int k = 0);
bool WritePresetIni(const TProcPreset& record, TIniDocument& ini, bool withSuffix = false,
                    int k = 0);

// A file of another format release is read only with acceptOtherRelease
// (the caller asks OtherReleaseQuestion() first); otherwise it fails with the
// record unchanged. Only the keys of the given model are read; every other
// byte keeps its value.
bool ReadSetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model,
                  bool acceptOtherRelease = false);
bool WriteSetupIni(const TProcSetup& record, TIniDocument& ini, const TProcModel& model);

// Checks a preset (or pack entry k) before it is read: a file of this format
// holding every value of a preset, each a number its field can hold. Name is
// the only key that may be missing (it then reads as "DEFAULT"). name is the
// file as messages show it.
TFileVerdict CheckPresetIni(const TIniDocument& ini, const QString& name, bool withSuffix = false,
                            int k = 0);
// A preset file read whole, or the verdict that refused it (record unchanged).
TFileVerdict ReadPresetFile(const QString& path, TProcPreset& record);
// The nine presets of a pack; a pack with one bad entry is refused whole.
inline constexpr int kPackSize = 9;
TFileVerdict ReadPackFile(const QString& path, TProcPreset (&records)[kPackSize]);

// Checks a system configuration file: text, the [SetupInfo] release keys, at
// least one setup key, every value a number its field can hold. A real setup
// file of another release gives OtherRelease (the caller asks). With a model,
// only its keys are checked and those the file does not hold are listed as
// Lacking; without one (the device not yet known) every key the file holds
// is checked.
TFileVerdict CheckSetupIni(const TIniDocument& ini, const QString& name, const TProcModel* model);
TFileVerdict OpenSetupFile(const QString& path, const TProcModel* model, TIniDocument& ini);
// The file's keys of the model into record, without asking. keepLacking: a
// key the file does not hold keeps the record's value instead of its default.
void ApplySetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model,
                   bool keepLacking);

// System configuration files (".varkosys"). Loading checks the file first: a
// refused file changes nothing and its verdict is returned; a file of another
// release is read only with acceptOtherRelease, else the record is unchanged
// and the verdict is OtherRelease (the caller asks, then loads again). Keys of the model the file
// lacks take their defaults. Saving keeps the other sections and keys of an existing file and
// writes through a temporary file renamed over it; false when it did not reach the disk.
TFileVerdict LoadSetupFile(const QString& path, TProcSetup& record, const TProcModel& model,
                           bool acceptOtherRelease = false);
bool SaveSetupFile(const QString& path, const TProcSetup& record, const TProcModel& model);

// The kinds as messages name them.
QString PresetFileKind();
QString PackFileKind();
QString SetupFileKind();

// The question asked for a system file of another format release.
QString OtherReleaseQuestion();
