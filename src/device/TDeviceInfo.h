#pragma once
// The device identity (item type 0): the 50-byte record, the lines shown for
// it, and the checks that decide whether the program supports the device.

#include <QByteArray>
#include <QStringList>
#include <array>
#include <cstdint>

struct TInfoRecord {
  static constexpr int kSize = 50;
  static constexpr uint16_t kMagic = 0xA5A5;
  std::array<uint8_t, kSize> Bytes{};

  uint16_t Magic() const { return Bytes[0] | (Bytes[1] << 8); }
  uint16_t LayoutVersion() const { return Bytes[2] | (Bytes[3] << 8); }
  uint8_t McuId() const { return Bytes[4]; }
  uint8_t BootloaderRev() const { return Bytes[5]; }
  uint8_t HardwareRev() const { return Bytes[6]; }
  const uint8_t* SystemFw() const { return &Bytes[7]; }
  const uint8_t* ProcessorFw() const { return &Bytes[11]; }
  uint8_t ModelFlags() const { return Bytes[48]; }

  // Parts weighted 1000, 100, 10 and 1 whatever their size (3.1.12.0 is 3220).
  int FirmwareNumber() const;
  int FirmwareRelease() const { return FirmwareNumber() / 100; }
  bool HasProcessor() const { return Magic() == kMagic && LayoutVersion() == 3; }
  bool HasRdsGenerator() const { return HasProcessor() && (ModelFlags() & 0x01); }
  bool IsTV() const { return ModelFlags() & 0x08; }
  bool IsMpx() const { return ModelFlags() & 0x40; }
  void Clear() { Bytes.fill(0); }
};

struct TIdentityReply {
  enum TKind {
    OldLayout,     // no magic: lines only, nothing else changes
    Incompatible,  // layout version other than 3
    BadFirmware,   // firmware release outside 3.1 .. 3.2
    Accepted
  };
  TKind Kind = OldLayout;
  TInfoRecord Record;  // as far as it was converted
  QStringList Lines;   // the identity list's lines (empty for Incompatible)
};

// Decodes a checked reply line of type 0 ("<0100" + index + data + sum + ">").
TIdentityReply DecodeIdentityReply(const QByteArray& line);
