/*
 * Keeps each AF list in block form: byte 0 a count code, positions 1..25 frequency codes with
 * kAfEmpty for a free slot, and a last sum byte that emptying a list preserves. Validate must run
 * before a write of all lists, because it recounts every list and builds the compacted AfSendLists
 * that the transfer sends; it also asks and warns through the current dialogs.
 */
#include "TRdsModel.h"

#include "TDialogs.h"

TRdsModel::TRdsModel() {
  for (int n = 0; n < kRdsEntries; ++n) ClearAfList(n);
  for (auto& b : AfSendLists) EmptyCodes(b);
}

void TRdsModel::EmptyCodes(TAfCodeBlock& b) {
  b.fill(kAfEmpty);
  b[0] = kAfCountBase;
  b[kAfBlockSize - 1] = 0;  // filled in just before sending
}

// Unlike ClearAfList, this keeps the list and frequency names; each list's codes are emptied but
// its last byte stays.
void TRdsModel::RdsCleanup() {
  const bool rdsEnabled = Flags.RdsEnabled;  // lives on the system page
  Flags = TRdsFlags();
  Flags.RdsEnabled = rdsEnabled;
  RT.Reset();
  PS.Reset();
  for (auto& l : AfLists) {
    const uint8_t sum = l.Codes[kAfBlockSize - 1];
    EmptyCodes(l.Codes);
    l.Codes[kAfBlockSize - 1] = sum;
  }
}

void TRdsModel::ClearAfList(int n) {
  if (n < 0 || n >= kRdsEntries) return;
  TAfList& l = AfLists[n];
  const uint8_t sum = l.Codes[kAfBlockSize - 1];
  EmptyCodes(l.Codes);
  l.Codes[kAfBlockSize - 1] = sum;
  l.ListName.clear();
  for (auto& s : l.FreqNames) s.clear();
}

QString TRdsModel::EmptyListsQuestion() {
  return QStringLiteral(
      "Some empty frequency lists were found.\r\nSince is not allowed to send empty lists, they "
      "had been automatically removed.\r\nContinue anyway?\r\n");
}

QString TRdsModel::Af875Warning() {
  return QStringLiteral(
      "One or more 87.5MHz AFs were found into the lists.\r\nAccording to the RDS standard, this "
      "frequency should not \r\nbe used, since the lowest frequency is 87.6MHz .\r\nThe RDS "
      "encoder will anyway send this non-standard code.");
}

// Example: with only lists 0 and 2 holding codes, list 2 is copied to AfSendLists[1], moved
// becomes true and the question is asked; a list of three codes gets count code kAfCountBase + 3.
// Only a No to that question gives Cancelled; the 87.5 MHz warning never does.
TValidateResult TRdsModel::Validate(bool saving) {
  bool has875 = false;
  for (auto& l : AfLists) {
    int n = 0;
    for (int r = 1; r <= kAfFreqs; ++r) {
      if (l.Codes[r] != kAfEmpty) ++n;
      if (l.Codes[r] == 0) has875 = true;
    }
    l.Codes[0] = static_cast<uint8_t>(kAfCountBase + n);
  }

  // The device takes no empty list in the middle: non-empty lists move up.
  for (auto& b : AfSendLists) EmptyCodes(b);
  int next = 0;
  bool moved = false;
  for (int i = 0; i < kRdsEntries; ++i) {
    if (AfLists[i].Codes[0] == kAfCountBase) continue;
    moved = moved || next != i;
    AfSendLists[next++] = AfLists[i].Codes;
  }

  TDialogs& dlg = TDialogs::Current();
  if (moved && dlg.MessageDlg(EmptyListsQuestion(), TDlgKind::Information, mbYes | mbNo) != mrYes)
    return TValidateResult::Cancelled;
  if (!saving && has875) dlg.MessageDlg(Af875Warning(), TDlgKind::Warning, mbOK);
  return TValidateResult::Ok;
}
