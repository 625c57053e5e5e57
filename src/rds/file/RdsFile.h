#pragma once
// The RDS configuration file (".rds"): an INI text in the 8-bit code page
// holding the whole RDS model, followed by the processor setup sections.
// Everything the Flags page shows (PI text, PTY, flags, station ID) lives in
// the model, so these routines need no window.

#include <QString>

#include "ProcFields.h"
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
  Missing,   // no such file: the model holds all defaults
  Declined,  // the version question was answered No: nothing was read
};
// Reads the two sections of the file fname into the model (which the caller
// has reset). The version question goes through the current dialogs.
TRdsLoadResult LoadSettings(const QString& fname, TRdsModel& model);
TRdsLoadResult LoadSettings(const TIniDocument& ini, TRdsModel& model);

// The whole save: an existing file is read first so keys that are not written
// again survive; the RDS sections, then the setup record through the setup
// writer; written via a temporary file. False when the file could not be
// written (the target is then unchanged).
bool SaveRdsFile(const QString& fname, TRdsModel& model, const TProcSetup& setup,
                 const TProcModel& procModel);
// The whole load: reset the model, then LoadSettings. The setup sections are
// not applied (see the note in RdsFile.cpp).
TRdsLoadResult LoadRdsFile(const QString& fname, TRdsModel& model);

// The question asked for a file of an older major version.
QString RdsVersionQuestion();
