#include "u_processor.h"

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
