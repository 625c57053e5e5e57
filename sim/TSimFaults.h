#pragma once
// Faults armed by tests or by lumotune-sim options. Counters count down as
// the fault fires; 0 means off.

#include <QByteArray>

struct TSimFaults {
  int NoCrWrites = 0;  // the next N write commands get no CR (their block is ignored)
  int NakBlocks = 0;   // the next N complete blocks are answered NAK and not stored
  // Drop the next DropCount replies of item type DropType (-1: any type) whose
  // index is DropIndex (-1: any index), after letting DropSkip of them through
  // (the answer to the second request of a procedure, e.g. the set-code
  // request of a passcode change: its login answer passes, the next is lost).
  int DropType = -1;
  int DropIndex = -1;
  int DropCount = 0;
  int DropSkip = 0;
  int CorruptChecksums = 0;  // the next N reply lines carry a wrong checksum
  // The next LoseFrames command frames whose payload starts with LoseFramePrefix
  // are lost on the way, as a frame with a damaged checksum is (no answer);
  // FramesLost counts them.
  QByteArray LoseFramePrefix;
  int LoseFrames = 0;
  int FramesLost = 0;
  bool RefusePasscode = false;  // every login/poll/set-code answer is "refused"
  int MissBootBlock = 0;        // the Nth bootloader "B" block from now is lost (no CR)
  int DamageBootBlock = 0;      // the Nth "B" block from now is stored with its first byte inverted
  bool FreezeAfterErase = false;  // after a chip erase nothing more is answered (a hung device)
  bool BlockLengthNo = false;     // "b" is answered "N"
  bool Silent = false;            // nothing at all is answered
  // The line dies: the Nth well-formed command frame from now gets no answer
  // and the line is hung up (TCP connection closed, pty gone); or the Nth
  // complete, correct data block from now is stored and the line hung up
  // instead of answering ACK, so the device holds a write the tool never
  // saw confirmed.
  int HangUpAtFrame = 0;
  int HangUpAfterBlock = 0;
  // Set when one of them fired; the front end hangs up and clears it.
  bool HangUpDue = false;

  // Bootloader hooks. A block that arrived whole: true when it is lost;
  // otherwise data may come back damaged and is stored as it is then.
  bool LoseOrDamageBootBlock(QByteArray& data);
  void ChipErased();
};
