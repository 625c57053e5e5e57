#pragma once
// The RDS encoder's data as the tool holds it while the user edits it: PS
// and RadioText rows with their modified marks, the 24 AF lists, the flags
// block values, and the programme type names.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

inline constexpr int kRdsEntries = 24;  // PS rows, RT rows and AF lists
inline constexpr int kPsLength = 8;
inline constexpr int kRtLength = 64;
inline constexpr int kAfFreqs = 25;
inline constexpr int kAfBlockSize = 27;

// AF frequency codes: code = round-half-even(MHz x 10) - 875.
inline constexpr uint8_t kAfEmpty = 205;      // filler for an empty position
inline constexpr uint8_t kAfCountBase = 224;  // count code = 224 + n
inline constexpr int kAfMaxCode = 204;        // 107.9 MHz

// Count code, 25 AF codes, BlockSum; also the wire form of item type 1.
using TAfCodeBlock = std::array<uint8_t, kAfBlockSize>;

struct TAfList {
  TAfCodeBlock Codes{};
  QString ListName;                         // from files only; never sent
  std::array<QString, kAfFreqs> FreqNames;  // name r belongs to frequency r
  int Count() const { return Codes[0] - kAfCountBase; }
  uint8_t Code(int r) const { return Codes[r]; }  // r = 1..25
};

// One row of the PS or RadioText grid. Cell texts are the data: the duration
// is kept as typed and only read as a number when it is sent.
struct TRdsTextRow {
  QString Text;
  QString Duration = QStringLiteral("0");
  bool Modified = false;
};

// Rows are indexed 0..23; the grid shows row index + 1.
struct TRdsTextTable {
  std::array<TRdsTextRow, kRdsEntries> Rows;
  // Clears the modified marks of the first n rows.
  void ClearRowModified(int n = kRdsEntries);
  bool AnyModified() const;
  // Text emptied, duration "0", mark cleared.
  void Reset();
};

// Flag byte and decoder-identification bits.
enum : uint8_t {
  kFlagRdsEnabled = 0x01,
  kFlagRtEnabled = 0x04,
  kFlagMusic = 0x20,
  kFlagTA = 0x40,
  kFlagTP = 0x80,
};
enum : uint8_t {
  kDiDynamicPty = 0x01,  // kept in files only; never sent
  kDiCompressed = 0x02,
  kDiArtificialHead = 0x04,
  kDiStereo = 0x08,
};

struct TRdsFlags {
  QString PI;  // as typed: hexadecimal, no prefix
  bool RdsEnabled = false;
  bool RtEnabled = false;
  bool Music = false;
  bool TA = false;
  bool TP = false;
  int Pty = 0;  // programme type index 0..31
  bool Stereo = false;
  bool ArtificialHead = false;
  bool Compressed = false;
  bool DynamicPty = false;
  QString StationId;  // at most 16 characters
};

inline constexpr int kPtyCount = 32;
// Programme type name of index 0..31 from the European or the US table.
QString PtyName(int index, bool usPty);
// The fixed list of the programme type combo: "09: Varied" or "09: Top 40".
QStringList PtyItems(bool usPty);

// Code of a frequency typed in the current locale's notation; -1 when the
// text is not a number ("inf" and "nan" are none). The result is not
// range-checked, and 87.4 MHz gives -1 as well: a caller that must tell the
// two apart asks for isNumber.
int FreqToAfCode(const QString& text, bool* isNumber = nullptr);
// "98.0" for code 105; empty above 204.
QString AfCodeText(int code);
