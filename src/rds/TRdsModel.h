#pragma once
// The whole RDS model the pages view and the transfer and file code fill.

#include <QString>
#include <array>

#include "RdsTypes.h"

enum class TValidateResult { Ok, Cancelled };

class TRdsModel {
 public:
  TRdsModel();

  TRdsTextTable PS;
  TRdsTextTable RT;
  std::array<TAfList, kRdsEntries> AfLists;
  // Compacted copy for a write of all lists; built by Validate.
  std::array<TAfCodeBlock, kRdsEntries> AfSendLists{};
  TRdsFlags Flags;

  // Setting Allow_875_AF: 87.5 MHz (code 0) is accepted.
  bool Allow875Af = false;
  double MinAfFrequency() const { return Allow875Af ? 87.5 : 87.6; }
  int MinAfCode() const { return Allow875Af ? 0 : 1; }
  bool IsValidAfCode(int code) const { return code >= MinAfCode() && code <= kAfMaxCode; }

  // Resets everything except the RDS-enabled switch and the AF list and
  // frequency names.
  void RdsCleanup();
  // Empties list n (0..23) including its names.
  void ClearAfList(int n);
  // Recounts every list, builds AfSendLists and asks or warns (current
  // dialogs). saving: for a file, where the 87.5 MHz warning is not shown.
  TValidateResult Validate(bool saving);

  static QString EmptyListsQuestion();
  static QString Af875Warning();

 private:
  static void EmptyCodes(TAfCodeBlock& b);
};
