#pragma once
// The RDS items on the wire: the data blocks written to the encoder (model ->
// bytes with BlockSum) and the replies read from it (reply line -> model).
// The transfer code only glues these to the block writer and the decoder.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "RdsTypes.h"

class TRdsModel;

// Item types; each editing page carries its type as its tag.
inline constexpr int kRdsAfList = 1;
inline constexpr int kRdsPs = 2;
inline constexpr int kRdsRadioText = 3;
inline constexpr int kRdsFlags = 4;

#pragma pack(push, 1)
struct TPsBlock {
  char Text[kPsLength];  // blank-padded
  uint8_t Duration;      // seconds
  uint8_t Zero[3];
  uint8_t Sum;
};
struct TRtBlock {
  char Text[kRtLength];  // blank-padded, carriage returns as blanks
  uint8_t Duration;      // minutes
  uint8_t Zero[3];
  uint8_t Sum;
};
struct TFlagsBlock {
  uint8_t Pi[2];  // least significant byte first
  uint8_t Flags;  // kFlag...
  uint8_t Pty;
  uint8_t Di;  // kDi... (stereo, artificial head, compressed)
  char StationId[16];
  uint8_t Zero[16];
  uint8_t Sum;
};
#pragma pack(pop)
static_assert(sizeof(TPsBlock) == 13);
static_assert(sizeof(TRtBlock) == 69);
static_assert(sizeof(TFlagsBlock) == 38);

// Text from outside (the command line, the automation input) as entry type
// kRdsPs or kRdsRadioText holds it: folded into the code page (FoldToAnsi)
// and cut to the field; a RadioText longer than the field is cut at its last
// blank before the limit where it has one, so no word is broken on air.
QString FitRdsText(int type, const QString& text);

// Command payload of a write: "02" + type + index, two hex digits each.
QByteArray RdsWritePayload(int type, int index);

// Block builders; each result ends with its BlockSum.
QByteArray BuildPsBlock(const TRdsTextRow& row);
// False when the duration of a row with text is not a number: the write
// then fails without sending this row.
bool BuildRtBlock(const TRdsTextRow& row, QByteArray& block);
QByteArray BuildFlagsBlock(const TRdsFlags& flags);
// Stores the BlockSum in byte 26 of block and returns its 27 bytes.
QByteArray BuildAfBlock(TAfCodeBlock& block);

// PI text read as hexadecimal, low 16 bits; 0 when it is not a number.
uint16_t PiFromText(const QString& text);
// Four upper-case hexadecimal digits.
QString PiToText(uint16_t pi);

// What a read of one page does before its first request.
struct TRdsReadPrep {
  QString Status;   // status bar text
  int Pending = 0;  // replies the read expects
};
TRdsReadPrep PrepareRdsRead(TRdsModel& model, int type);

// Reply handlers for rc-1 lines of types 1 to 4 ("<" rc type index data
// checksum ">", already checked by the decoder). They return true when the
// model changed. Replies of types 1-3 whose index is not 0..23 are ignored;
// an AF list reply is taken only when all 27 bytes are hexadecimal; in the
// others a bad pair ends the conversion and the remaining bytes count as 0.
bool HandleAfListReply(TRdsModel& model, const QByteArray& line);
bool HandlePsReply(TRdsModel& model, const QByteArray& line);
bool HandleRadioTextReply(TRdsModel& model, const QByteArray& line);
bool HandleFlagsReply(TRdsModel& model, const QByteArray& line);
// Dispatches on the type in characters 4-5.
bool HandleRdsReply(TRdsModel& model, const QByteArray& line);
