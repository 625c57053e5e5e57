#pragma once
// Moves the RDS model between the tool and the device's encoder: page writes
// (all entries or only the modified ones), page reads, the read of all four
// pages, the full write ("Program Coder") and the reply handlers of item
// types 1 to 4. The device session runs "Read Coder" on top of it.

#include <QString>

#include "TTransferHost.h"

class TRdsModel;

// Tags of the buttons that ask for a write, passed on as AltFunction.
inline constexpr int kRdsWriteAll = 1;
inline constexpr int kRdsWriteModified = 0x80;  // PS/RT: marked rows; AF: the selected list

class TRdsTransfer {
 public:
  TRdsTransfer(const TDeviceLink& link, TRdsModel& model, TTransferHost& host);
  TRdsTransfer(const TRdsTransfer&) = delete;
  TRdsTransfer& operator=(const TRdsTransfer&) = delete;

  // Registers the rc-1 handlers of types 1 to 4.
  void RegisterHandlers();

  // Writes page `item` (1 AF, 2 PS, 3 RT, 4 flags). AltFunction: 0 or
  // kRdsWriteAll for all entries, kRdsWriteModified for the marked rows or
  // the selected AF list. True when everything asked for was sent (a
  // cancelled empty-list question counts as success: nothing was to be sent).
  bool RdsWrite(int item, int AltFunction);
  // Writes one PS or RadioText entry (item 2 or 3, index 0..23) as the
  // model holds it: one block, in the bracket of RdsWrite. True when the
  // device took it.
  bool WriteEntry(int item, int index);
  // Reads page `item` (1..4; 0 is the host's identity read) after the port
  // check; the flags page reads the identity first when it is not known.
  // True on success.
  bool RdsRead(int item);
  // The read of one page alone (1..4), as RdsRead runs it.
  bool ReadItem(int item);
  bool ReadAfLists();
  bool ReadPsNames();
  bool ReadRadioTexts();
  bool ReadFlags();
  // AF lists, RadioText, PS, flags; stops at the first failure (with its
  // dialog) or abort (silently).
  bool ReadAllRds();

  // "Program Coder": asks, then writes AF lists, PS, RadioText and flags,
  // stopping at the first failure. True when all four were written.
  bool ProgramCoder();
  // The page buttons' shared handler: "Read" (tag 0) reads the page,
  // "Write"/"Write Modified" ask and write it.
  void PageButtonClick(int buttonTag, int pageTag);

  // Texts shown to the user.
  static QString ProgramQuestion();
  static QString WriteQuestion();
  static QString PiEmptyText();

 private:
  bool Send(int type, int index, const QByteArray& block);

  // While WriteEntry runs: the one row written (else -1).
  int FOnlyRow = -1;
  // What a "Program Coder" running this write has written before it.
  QString FEarlier;

  TDeviceLink FLink;
  TRdsModel& FModel;
  TTransferHost& FHost;
};
