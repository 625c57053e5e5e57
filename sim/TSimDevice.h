#pragma once
// The simulated device: a byte-in, byte-out state machine of the device side
// of the link, written from the wire formats alone. It knows nothing about
// time or the event loop; the front ends (TSimPeer in-process, TSimServer for
// TCP/UDP/pty) decide when its answers leave.
//
// Use: Feed() the bytes the tool wrote and send back what it returns. Every
// piece of state is a public field so tests can set it up and assert on it.
//
// Application mode (after power-up):
//   "[" payload checksum "]" command frames; a bad checksum, bad hex or an
//   unknown item gets no answer. Reads "01"+type+index answer
//   "<" "01" type index data checksum ">"; writes "02"+type+index(+tail) answer
//   CR, then take the block's hex pairs and answer ACK (stored) or NAK (block
//   sum wrong). ESC (0x1B) anywhere drops a half-done exchange.
//   "0209"+((k+1)|0x80) copies the on-air preset into user preset k, silently.
//   "02F000"+code login, "02F001"+code set code, "02F002" poll; each answered
//   "<02F0" + 2 data bytes (00 00 accepted, 01 00 refused) + checksum + ">".
//   "551B1B0000" / "551C1C0000" restart into the bootloader.
// Bootloader mode: AVR109-like single-letter commands over FlashImage and
//   NvramImage (see FeedBoot in the source for the full list). "X" or "E"
//   returns to application mode.

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "TSimFaults.h"

class TSimDevice {
 public:
  enum : int {
    kInfoSize = 50,
    kPsSize = 13,
    kRtSize = 69,
    kAfSize = 27,
    kFlagsSize = 38,
    kPresetSize = 51,
    kPresetCount = 20,
    kSetupSize = 130,
    kTestSize = 52,
    kBlockLength = 256,       // bootloader buffer (= flash page)
    kFlashSize = 128 * 1024,  // bytes
    kNvramSize = 4096,
  };
  // Model flag bits of the identity record.
  enum : uint8_t { mfRds = 0x01, mfTv = 0x08, mfMpx = 0x40 };

  TSimDevice();

  // Bytes from the tool in, bytes to the tool out (possibly empty).
  QByteArray Feed(const QByteArray& in);
  // The line was (re)opened or closed: half-done exchanges are dropped and a
  // closed link logs out.
  void LinkReset();

  // ---- Identity (the 50-byte record is built from these) ----
  uint16_t Magic = 0xA5A5;
  uint16_t Layout = 3;
  uint8_t McuId = 0x97;
  uint8_t BootloaderRev = 13;
  uint8_t HardwareRev = 2;
  std::array<uint8_t, 4> Firmware{3, 2, 0, 0};      // system firmware A.B.C.D
  std::array<uint8_t, 4> ProcFirmware{1, 4, 2, 0};  // processor firmware
  QByteArray Serial = "LT-2024-000123";             // up to 22 bytes
  QByteArray Product = "LUMO FM-4";                 // up to 11 bytes
  uint8_t ModelFlags = 0x41;
  QByteArray InfoRecord() const;  // the 50 bytes as sent
  // Replaces the identity record verbatim (older layouts, odd records);
  // empty = built from the fields above.
  QByteArray InfoOverride;

  // ---- RDS blocks, exactly as sent/received (check byte included) ----
  std::array<QByteArray, 24> Ps;  // 13 bytes each
  std::array<QByteArray, 24> Rt;  // 69 bytes each
  std::array<QByteArray, 24> Af;  // 27 bytes each
  QByteArray Flags;               // 38 bytes

  // ---- Processor ----
  // Entry 0 on air, 1-10 factory, 11-18 user, 19 modified (bit 7 of its slot
  // byte set when it exists). Byte 2 of entry 0 = list index on air.
  std::array<QByteArray, 20> Presets;  // 51 bytes each
  QByteArray Setup;                    // 130 bytes
  QByteArray TestArea;                 // 52 bytes (item type 12)
  // The meter record size the tool expects from this model.
  int MeterSize() const;
  // When not empty, sent as the meter record (cut/padded to MeterSize());
  // otherwise the meters move with the device's clock.
  QByteArray FixedMeters;
  QByteArray MeterRecord();  // the meter record of this moment
  int MeterPolls = 0;
  // The device's clock in ms, set by a front end; unset, each poll counts 210 ms.
  std::function<int64_t()> Clock;

  // ---- Passcode ----
  int Passcode = 7391;
  bool LoggedIn = false;

  // ---- Bootloader ----
  bool InBootloader = false;
  QByteArray BootTarget;  // restart payload that entered it ("551B1B0000" ...)
  QByteArray FlashImage;  // kFlashSize bytes, 0xFF when erased
  QByteArray NvramImage;  // kNvramSize bytes
  std::array<uint8_t, 3> Signature{0x1E, 0x97, 0x02};
  QByteArray BootId = "LUMOBLD";  // 7 characters, answer to "S"
  int BootBlocks = 0;             // "B" blocks received in this bootloader session
  int Erases = 0;

  // ---- Faults ----
  TSimFaults Faults;

  // ---- Record of the traffic ----
  QByteArray Received;       // every byte fed
  QByteArray Sent;           // every byte answered
  QList<QByteArray> Frames;  // payloads of well-formed command frames, in order
  QList<QByteArray> Blocks;  // every complete data block (bytes), stored or not
  void ClearRecord();

  // ---- Persistence (lumotune-sim --state) ----
  // RDS blocks, presets, setup, passcode, flash and NVRAM.
  QByteArray SaveState() const;
  bool LoadState(const QByteArray& text);

  // Helpers for tests and the front ends.
  static QByteArray ReplyLine(int rc, int type, int index, const QByteArray& data);
  static QByteArray PsBlock(const QByteArray& text, int seconds);

 private:
  enum TAppState { asIdle, asFrame, asBlock };
  void FeedApp(char c, QByteArray& out);
  void FeedBoot(uint8_t c, QByteArray& out);
  void HandleFrame(const QByteArray& body, QByteArray& out);
  void HandleRead(const QByteArray& payload, QByteArray& out);
  void HandleWrite(const QByteArray& payload, QByteArray& out);
  void HandlePasscode(const QByteArray& payload, QByteArray& out);
  void FinishBlock(QByteArray& out);
  void StoreBlock(const QByteArray& block);
  void Reply(int rc, int type, int index, const QByteArray& data, QByteArray& out);
  void AfterSetupWrite(int offset, int length, const QByteArray& before);
  void SyncFlagsFromSetup();
  void SetOnAir(int listIndex);
  void BootCommand(QByteArray& out);
  struct TBoot;  // the bootloader's command handlers (TSimBoot.cpp)

  TAppState FState = asIdle;
  QByteArray FFrame;
  // Pending write: what the block is for.
  int FWrType = 0, FWrIndex = 0, FWrOffset = 0, FWrSize = 0;
  QByteArray FBlockHex;
  // Bootloader command being collected.
  QByteArray FBoot;
  uint32_t FBootAddr = 0;  // word address for flash, byte address for NVRAM
  bool FAfterErase = false;
};
