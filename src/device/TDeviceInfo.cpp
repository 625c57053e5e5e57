#include "TDeviceInfo.h"

#include "HexUtils.h"

namespace {
constexpr int kDataStart = 8;  // first data digit of an rc 1 reply line

// A "%w.ps" string format: cut to p characters, then right-aligned in w.
QString FixedWidth(const QString& s, int width) {
  return s.left(width).rightJustified(width);
}

// A text field ending at its first zero byte.
QString ZeroEnded(const uint8_t* p, int n) {
  int len = 0;
  while (len < n && p[len] != 0) ++len;
  return QString::fromLatin1(reinterpret_cast<const char*>(p), len);
}

QString VersionText(const uint8_t* p) {
  return QStringLiteral("%1.%2.%3.%4").arg(p[0]).arg(p[1]).arg(p[2]).arg(p[3]);
}

// Data byte i of the line; a pair that is not hex (or missing) reads as 0.
uint8_t DataByte(const QByteArray& line, int i) {
  const int v = HexPairAt(line, kDataStart + 2 * i);
  return v < 0 ? 0 : static_cast<uint8_t>(v);
}

QStringList OldLayoutLines(const QByteArray& line) {
  uint32_t fw = 0;
  for (int i = 0; i < 4; ++i) fw |= uint32_t(DataByte(line, 11 + i)) << (8 * i);
  QString digits = QString::number(fw);
  if (digits.size() < 8) digits.prepend(QLatin1Char('0'));
  const QString rev =
      QStringList{digits.mid(0, 2), digits.mid(2, 2), digits.mid(4, 2), digits.mid(6, 2)}.join(
          QLatin1Char('.'));
  QByteArray name;
  for (int i = 0; i <= 10; ++i) name.append(static_cast<char>(DataByte(line, i)));
  // Trim blanks and control characters (a zero byte included) from both ends.
  QString product = QString::fromLatin1(name).toUpper();
  int b = 0, e = product.size();
  while (b < e && product[b].unicode() <= 32) ++b;
  while (e > b && product[e - 1].unicode() <= 32) --e;
  product = product.mid(b, e - b);
  return {QStringLiteral("Firmware revision:") + rev, QStringLiteral("Product name:") + product};
}
}  // namespace

int TInfoRecord::FirmwareNumber() const {
  const uint8_t* p = SystemFw();
  return p[0] * 1000 + p[1] * 100 + p[2] * 10 + p[3];
}

TIdentityReply DecodeIdentityReply(const QByteArray& line) {
  TIdentityReply r;
  HexToBytes(line, kDataStart, r.Record.Bytes.data(), 4);
  if (r.Record.Magic() != TInfoRecord::kMagic) {
    r.Kind = TIdentityReply::OldLayout;
    r.Lines = OldLayoutLines(line);
    return r;
  }
  if (r.Record.LayoutVersion() != 3) {
    r.Kind = TIdentityReply::Incompatible;
    return r;
  }
  // What converts is used; a bad pair leaves the rest of the record zero.
  HexToBytes(line, kDataStart, r.Record.Bytes.data(), TInfoRecord::kSize);
  const TInfoRecord& rec = r.Record;
  r.Lines << FixedWidth(ZeroEnded(&rec.Bytes[37], 11), 11)
          << QStringLiteral("System Fw:") + VersionText(rec.SystemFw())
          << QStringLiteral("Processor Fw:") + VersionText(rec.ProcessorFw())
          << QStringLiteral("Hardware rev:%1").arg(rec.HardwareRev())
          << QStringLiteral("Bootloader rev:%1").arg(rec.BootloaderRev())
          << QStringLiteral("Serial:") + FixedWidth(ZeroEnded(&rec.Bytes[15], 22), 22)
          << QStringLiteral("MCU Id:") +
                 QStringLiteral("%1").arg(rec.McuId(), 2, 16, QLatin1Char('0')).toUpper();
  const int s = rec.FirmwareRelease();
  r.Kind = (s < 31 || s > 32) ? TIdentityReply::BadFirmware : TIdentityReply::Accepted;
  return r;
}
