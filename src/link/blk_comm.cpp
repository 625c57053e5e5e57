#include "blk_comm.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QOperatingSystemVersion>
#endif

#include "HexUtils.h"
#include "TMycomm.h"
#include "TRuntime.h"
#include "T_Utils.h"

namespace {
// Longest single blocking pass of a wait loop; ticks and received bytes end
// a pass earlier, so this only bounds how long a missed wake-up could last.
constexpr int kPassMs = 100;
constexpr int kAttempts = 5;
constexpr int kTicks = 2;     // about two seconds per wait
constexpr int kTicksXP2 = 8;  // the slow variant's ready wait
constexpr int kTickMs = 1000;
}  // namespace

bool DetectEventMode() {
#ifdef Q_OS_WIN
  // Only the NT family after version 5 delivers serial events reliably enough
  // for the whole-block variant; every Windows that Qt runs on is one.
  return QOperatingSystemVersion::current().majorVersion() > 5;
#else
  return true;
#endif
}

TCommunicator::TCommunicator() : FeventMode(DetectEventMode()) {
  tim = TRuntime::Current().CreateTimer();
  tim->SetInterval(kTickMs);
  tim->SetEnabled(false);
  tim->OnTimer = [this] {
    if (Ftimeout > 0) --Ftimeout;
  };
}

TCommunicator::~TCommunicator() {
  tim->SetEnabled(false);
  tim->OnTimer = nullptr;
}

void TCommunicator::Pump() {
  TRuntime::Current().ProcessMessages(kPassMs);
}

void TCommunicator::StopTimer() {
  tim->SetEnabled(false);
}

bool TCommunicator::TxSafe(TMycomm& comm, const QByteArray& command, int size,
                           const uint8_t* block) {
  // Nothing may consume the device's answers while we wait for them ourselves.
  auto savedRxChar = std::move(comm.OnRxChar);
  comm.OnRxChar = nullptr;
  PumpDelay(kPauseBeforeWriteMs);
  FisSending = true;
  FBlockSent = false;

  bool result = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A line that went away takes no further attempt: nothing could answer.
    if (!comm.Active()) {
      FLastErr = errLinkLost;
      break;
    }
    if (FAbortRq || FabortNow) {
      bool decision = FabortNow;
      if (!FabortNow && OnAbort) OnAbort(decision);
      FAbortRq = false;
      FabortNow = false;
      if (decision) {
        FLastErr = errAborted;
        break;
      }
    }
    if (TxBlock(comm, command, size, block)) {
      result = true;
      break;
    }
    if (FLastErr == errLinkLost) break;
    // Reset the device's side of the exchange before trying again.
    comm.PurgeRead();
    comm.WriteChar(chESC);
    PumpDelay(50);
    comm.WriteChar(chESC);
    PumpDelay(1000);
    if (OnRetry) OnRetry();
  }

  FisSending = false;
  comm.OnRxChar = std::move(savedRxChar);
  return result;
}

bool TCommunicator::TxBlock(TMycomm& comm, const QByteArray& command, int size,
                            const uint8_t* block) {
  if (!FeventMode && !comm.CommOnIp()) return TxBlockXP(comm, command, size, block);

  bool result = false;
  FLastErr = errNone;
  nch = 0;
  const bool sentBefore = FBlockSent;
  // A late answer to an earlier exchange must not pass for the ready signal.
  comm.PurgeReadWrite();
  PumpDelay(kPauseBeforeCommandMs);
  comm.WriteText(command);
  tim->SetEnabled(true);
  Ftimeout = kTicks;

  // Each pass looks at what has arrived before it pumps: a pump with nothing
  // left to handle blocks for a whole pass, which would add that much to
  // every block write once the answer is already in.
  while (Ftimeout > 0 && comm.Active()) {
    QByteArray s = comm.ReadText();
    if (s.contains(chCR)) {
      nch = chCR;
      break;
    }
    Pump();
  }

  if (nch != chCR) {
    comm.PurgeReadWrite();
    FLastErr = comm.Active() ? errNoReady : errLinkLost;
  } else {
    const QByteArray hex = BytesToHex(block, size);
    if (comm.CommOnIp()) {
      comm.WriteText(hex);
    } else {
      // The serial device takes the block pair by pair.
      for (int i = 0; i < size; ++i) comm.WriteText(hex.mid(2 * i, 2));
    }
    FBlockSent = true;

    // ACK or NAK must arrive within one read; the reads are not joined.
    Ftimeout = kTicks;
    QByteArray s = comm.ReadText();
    while (Ftimeout > 0) {
      if (s.contains(chACK)) {
        Ftimeout = 0;
        FLastErr = errNone;
        result = true;
      } else if (s.contains(chNAK)) {
        Ftimeout = 0;
        FLastErr = errNak;
      } else if (!comm.Active()) {
        // The block went out, its answer cannot come back any more.
        Ftimeout = 0;
        FLastErr = errLinkLost;
      } else {
        FLastErr = errNoAnswer;
        Pump();
        s = comm.ReadText();
      }
    }
  }

  // A refused block is not on the device.
  if (FLastErr == errNak) FBlockSent = sentBefore;
  if (FLastErr != errNone && OnError) OnError();
  StopTimer();
  return result;
}

// The character-by-character variants: the purge, the command, the 50 ms
// pause and a ready wait of `ticks` that reads one character at a time.
bool TCommunicator::SendAwaitReady(TMycomm& comm, const QByteArray& command, int ticks) {
  comm.PurgeReadWrite();
  comm.WriteText(command);
  PumpDelay(50);
  tim->SetEnabled(true);
  Ftimeout = ticks;
  FLastErr = errNone;
  nch = 0;
  while (Ftimeout > 0 && comm.Active()) {
    char c;
    if (comm.ReadChar(c)) nch = c;
    if (nch == chCR) return true;
    Pump();
  }
  return false;
}

// After the last byte, its answer decides: ACK accepted, NAK refused,
// anything else leaves the error code as the byte waits set it.
bool TCommunicator::TakeLastAnswer() {
  if (nch == chACK) {
    FLastErr = errNone;
    return true;
  }
  if (nch == chNAK) FLastErr = errNak;
  return false;
}

// The two serial variants run the same course: the ready wait, one hex pair
// at a time, each followed by a wait for its answer, and the last answer
// decides. The second one purges the line where the first one only reads it
// empty, pauses after each pair and waits longer for the ready signal.
bool TCommunicator::TxBlockXP(TMycomm& comm, const QByteArray& command, int size,
                              const uint8_t* block) {
  return TxBlockPairs(comm, command, size, block, false);
}

bool TCommunicator::TxBlockXP2(TMycomm& comm, const QByteArray& command, int size,
                               const uint8_t* block) {
  return TxBlockPairs(comm, command, size, block, true);
}

bool TCommunicator::TxBlockPairs(TMycomm& comm, const QByteArray& command, int size,
                                 const uint8_t* block, bool purging) {
  bool result = false;
  if (!SendAwaitReady(comm, command, purging ? kTicksXP2 : kTicks)) {
    if (purging)
      comm.PurgeReadWrite();
    else
      comm.ReadText();
    FLastErr = comm.Active() ? errNoReady : errLinkLost;
  } else {
    const QByteArray hex = BytesToHex(block, size);
    for (int i = 0; i < size && comm.Active(); ++i) {
      nch = 0;
      if (purging)
        comm.PurgeRead();
      else
        comm.ReadText();
      comm.WriteText(hex.mid(2 * i, 2));
      FBlockSent = true;
      if (purging)
        AwaitPairAnswerWaiting(comm);
      else
        AwaitPairAnswer(comm);
    }
    result = TakeLastAnswer();
    if (!result && !comm.Active()) FLastErr = errLinkLost;
  }

  if (FLastErr != errNone && OnError) OnError();
  StopTimer();
  return result;
}

// Pumps until a character arrives or kTicks have passed; none is errNoAnswer.
void TCommunicator::AwaitPairAnswer(TMycomm& comm) {
  Ftimeout = kTicks;
  while (true) {
    char c;
    if (comm.ReadChar(c)) {
      nch = c;
      return;
    }
    if (Ftimeout <= 0 || !comm.Active()) break;
    Pump();
  }
  FLastErr = errNoAnswer;
}

// A 10 ms pause, then up to 2 s for a character; none leaves the error as it is.
void TCommunicator::AwaitPairAnswerWaiting(TMycomm& comm) {
  PumpDelay(10);
  char c;
  if (comm.ReadCharWait(c, 2000)) nch = c;
}
