#pragma once
// The RDS configuration file (".rds"): an INI text in the 8-bit code page
// holding the whole RDS model, followed by the processor setup sections.
// Everything the Flags page shows (PI text, PTY, flags, station ID) lives in
// the model, so these routines need no window.

#include <QString>

#include "ProcFields.h"
#include "TFileVerdict.h"
#include "u_processor.h"

class TIniDocument;
class TRdsModel;

// The file version this program writes and checks against.
inline constexpr int kRdsFileVersionMaj = 0;
inline constexpr int kRdsFileVersionMin = 0;

// Leading blanks <-> one 0xFF byte each, only in the leading run: the INI
// reader trims values, so leading blanks would otherwise be lost.
QByteArray SwapLeadingChars(const QByteArray& text, char from, char to);

// Writes the "Version" and "RDSSettings" sections. Runs model.Validate(true):
// the count codes are recomputed and the empty-list question may be asked;
// the save goes on whatever the answer. Empty duration cells become "0".
void SaveSettings(TIniDocument& ini, TRdsModel& model);

enum class TRdsLoadResult {
  Loaded,
  Missing,  // no such file: the model holds all defaults
  Older,    // an older major version not accepted: the model is reset, nothing read
  Refused,  // not an RDS file (see its verdict): the model is unchanged
};

// Checks a document before it is read as an RDS file: it must have the
// [RDSSettings] section and hold RDS keys. Taken lists the keys the reader
// takes; Lacking those the writer always writes that the file does not hold
// (the reader gives them their defaults). name: the file as messages show it.
TFileVerdict CheckRdsIni(const TIniDocument& ini, const QString& name);
// The file read as text and checked.
TFileVerdict OpenRdsFile(const QString& path, TIniDocument& ini);
QString RdsFileKind();
// The document a write takes when a file lacks keys: what the device holds
// (its model saved as a file would be) with the file's keys over it, so a
// key the file lacks keeps the device's value. Saving runs the model's
// validation: its question goes through the current dialogs.
TIniDocument RdsIniOver(TRdsModel& device, const TIniDocument& file);
// Reads the two sections of the file fname into the model (which the caller
// has reset), whatever version wrote it: the caller asks RdsVersionQuestion()
// first when OlderRdsFile says so.
TRdsLoadResult LoadSettings(const QString& fname, TRdsModel& model);
TRdsLoadResult LoadSettings(const TIniDocument& ini, TRdsModel& model);

// The whole save: an existing file is read first so keys that are not written
// again survive; the RDS sections, then the setup record through the setup
// writer; written via a temporary file. False when the file could not be
// written (the target is then unchanged).
bool SaveRdsFile(const QString& fname, TRdsModel& model, const TProcSetup& setup,
                 const TProcModel& procModel);
// The whole load: a file that exists is checked first and, when refused,
// leaves the model as it was; otherwise reset the model, then LoadSettings.
// A file of an older major version (verdict OtherRelease) is read only with
// acceptOlder: the caller asks, then loads again. The setup sections are not
// applied (see the note in RdsFile.cpp).
TRdsLoadResult LoadRdsFile(const QString& fname, TRdsModel& model, TFileVerdict* verdict = nullptr,
                           bool acceptOlder = false);

// Written by an older major version of the program (CheckRdsIni's verdict
// is then OtherRelease).
bool OlderRdsFile(const TIniDocument& ini);
// The question asked for a file of an older major version.
QString RdsVersionQuestion();
