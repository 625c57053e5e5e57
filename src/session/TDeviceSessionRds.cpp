// One PS or RadioText entry at a time: the write the automation input and
// "rds set" share, and the one-entry read that checks it or finds the
// entry's duration.
#include "HexUtils.h"
#include "RdsBlocks.h"
#include "TDeviceSession.h"
#include "TMycomm.h"
#include "TRdsTransfer.h"
#include "blk_comm.h"
#include "u_comm.h"

// Checks the type and index range and that the port is open, then reads one entry. FSingleRead
// holds the index only for the span of the GetItem call and is back at -1 afterwards. The request
// key is the type byte and the index byte as hex. The result is the inverse of FLastGetFailed
// after the call.
bool TDeviceSession::ReadRdsEntry(int itemType, int index) {
  if ((itemType != itPs && itemType != itRadioText) || index < 0 || index >= kRdsEntries)
    return false;
  if (!FComm->Active()) return false;
  FSingleRead = index;
  const uint8_t what[2] = {static_cast<uint8_t>(itemType), static_cast<uint8_t>(index)};
  FGetter->GetItem(*FComm, BytesToHex(what, 2), itemType, 0);
  FSingleRead = -1;
  return !FLastGetFailed;
}

namespace {
// The encoded block is what the device gets, so two rows are equal for the read-back exactly when
// their blocks match. PS returns its block; RT fills one.
QByteArray EntryBlock(int itemType, const TRdsTextRow& row) {
  if (itemType == itPs) return BuildPsBlock(row);
  QByteArray b;
  BuildRtBlock(row, b);
  return b;
}

// Turns the communicator's last error into the text a caller shows. Any other code, including no
// error at all, reads as an unconfirmed block.
QString WriteError(int lastError) {
  switch (lastError) {
    case TCommunicator::errLinkLost:
      return QStringLiteral("the connection was lost");
    case TCommunicator::errNak:
      return QStringLiteral("the device refused the block");
    case TCommunicator::errNoReady:
      return QStringLiteral("the device did not answer the write");
    case TCommunicator::errAborted:
      return QStringLiteral("aborted");
    default:
      return QStringLiteral("the device did not confirm the block");
  }
}
}  // namespace

TRdsEntryResult TDeviceSession::WriteRdsEntry(int itemType, int index, const QString& text,
                                              int duration, bool readBack) {
  TRdsEntryResult r;
  if ((itemType != itPs && itemType != itRadioText) || index < 0 || index >= kRdsEntries) {
    r.Error = QStringLiteral("no such entry");
    return r;
  }
  if (!FComm->Active()) {
    r.Error = QStringLiteral("the port is not open");
    return r;
  }
  std::array<bool, 24>& known = RdsKnown(itemType);
  TRdsTextTable& table = itemType == itPs ? RdsModel.PS : RdsModel.RT;
  // With no duration given and the device's entry not known, the read fills the table row first,
  // so the copy below carries the device's duration. A failed read stops before anything is
  // written.
  if (duration < 0 && !known[index] && !ReadRdsEntry(itemType, index)) {
    r.Error = QStringLiteral("the entry's duration could not be read");
    return r;
  }
  TRdsTextRow row = table.Rows[index];
  row.Text = FitRdsText(itemType, text);
  if (duration >= 0) row.Duration = QString::number(duration);
  row.Modified = false;
  const TRdsTextRow before = table.Rows[index];
  // WriteEntry gets only the type and index, so the new row must be in the table before the call.
  table.Rows[index] = row;
  if (!FRdsTransfer->WriteEntry(itemType, index)) {
    // What the device holds now is not known: the next write asks first.
    table.Rows[index] = before;
    known[index] = false;
    r.Error = WriteError(FCommunicator->LastError());
    return r;
  }
  known[index] = true;
  r.Written = true;
  r.Held = row.Text;
  r.HeldDuration = row.Duration.toInt();
  // Without a read-back, a confirmed write counts as confirmed.
  if (!readBack) {
    r.Confirmed = true;
    return r;
  }
  if (!ReadRdsEntry(itemType, index)) {
    r.Error = QStringLiteral("the entry could not be read back");
    return r;
  }
  // The read replaced table.Rows[index], so now is what the device reported. row is still what was
  // written.
  const TRdsTextRow& now = table.Rows[index];
  r.Held = now.Text;
  r.HeldDuration = now.Duration.toInt();
  r.Confirmed = EntryBlock(itemType, now) == EntryBlock(itemType, row);
  if (!r.Confirmed) r.Error = QStringLiteral("the device holds something else");
  return r;
}
