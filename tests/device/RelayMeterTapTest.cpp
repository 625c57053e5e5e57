// Guards the meters taken from a relayed client's session: a
// meter reply split across chunks or among other replies and bootloader bytes
// must be found once, and nothing else (a bad checksum, another item) taken.

#include <gtest/gtest.h>

#include <QList>

#include "HexUtils.h"
#include "TRelayMeterTap.h"
#include "blk_frame.h"

namespace {
// "<" rc type index data checksum ">" as the device sends it.
QByteArray Reply(int rc, int type, const QByteArray& data) {
  const uint8_t head[3] = {uint8_t(rc), uint8_t(type), 0};
  QByteArray line = "<" + BytesToHex(head, 3) +
                    BytesToHex(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
  line += QByteArray::number(XorChecksum(line), 16).rightJustified(2, '0').toUpper();
  return line + ">";
}
QByteArray Record(int n, int seed) {
  QByteArray r;
  for (int i = 0; i < n; ++i) r += char((i * 13 + seed) & 0xFF);
  return r;
}
}  // namespace

TEST(RelayMeterTap, MixedStream_FindsEachMeterReplyOnce) {
  QList<QByteArray> got;
  TRelayMeterTap tap([&](const QByteArray& r) { got << r; });
  const QByteArray m26 = Record(26, 1), m30 = Record(30, 7);
  QByteArray bad = Reply(1, 0x0B, m26);
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';  // checksum off
  const QByteArray stream =
      QByteArray("\x0D?Y\x01\x00", 5) + Reply(1, 0x0B, m26) + Reply(1, 0x00, Record(26, 3)) + bad +
      "<<garbage" + Reply(2, 0xF0, "\x00") + Reply(1, 0x0B, m30) + QByteArray(300, 'A') + ">";
  // Fed in pieces of every size from 1 to 7 bytes.
  for (int piece = 1; piece <= 7; ++piece) {
    got.clear();
    tap.Reset();
    for (int i = 0; i < stream.size(); i += piece) tap.Feed(stream.mid(i, piece));
    ASSERT_EQ(got.size(), 2) << "piece " << piece;
    EXPECT_EQ(got[0], m26);
    EXPECT_EQ(got[1], m30);
  }
}
