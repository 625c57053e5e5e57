#include "FirmwareFiles.h"

#include <algorithm>
#include <cstring>

QByteArray HexRecord(int type, uint16_t address, const QByteArray& data) {
  QByteArray bytes;
  bytes.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF));
  bytes.append(char(type)).append(data);
  uint8_t sum = 0;
  for (char c : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  bytes.append(char(static_cast<uint8_t>(-sum)));
  return ":" + bytes.toHex().toUpper() + "\r\n";
}

QByteArray HexImage(uint32_t address, const QByteArray& data, int perLine) {
  QByteArray out;
  uint32_t upper = 0;
  for (int i = 0; i < data.size(); i += perLine) {
    const uint32_t a = address + i;
    const int n = std::min<int>(perLine, int(data.size()) - i);
    if ((a >> 16) != upper) {
      upper = a >> 16;
      out += HexRecord(4, 0, QByteArray{} + char(upper >> 8) + char(upper & 0xFF));
    }
    out += HexRecord(0, a & 0xFFFF, data.mid(i, n));
  }
  return out;
}

QByteArray Pattern(int n, int seed) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
  return b;
}

namespace {
template <int N>
void PutText(char (&field)[N], const QByteArray& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.constData(), std::min<int>(N, text.size()));
}
template <typename T>
QByteArray Bytes(const T& rec) {
  return QByteArray(reinterpret_cast<const char*>(&rec), sizeof rec);
}
}  // namespace

QByteArray MakePackage(const QList<TPkgEntry>& entries, const TPkgMain& m) {
  TMainHeader mh{};
  PutText(mh.HeaderString, m.HeaderString);
  mh.HeaderID = m.HeaderID;
  mh.HeaderRevision = m.HeaderRevision;
  PutText(mh.ProductName, "LUMO FM-4");
  PutText(mh.HwRevision, "2");
  mh.FilesCount = m.FilesCount < 0 ? entries.size() : m.FilesCount;
  QByteArray out = Bytes(mh);
  for (const TPkgEntry& e : entries) {
    TFileHeader fh{};
    PutText(fh.HeaderString, e.HeaderString);
    fh.HeaderID = e.HeaderID;
    PutText(fh.FirmwareRevision, e.Firmware);
    PutText(fh.PersistentRevision, e.DataStruct);
    fh.FileTarget = e.Target;
    fh.FileType = tyHEX;
    fh.Flags = e.Flags;
    fh.FileLength = e.Data.size();
    QByteArray data = e.Data;
    if (e.Flags & kPgmFlagScrambled) TPacker::Unscramble(data);
    out += Bytes(fh) + data;
  }
  return out;
}
