// Guards what the RDS transfer takes from the device's replies: the flags page's identity read
// first, the progress of a page read, bad replies changing nothing, a failed page read.
#include "HexUtils.h"
#include "RdsBlocks.h"
#include "XferFixture.h"
#include "blk_frame.h"

namespace {

class RdsReadTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    PutVariedData();
  }
  // An rc-1 reply line with a correct checksum around any data text.
  static QByteArray Line(int type, int index, const QByteArray& dataText) {
    const uint8_t head[3] = {1, uint8_t(type), uint8_t(index)};
    QByteArray l = "<" + BytesToHex(head, 3) + dataText;
    const uint8_t cs = uint8_t(XorChecksum(l));
    return l + BytesToHex(&cs, 1) + ">";
  }
};

TEST_F(RdsReadTest, FlagsPage_ReadsIdentityFirstWhenUnknown) {
  EXPECT_TRUE(rds->RdsRead(kRdsFlags));
  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"010000", "010400"}));
  EXPECT_TRUE(rds->RdsRead(kRdsFlags));
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"010400"});
}

TEST_F(RdsReadTest, PsRead_ProgressCountsDownAndEndsAtZero) {
  QList<int> progress;
  host->OnProgressChange = [&](int p) { progress << p; };
  EXPECT_TRUE(rds->RdsRead(kRdsPs));
  ASSERT_EQ(progress.size(), 25);
  EXPECT_EQ(progress.mid(0, 3), (QList<int>{95, 91, 87}));
  EXPECT_EQ(progress.last(), 0);
}

TEST_F(RdsReadTest, Replies_BadOrOutOfRangeChangeNothing) {
  model.AfLists[0].Codes[1] = 42;
  const TAfCodeBlock before = model.AfLists[0].Codes;
  const QByteArray good = QByteArray(27, '\x33').toHex().toUpper();
  QByteArray bad = good;
  bad[10] = 'G';
  decoder.Decode(Line(1, 0, bad));
  decoder.Decode(Line(1, 30, good));
  decoder.Decode(Line(2, 24, QByteArray(13, 'A').toHex().toUpper()));
  EXPECT_EQ(model.AfLists[0].Codes, before);
  EXPECT_TRUE(model.PS.Rows[23].Text.isEmpty());
  EXPECT_TRUE(host->Views.isEmpty());

  // A bad pair in a PS reply ends the conversion; the rest counts as zero.
  decoder.Decode(Line(2, 4, "4142" + QByteArray("ZZ") + QByteArray(20, '4')));
  EXPECT_EQ(model.PS.Rows[4].Text, "AB");
  EXPECT_EQ(host->Views, QStringList{"rds 2/4"});
}

TEST_F(RdsReadTest, FailedPageRead_NoDialogAndFlagSet) {
  bench.Device.Faults.DropType = 3;
  bench.Device.Faults.DropIndex = 10;
  bench.Device.Faults.DropCount = 5;
  EXPECT_FALSE(rds->RdsRead(kRdsRadioText));
  EXPECT_TRUE(host->LastGetFailed());
  EXPECT_EQ(TakeFrames().size(), 10 + 5);
}

}  // namespace
