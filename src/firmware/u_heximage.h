#pragma once
// Firmware image: Intel HEX text read into a list of contiguous segments.
// No port and no uploader state, so loaders, tests and fuzzers use it alone.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

struct TSegment {
  uint32_t Address = 0;  // absolute byte address in the device's flash
  uint32_t Len = 0;      // always DataBuf.size()
  QByteArray DataBuf;
};

// Segments in the order they were started; never sorted or merged.
class TSegmentList {
 public:
  void AddSegment(uint32_t Address);
  void AddDataToCurrentSegment(const uint8_t* data, int datalen);
  void Clear();
  uint32_t ByteSize() const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TSegment& operator[](int i) { return *FItems[i]; }
  const TSegment& operator[](int i) const { return *FItems[i]; }
  int CurrentSegment() const { return FCurrentSegment; }
  // The lowest address that two segments both claim; false when none does.
  bool FirstOverlap(uint32_t& address) const;
  // The lowest address at or above limit that holds image data; false when
  // the whole image lies below limit.
  bool FirstAddressFrom(uint64_t limit, uint32_t& address) const;

 private:
  std::vector<std::unique_ptr<TSegment>> FItems;
  int FCurrentSegment = -1;
};

// ParseHexText results.
enum : int {
  phComplete = 1,      // end-of-file record read
  phNoEof = 0,         // text ended without one
  phNoColon = -1,      // a line does not begin with ":"
  phBadType = -2,      // record type above 4
  phBadChecksum = -3,  // record checksum mismatch
  phBadField = -4,     // a field is not hex or the line is too short for it
  phReadError = -5,    // the source cannot be opened
  phOverlap = -6,      // a complete text whose records write some address twice
};

// Reads Intel HEX text from src (from its current position) into list.
// hexbuf receives one record's data at a time (at least 255 bytes). A complete
// text whose records overlap gives phOverlap and, when overlapAt is given, the
// lowest address written twice: flashing it would leave whichever record came
// last, and the read-back could never match the file.
int ParseHexText(QIODevice& src, TSegmentList& list, uint8_t* hexbuf,
                 uint32_t* overlapAt = nullptr);
