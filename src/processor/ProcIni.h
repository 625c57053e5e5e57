#pragma once
// Preset and system-setup records to and from INI documents (preset file,
// preset pack, system configuration, and the setup part of the RDS file).

#include <QString>

#include "ProcFields.h"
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

// A file of another format release asks whether to go on (current dialogs);
// any answer but Yes fails with the record unchanged. Only the keys of the
// given model are read; every other byte keeps its value.
bool ReadSetupIni(TProcSetup& record, const TIniDocument& ini, const TProcModel& model);
bool WriteSetupIni(const TProcSetup& record, TIniDocument& ini, const TProcModel& model);

// System configuration files (".varkosys"). Loading reads the file's setup
// keys into record (a missing file reads as empty: the release question, then
// defaults). Saving keeps the other sections and keys of an existing file and
// writes through a temporary file renamed over it; false when it did not
// reach the disk.
bool LoadSetupFile(const QString& path, TProcSetup& record, const TProcModel& model);
bool SaveSetupFile(const QString& path, const TProcSetup& record, const TProcModel& model);

// The question asked for a system file of another format release.
QString OtherReleaseQuestion();
