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

// The file's setup keys laid over the device's record (as a write would), then
// both records compared. False when the file's keys cannot be read.
bool DiffSetup(const TIniDocument& file, const TProcSetup& device, const TProcModel& model,
               QList<TFieldDiff>& out);

// Whether a file can be what the diff commands compare, judged before any
// device is asked: text without control characters, with the section that
// holds the settings. Empty when it can, else why not (naming the file).
QString RdsFileProblem(const QString& path);
QString SetupFileProblem(const QString& path);

// "FIELD  file "A"  device "B"", one line each; leading blanks of the 8-bit
// texts shown as blanks.
QString DiffText(const QList<TFieldDiff>& diffs);
