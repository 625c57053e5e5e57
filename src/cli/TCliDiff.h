#pragma once
// Configuration drift: what a file holds against what the device holds, field
// by field. Both sides go through the same file writer, so the comparison is
// of stored values (scaled, clamped, padded) and not of how a file was typed.

#include <QList>
#include <QString>

#include "ProcFields.h"
#include "u_processor.h"

class TIniDocument;
class TRdsModel;

struct TFieldDiff {
  QString Field;  // the file's key name
  QString FileValue, DeviceValue;
};

// Keys of all sections of either document whose values differ; a key only on
// one side counts, its other value empty.
QList<TFieldDiff> DiffIni(const TIniDocument& file, const TIniDocument& device);

// The RDS settings of two models (each is validated as a save would).
QList<TFieldDiff> DiffRds(TRdsModel& fromFile, TRdsModel& device);

// The file's setup keys laid over the device's record (as a write would: keys
// the file lacks keep the device's values), then both records compared. The
// file has been checked (OpenSetupFile) by the caller.
QList<TFieldDiff> DiffSetup(const TIniDocument& file, const TProcSetup& device,
                            const TProcModel& model);

// "FIELD  file "A"  device "B"", one line each; leading blanks of the 8-bit
// texts shown as blanks.
QString DiffText(const QList<TFieldDiff>& diffs);
