#pragma once
// Moves the RDS model between the tool and the device's encoder: page writes
// (all entries or only the modified ones), page reads, the full read
// ("Read Coder", with the processor behind it), the full write
// ("Program Coder"), the reply handlers of item types 1 to 4 and the station
// ID update of devices without an RDS page.

#include <QString>

#include "TProcTransfer.h"
#include "TTransferHost.h"

class TRdsModel;

// Tags of the buttons that ask for a write, passed on as AltFunction.
inline constexpr int kRdsWriteAll = 1;
inline constexpr int kRdsWriteModified = 0x80;  // PS/RT: marked rows; AF: the selected list
// Tag of the "Get Info" button, which shares the page buttons' handler.
inline constexpr int kInfoButtonTag = 256;

enum class TReadCoderResult {
  Done,             // everything the device has was read
  Cancelled,        // port closed or the question answered No; nothing read
  Failed,           // a read failed (its dialog was shown); device view reset
  Aborted,          // the user aborted; device view reset, no dialog
  Refused,          // the identity refused the device; the window closes
  ProcessorFailed,  // RDS read, but presets or setup did not arrive (no dialog)
};

class TRdsTransfer {
 public:
  TRdsTransfer(const TDeviceLink& link, TRdsModel& model, TProcTransfer& proc, TTransferHost& host);
  TRdsTransfer(const TRdsTransfer&) = delete;
  TRdsTransfer& operator=(const TRdsTransfer&) = delete;

  // Registers the rc-1 handlers of types 1 to 4 (and those of the processor).
  void RegisterHandlers();
  // Read start of any item type the program reads: 0 to 4 here, 9 and 10 by
  // the processor transfer. The host's read-start handler calls it.
  TReadPrep PrepareRead(int type);

  // Writes page `item` (1 AF, 2 PS, 3 RT, 4 flags). AltFunction: 0 or
  // kRdsWriteAll for all entries, kRdsWriteModified for the marked rows or
  // the selected AF list. True when everything asked for was sent (a
  // cancelled empty-list question counts as success: nothing was to be sent).
  bool RdsWrite(int item, int AltFunction);
  // Reads page `item` (0 identity, 1..4) after the port check; the flags page
  // reads the identity first when it is not known. True on success.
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

  // "Read Coder". byUser: asks first and resets only the RDS model; without
  // it (connect, command line) the whole device view is reset. Then the
  // identity, everything of the RDS encoder and the processor's presets and
  // setup.
  TReadCoderResult ReadCoder(bool byUser);
  // "Program Coder": asks, then writes AF lists, PS, RadioText and flags,
  // stopping at the first failure. True when all four were written.
  bool ProgramCoder();
  // "Update" of the station ID: asks, stores the text in the setup record
  // and writes those 16 bytes.
  bool UpdateStationId(const QString& stationId);
  // The page buttons' shared handler: "Read" (tag 0) reads the page,
  // "Write"/"Write Modified" ask and write it, "Get Info" reads the identity.
  void PageButtonClick(int buttonTag, int pageTag);

  // Texts shown to the user.
  static QString ReadAllQuestion();
  static QString ProgramQuestion();
  static QString WriteQuestion();
  static QString StationIdQuestion();
  static QString PiEmptyText();

 private:
  bool Send(int type, int index, const QByteArray& block);

  TDeviceLink FLink;
  TRdsModel& FModel;
  TProcTransfer& FProc;
  TTransferHost& FHost;
};
