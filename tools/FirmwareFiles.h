#pragma once
// Intel HEX records and firmware package files built from HEX texts (the
// program itself only reads packages), for the tests and the benchmarks.

#include <QByteArray>
#include <QList>
#include <cstdint>

#include "u_filepacker.h"

// One Intel HEX record line with its checksum, ending in CR LF.
QByteArray HexRecord(int type, uint16_t address, const QByteArray& data);
inline QByteArray HexEof() {
  return QByteArrayLiteral(":00000001FF\r\n");
}
// Data records of at most perLine bytes from address on, with type 04 records
// wherever a 64 KiB boundary is crossed (and at the start when above 64 KiB).
QByteArray HexImage(uint32_t address, const QByteArray& data, int perLine = 16);
// Bytes 0, 1, 2, ... of length n, varied by seed.
QByteArray Pattern(int n, int seed = 0);

struct TPkgEntry {
  QByteArray Data;  // plain entry data (usually HEX text)
  uint8_t Target = tgCPU;
  uint32_t Flags = 0;  // kPgmFlagScrambled: stored scrambled
  QByteArray Firmware = "1.02";
  QByteArray DataStruct = "07";
  QByteArray HeaderString = "<PgmFile>";
  uint32_t HeaderID = kPgmHeaderID;
};

struct TPkgMain {
  QByteArray HeaderString = "<PgmContainerFile>";
  uint32_t HeaderID = kPgmHeaderID;
  uint32_t HeaderRevision = kPgmHeaderRevision;
  int FilesCount = -1;  // -1: the number of entries
};

QByteArray MakePackage(const QList<TPkgEntry>& entries, const TPkgMain& main = {});
