#pragma once
// The processor's setup and preset records as the exact byte images that
// travel on the wire, their storage, the reply handlers of item types 9, 10
// and 12, and the block builder of every processor write.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "ItemTypes.h"
#include "ProcFields.h"

// Packed, little-endian, no padding: the offsets are the device's.
struct TProcSetup {
  uint8_t Bytes[kSetupSize] = {};
  uint8_t* Data() { return Bytes; }
  const uint8_t* Data() const { return Bytes; }
};
static_assert(sizeof(TProcSetup) == kSetupSize);

struct TProcPreset {
  uint8_t Bytes[kPresetSize] = {};
  uint8_t* Data() { return Bytes; }
  const uint8_t* Data() const { return Bytes; }
  // Entry 0: list index of the preset on air; entry 19: bit 7 = exists.
  uint8_t& SlotByte() { return Bytes[kSlotOffset]; }
  static constexpr int kSlotOffset = 2;
  static constexpr int kNameOffset = 3;
  static constexpr int kNameWidth = 16;
};
static_assert(sizeof(TProcPreset) == kPresetSize);

inline constexpr int kPresetCount = 20;
inline constexpr int kOnAirEntry = 0;
inline constexpr int kModifiedEntry = 19;
inline constexpr int kFirstUserEntry = 11;

// Reply data size of the developer test read (item type 12).
inline constexpr int kTestReplySize = 52;

// The program-wide processor records; zero-filled at start and on a reset of
// the device view.
struct TProcessorData {
  TProcSetup SetupRecord;
  std::array<TProcPreset, kPresetCount> PresetTable;
  void Clear() { *this = TProcessorData(); }
};

// Name of a preset up to its first zero byte (trailing blanks stay).
QString PresetName(const TProcPreset& p);
void SetPresetName(TProcPreset& p, const QString& name);
// Station ID in setup bytes 5-20: blank-padded or cut to 16 bytes.
QString SetupStationId(const TProcSetup& s);
void SetSetupStationId(TProcSetup& s, const QString& id);

// Net mask <-> prefix length of the network settings. A prefix 1..32 gives
// its mask; 0 or more than 32 gives nothing. A mask gives its prefix only when
// it is not 0 and its one bits run contiguously from the top.
std::optional<quint32> PrefixToMask(int prefix);
std::optional<int> MaskToPrefix(quint32 mask);
// "a.b.c.d" from four octets, and back (nothing for anything else).
QString OctetsToAddress(const uint8_t* octets);
std::optional<quint32> ParseAddress(const QString& text);

// The developer export of a preset: {"name",   n,   n, ... }, with the 25
// numbers of offsets 19 to 50 (not-interpreted bytes included).
QString PresetClipboardLine(const TProcPreset& p);

// Reply handlers. line is the whole reply as received ("<" rc type index
// data checksum ">"), already checked by the decoder. Data shorter than the
// record, or a pair that is not hexadecimal, fills the record up to that
// point; the rest keeps its content. Return false when the reply changed
// nothing (index outside the table, no data).
bool HandlePresetReply(const QByteArray& line, std::array<TProcPreset, kPresetCount>& table);
bool HandleSetupReply(const QByteArray& line, TProcSetup& setup);
// Type 12 is converted and dropped; only a developer test asks for it.
bool HandleTestReply(const QByteArray& line);

// Free-form tail of the setup read: type, offset 0 and length 130.
QByteArray SetupRequestTail();  // "0A00000082"

// One processor write: the command payload and the data block (record bytes
// plus BlockSum) for the block transfer.
struct TProcWrite {
  QByteArray Payload;
  QByteArray Block;
};
// type 9: where = preset index, bytes from the start of source; types 10 and
// 12: where = byte offset into source. False (nothing to send) for any other
// type or a range outside the record.
bool BuildProcWrite(int type, int where, const uint8_t* source, int sourceSize, int length,
                    TProcWrite& out);
bool BuildProcWrite(int type, int where, const TProcSetup& setup, int length, TProcWrite& out);
bool BuildProcWrite(int type, int where, const TProcPreset& preset, int length, TProcWrite& out);
