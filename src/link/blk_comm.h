#pragma once
// Block writes to the device: a framed "02" command, the device's carriage
// return, the block as hex pairs ending in its block sum, then ACK or NAK.
// Up to five attempts with escape characters between them, and an abort that
// the user can request at any time and that the next attempt consumes.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

#include "blk_frame.h"

class TMycomm;
class TRuntimeTimer;

// True where the character-by-character serial variant is not needed, which
// is every system except old pre-Vista Windows.
bool DetectEventMode();

class TCommunicator {
 public:
  // FLastErr values.
  // errLinkLost: the line went away during the write (see BlockSent).
  enum : int {
    errNone = 0,
    errNoReady = 1,
    errNak = 2,
    errAborted = 4,
    errLinkLost = 8,
    errNoAnswer = 0x8000
  };
  static constexpr char chCR = 0x0D, chACK = 0x06, chNAK = 0x15, chESC = 0x1B;
  // The pauses a write keeps: before its first attempt, and before each
  // attempt's command (the device's receive side settles).
  static constexpr int kPauseBeforeWriteMs = 50;
  static constexpr int kPauseBeforeCommandMs = 50;

  // Takes its timer from the runtime that is current at creation.
  TCommunicator();
  ~TCommunicator();
  TCommunicator(const TCommunicator&) = delete;
  TCommunicator& operator=(const TCommunicator&) = delete;

  // The write the rest of the program uses: up to five attempts.
  bool TxSafe(TMycomm& comm, const QByteArray& command, int size, const uint8_t* block);
  // Single attempts. `command` is the complete framed command.
  bool TxBlock(TMycomm& comm, const QByteArray& command, int size, const uint8_t* block);
  bool TxBlockXP(TMycomm& comm, const QByteArray& command, int size, const uint8_t* block);
  bool TxBlockXP2(TMycomm& comm, const QByteArray& command, int size, const uint8_t* block);

  int LastError() const { return FLastErr; }
  bool AbortRq() const { return FAbortRq; }
  void SetAbortRq(bool on) { FAbortRq = on; }
  bool AbortNow() const { return FabortNow; }
  void SetAbortNow(bool on) { FabortNow = on; }
  bool IsSending() const { return FisSending; }
  // Some attempt of the last TxSafe sent its block: a failed write may still
  // have reached the device (its answer was lost, not its data).
  bool BlockSent() const { return FBlockSent; }
  bool EventMode() const { return FeventMode; }
  // Normally set once from DetectEventMode; tests pick the serial variant with it.
  void SetEventMode(bool on) { FeventMode = on; }

  // Raised after an attempt that ended with LastError() not 0.
  std::function<void()> OnError;
  // Raised after each failed attempt of TxSafe, the last one included.
  std::function<void()> OnRetry;
  // Asks whether a requested abort shall happen; CanAbort comes in false.
  std::function<void(bool& CanAbort)> OnAbort;

 private:
  void Pump();
  void StopTimer();
  bool SendAwaitReady(TMycomm& comm, const QByteArray& command, int ticks);
  bool TakeLastAnswer();
  // The serial variants' shared course; `purging` picks the second one.
  bool TxBlockPairs(TMycomm& comm, const QByteArray& command, int size, const uint8_t* block,
                    bool purging);
  void AwaitPairAnswer(TMycomm& comm);
  void AwaitPairAnswerWaiting(TMycomm& comm);

  bool FeventMode = true;
  int Ftimeout = 0;
  int FLastErr = 0;
  std::unique_ptr<TRuntimeTimer> tim;
  char nch = 0;
  bool FAbortRq = false;
  bool FabortNow = false;
  bool FisSending = false;
  bool FBlockSent = false;
};
