#pragma once
// Reply lines from the device: "<" rc type [index] data checksum ">".
// Checks frame and checksum, ties rc 1 answers to the waiting item read and
// hands each line to the handler registered for its rc and item type.

#include <QByteArray>
#include <functional>
#include <map>

#include "ItemTypes.h"

class TMycomm;
class TGetter;

// One checked reply line as a handler sees it.
struct TReplyLine {
  QByteArray line;  // the whole line, "<" to ">"
  int rc = 0;
  int type = 0;
  int index = -1;  // -1 when the line is too short to carry one (or rc is not 1)
  // 1-based position of the first data pair, for HexToBytes.
  int DataStart() const { return rc == rcRead ? 8 : 6; }
};

using TReplyHandler = std::function<void(const TReplyLine&)>;

class TDecoder {
 public:
  TDecoder(TMycomm& comm, TGetter& getter);
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Installs VaComm1RxFlag as the port's line event handler.
  void InstallRxFlagHandler();
  // The port's line event: everything received goes to Decode.
  void VaComm1RxFlag();
  // Checks and dispatches every reply line in `text`.
  void Decode(const QByteArray& text);

  // One handler per (rc, type); an empty handler removes the entry. Lines
  // without a handler are accepted and ignored. Only rc 1 and rc 2 reach
  // handlers.
  void RegisterHandler(int rc, int type, TReplyHandler handler);

  // On: only the event character raises events (line mode, replies are
  // decoded). Off: character events without a handler (block transfers and
  // the bootloader read the port themselves).
  void SetLineEventMode(bool on);
  // Before a read: line mode, the port's unread text dropped (a late answer
  // must not count for this read) and ">" as the event character.
  void StartLineRead();
  // The owner's port state handler, taken off while the serial port is
  // reopened for a mode change and put back afterwards.
  std::function<void(int oldState, int newState)> PortStateChanged;

  // Answers the current read still expects; every accepted rc 1 line counts
  // one down (it may go below 0).
  int PendingItems() const { return FPendingItems; }
  void SetPendingItems(int n) { FPendingItems = n; }

 private:
  bool Overflowing() const;
  void DecodeLine(const QByteArray& line);

  TMycomm& FComm;
  TGetter& FGetter;
  std::map<int, TReplyHandler> FHandlers;  // key: rc << 8 | type
  int FPendingItems = 0;
};
