#include "RdsBlocks.h"

#include <cstring>

#include "AnsiText.h"
#include "HexUtils.h"
#include "TRdsModel.h"
#include "blk_frame.h"

namespace {
constexpr int kDataStart = 8;  // first data character of an rc-1 reply

// The flag byte and decoder-identification bits, once for both directions.
struct TBit {
  uint8_t mask;
  bool TRdsFlags::*member;
};
constexpr TBit kFlagBits[] = {
    {kFlagRdsEnabled, &TRdsFlags::RdsEnabled},
    {kFlagRtEnabled, &TRdsFlags::RtEnabled},
    {kFlagMusic, &TRdsFlags::Music},
    {kFlagTA, &TRdsFlags::TA},
    {kFlagTP, &TRdsFlags::TP},
};
constexpr TBit kDiBits[] = {
    {kDiStereo, &TRdsFlags::Stereo},
    {kDiArtificialHead, &TRdsFlags::ArtificialHead},
    {kDiCompressed, &TRdsFlags::Compressed},
};

template <typename T>
QByteArray Sealed(T& block) {
  auto* b = reinterpret_cast<uint8_t*>(&block);
  b[sizeof(T) - 1] = BlockSum(b, sizeof(T));
  return QByteArray(reinterpret_cast<const char*>(b), sizeof(T));
}

// Low 8 bits of a duration cell; false when it is not a number.
bool DurationByte(const QString& cell, uint8_t& out) {
  bool ok = false;
  const int v = cell.trimmed().toInt(&ok);
  out = ok ? static_cast<uint8_t>(v & 0xFF) : 0;
  return ok;
}

int ReplyIndex(const QByteArray& line) {
  return HexPairAt(line, 6);
}

// Converts the data pairs before the checksum into dest (count bytes,
// zero-filled first); returns the number of good bytes.
int ReplyData(const QByteArray& line, uint8_t* dest, int count) {
  std::memset(dest, 0, count);
  const int n = std::min<int>(count, (line.size() - (kDataStart - 1) - 3) / 2);
  int done = 0;
  while (done < n && HexToBytes(line, kDataStart + 2 * done, dest + done, 1)) ++done;
  return done;
}

bool HandleTextReply(TRdsTextTable& table, const QByteArray& line, int width) {
  const int index = ReplyIndex(line);
  if (index < 0 || index >= kRdsEntries) return false;
  uint8_t data[sizeof(TRtBlock)];
  ReplyData(line, data, width + 5);
  TRdsTextRow& row = table.Rows[index];
  row.Text = AnsiFieldText(data, width);
  row.Duration = QString::number(data[width]);
  return true;
}
}  // namespace

QString FitRdsText(int type, const QString& text) {
  const QString t = FoldToAnsi(text);
  const int width = type == kRdsPs ? kPsLength : kRtLength;
  if (t.size() <= width) return t;
  if (type == kRdsRadioText) {
    const int blank = t.lastIndexOf(QLatin1Char(' '), width);
    if (blank > 0) {
      QString cut = t.left(blank);
      while (cut.endsWith(QLatin1Char(' '))) cut.chop(1);
      if (!cut.isEmpty()) return cut;
    }
  }
  return t.left(width);
}

QByteArray RdsWritePayload(int type, int index) {
  const uint8_t b[3] = {0x02, static_cast<uint8_t>(type), static_cast<uint8_t>(index)};
  return BytesToHex(b, 3);
}

QByteArray BuildPsBlock(const TRdsTextRow& row) {
  TPsBlock b{};
  PutAnsiField(reinterpret_cast<uint8_t*>(b.Text), kPsLength, row.Text);
  if (!row.Text.isEmpty()) DurationByte(row.Duration, b.Duration);
  return Sealed(b);
}

bool BuildRtBlock(const TRdsTextRow& row, QByteArray& block) {
  TRtBlock b{};
  QString text = row.Text;
  text.replace(QChar('\r'), QChar(' '));  // line feeds stay
  PutAnsiField(reinterpret_cast<uint8_t*>(b.Text), kRtLength, text);
  if (!row.Text.isEmpty() && !DurationByte(row.Duration, b.Duration)) {
    block.clear();
    return false;
  }
  block = Sealed(b);
  return true;
}

QByteArray BuildFlagsBlock(const TRdsFlags& f) {
  TFlagsBlock b{};
  const uint16_t pi = PiFromText(f.PI);
  b.Pi[0] = pi & 0xFF;
  b.Pi[1] = pi >> 8;
  for (const TBit& bit : kFlagBits)
    if (f.*bit.member) b.Flags |= bit.mask;
  b.Pty = static_cast<uint8_t>(f.Pty);
  for (const TBit& bit : kDiBits)
    if (f.*bit.member) b.Di |= bit.mask;
  PutAnsiField(reinterpret_cast<uint8_t*>(b.StationId), 16, f.StationId);
  return Sealed(b);
}

QByteArray BuildAfBlock(TAfCodeBlock& block) {
  block[kAfBlockSize - 1] = BlockSum(block.data(), kAfBlockSize);
  return QByteArray(reinterpret_cast<const char*>(block.data()), kAfBlockSize);
}

uint16_t PiFromText(const QString& text) {
  bool ok = false;
  const qulonglong v = text.trimmed().toULongLong(&ok, 16);
  return ok ? static_cast<uint16_t>(v & 0xFFFF) : 0;
}

QString PiToText(uint16_t pi) {
  return QStringLiteral("%1").arg(pi, 4, 16, QLatin1Char('0')).toUpper();
}

TRdsReadPrep PrepareRdsRead(TRdsModel& model, int type) {
  switch (type) {
    case kRdsAfList:
      for (auto& l : model.AfLists)
        for (auto& s : l.FreqNames) s.clear();
      return {QStringLiteral("Reading AF Lists"), kRdsEntries};
    case kRdsPs:
    case kRdsRadioText: {
      TRdsTextTable& t = type == kRdsPs ? model.PS : model.RT;
      for (auto& r : t.Rows) r = TRdsTextRow{QString(), QString(), false};
      return {
          type == kRdsPs ? QStringLiteral("Reading PS names") : QStringLiteral("Reading Radiotext"),
          kRdsEntries};
    }
    case kRdsFlags:
      return {QStringLiteral("Reading Flags"), 1};
  }
  return {};
}

bool HandleAfListReply(TRdsModel& model, const QByteArray& line) {
  const int index = ReplyIndex(line);
  if (index < 0 || index >= kRdsEntries) return false;
  TAfCodeBlock b;
  if (ReplyData(line, b.data(), kAfBlockSize) != kAfBlockSize) return false;
  model.AfLists[index].Codes = b;  // names stay
  return true;
}

bool HandlePsReply(TRdsModel& model, const QByteArray& line) {
  return HandleTextReply(model.PS, line, kPsLength);
}

bool HandleRadioTextReply(TRdsModel& model, const QByteArray& line) {
  return HandleTextReply(model.RT, line, kRtLength);
}

bool HandleFlagsReply(TRdsModel& model, const QByteArray& line) {
  TRdsFlags& f = model.Flags;
  if (ReplyIndex(line) == 1) {
    // The short form carries only the encoder switch.
    uint8_t d[3];
    ReplyData(line, d, 3);
    f.RdsEnabled = d[0] & kFlagRdsEnabled;
    return true;
  }
  TFlagsBlock b;
  ReplyData(line, reinterpret_cast<uint8_t*>(&b), sizeof b);
  f.StationId = AnsiFieldText(reinterpret_cast<const uint8_t*>(b.StationId), 16);
  f.Pty = b.Pty;
  f.PI = PiToText(static_cast<uint16_t>(b.Pi[0] | b.Pi[1] << 8));
  for (const TBit& bit : kFlagBits) f.*bit.member = (b.Flags & bit.mask) != 0;
  for (const TBit& bit : kDiBits) f.*bit.member = (b.Di & bit.mask) != 0;
  return true;
}

bool HandleRdsReply(TRdsModel& model, const QByteArray& line) {
  switch (HexPairAt(line, 4)) {
    case kRdsAfList:
      return HandleAfListReply(model, line);
    case kRdsPs:
      return HandlePsReply(model, line);
    case kRdsRadioText:
      return HandleRadioTextReply(model, line);
    case kRdsFlags:
      return HandleFlagsReply(model, line);
  }
  return false;
}
