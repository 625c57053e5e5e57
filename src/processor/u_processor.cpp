#include "u_processor.h"

#include <QStringList>
#include <bit>
#include <cstring>

#include "AnsiText.h"
#include "HexUtils.h"
#include "blk_frame.h"

namespace {
// rc-1 replies: "<" rc(2) type(2) index(2), data from character 8, then the
// two checksum digits and ">". Only the pairs before the checksum are data,
// so a short reply never copies its checksum into a record.
constexpr int kDataStart = 8;

int ConvertReplyData(const QByteArray& line, uint8_t* dest, int count) {
  const int available = (line.size() - (kDataStart - 1) - 3) / 2;
  const int n = std::min(count, available);
  int done = 0;
  while (done < n && HexToBytes(line, kDataStart + 2 * done, dest + done, 1)) ++done;
  return done;
}

QByteArray Hex(int value, int digits) {
  return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}
}  // namespace

QString PresetName(const TProcPreset& p) {
  return AnsiFieldText(p.Bytes + TProcPreset::kNameOffset, TProcPreset::kNameWidth);
}

void SetPresetName(TProcPreset& p, const QString& name) {
  PutAnsiField(p.Bytes + TProcPreset::kNameOffset, TProcPreset::kNameWidth, name);
}

QString SetupStationId(const TProcSetup& s) {
  return AnsiFieldText(s.Bytes + 5, 16);
}
void SetSetupStationId(TProcSetup& s, const QString& id) {
  PutAnsiField(s.Bytes + 5, 16, id);
}

std::optional<quint32> PrefixToMask(int prefix) {
  if (prefix < 1 || prefix > 32) return std::nullopt;
  return static_cast<quint32>(0xFFFFFFFFull << (32 - prefix));
}

std::optional<int> MaskToPrefix(quint32 mask) {
  if (mask == 0) return std::nullopt;
  const int ones = std::countl_one(mask);
  if (ones < 32 && (mask << ones) != 0) return std::nullopt;  // holes below the top run
  return ones;
}

QString OctetsToAddress(const uint8_t* o) {
  return QStringLiteral("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}

std::optional<quint32> ParseAddress(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  quint32 a = 0;
  for (const QString& part : parts) {
    bool ok = false;
    const int v = part.toInt(&ok);
    if (!ok || part.isEmpty() || part.size() > 3 || v < 0 || v > 255) return std::nullopt;
    a = (a << 8) | static_cast<quint32>(v);
  }
  return a;
}

QString PresetClipboardLine(const TProcPreset& p) {
  // Offset, width and signedness of each number, in offset order.
  static constexpr struct {
    int offset, width;
    bool isSigned;
  } kParts[] = {{19, 1, true},  {20, 1, false}, {21, 1, false}, {22, 1, true},  {23, 1, true},
                {24, 1, true},  {25, 1, true},  {26, 1, true},  {27, 1, true},  {28, 2, true},
                {30, 2, true},  {32, 2, false}, {34, 2, false}, {36, 1, false}, {37, 1, false},
                {38, 1, false}, {39, 1, true},  {40, 1, false}, {41, 1, false}, {42, 1, false},
                {43, 2, true},  {45, 2, false}, {47, 2, true},  {49, 1, false}, {50, 1, true}};
  QString line = QStringLiteral("{\"") + PresetName(p) + QLatin1Char('"');
  for (const auto& part : kParts) {
    TProcField f;
    f.Offset = part.offset;
    f.Width = part.width;
    f.Signed = part.isSigned;
    line += QStringLiteral(",   ") + QString::number(GetFieldValue(p.Bytes, f));
  }
  return line + QStringLiteral("},");
}

bool HandlePresetReply(const QByteArray& line, std::array<TProcPreset, kPresetCount>& table) {
  const int index = HexPairAt(line, 6);
  if (index < 0) return false;
  const int entry = index & 0x7F;
  if (entry >= kPresetCount) return false;
  return ConvertReplyData(line, table[entry].Bytes, kPresetSize) > 0;
}

bool HandleSetupReply(const QByteArray& line, TProcSetup& setup) {
  return ConvertReplyData(line, setup.Bytes, kSetupSize) > 0;
}

bool HandleTestReply(const QByteArray& line) {
  uint8_t scratch[kTestReplySize];
  return ConvertReplyData(line, scratch, kTestReplySize) > 0;
}

QByteArray SetupRequestTail() {
  return Hex(itSetup, 2) + Hex(0, 4) + Hex(kSetupSize, 4);
}

bool BuildProcWrite(int type, int where, const uint8_t* source, int sourceSize, int length,
                    TProcWrite& out) {
  out = {};
  if (type != itPreset && type != itSetup && type != itTestRead) return false;
  const int from = type == itPreset ? 0 : where;
  if (length <= 0 || from < 0 || from + length > sourceSize) return false;
  if (type == itPreset && (where < 0 || where > 0xFF)) return false;
  out.Block = QByteArray(reinterpret_cast<const char*>(source + from), length);
  out.Block.append('\0');
  auto* b = reinterpret_cast<uint8_t*>(out.Block.data());
  b[length] = BlockSum(b, length + 1);
  out.Payload = "02" + Hex(type, 2);
  if (type == itPreset)
    out.Payload += Hex(where, 2);
  else
    out.Payload += Hex(where, 4) + Hex(length + 1, 4);
  return true;
}

bool BuildProcWrite(int type, int where, const TProcSetup& setup, int length, TProcWrite& out) {
  return BuildProcWrite(type, where, setup.Bytes, kSetupSize, length, out);
}

bool BuildProcWrite(int type, int where, const TProcPreset& preset, int length, TProcWrite& out) {
  return BuildProcWrite(type, where, preset.Bytes, kPresetSize, length, out);
}
