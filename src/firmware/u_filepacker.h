#pragma once
// Firmware package ("job") reader: one main header, then entries of an entry
// header followed by the entry's Intel HEX text, possibly scrambled.

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

enum TFileTarget : uint8_t { tgCPU = 0, tgSubsys = 1, tgDSP = 2 };
enum TFileType : uint8_t { tyHEX = 0, tyBIN = 1 };

// Byte images of the file's records: packed, little-endian.
#pragma pack(push, 1)
struct TMainHeader {
  char HeaderString[32];
  uint32_t HeaderID;
  uint32_t HeaderRevision;
  char ProductName[10];
  char HwRevision[10];
  uint32_t FilesCount;
};

struct TFileHeader {
  char HeaderString[32];
  uint32_t HeaderID;
  char FirmwareRevision[10];
  char PersistentRevision[4];
  uint8_t FileTarget;  // TFileTarget, kept as a raw byte: any value may be stored
  uint8_t FileType;    // TFileType
  uint32_t Flags;
  uint32_t FileLength;
};
#pragma pack(pop)
static_assert(sizeof(TMainHeader) == 64);
static_assert(sizeof(TFileHeader) == 60);

constexpr uint32_t kPgmHeaderID = 10000;
constexpr uint32_t kPgmHeaderRevision = 1;
constexpr uint32_t kPgmFlagScrambled = 1;
constexpr uint32_t kPgmFlagCompressed = 2;

// A fixed-width text field up to its first NUL (8-bit characters).
QString FieldText(const char* field, int size);
template <int N>
QString FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

class QIODevice;

class TProgramStreams {
 public:
  TProgramStreams();
  TFileHeader& Header() { return FHeader; }
  const TFileHeader& Header() const { return FHeader; }
  // The entry's data, already unscrambled.
  QBuffer& Stream() { return FStream; }
  const QByteArray& Data() const { return FStream.data(); }
  void SetData(QByteArray data);  // stream positioned at its start

 private:
  TFileHeader FHeader{};
  QBuffer FStream;
};

class TPacker {
 public:
  TPacker() = default;
  const TMainHeader& JobsInfo() const { return FMainHeader; }
  const std::vector<std::unique_ptr<TProgramStreams>>& JobList() const { return FJobList; }

  void LoadJob(const QString& filename);
  // The same from an open device (read from its current position to its end).
  void LoadJob(QIODevice& src);
  void ClearJobs();
  // The last LoadJob ran out of data in the middle of a header or an entry.
  bool Truncated() const { return FTruncated; }
  static QString StringOfTarget(int ftype);
  // Its own inverse: byte i is XORed with (i mod 256). Leaves the stream at 0.
  static void Unscramble(QBuffer& stream);
  static void Unscramble(QByteArray& data);

 private:
  TMainHeader FMainHeader{};
  bool FTruncated = false;
  std::vector<std::unique_ptr<TProgramStreams>> FJobList;
};
