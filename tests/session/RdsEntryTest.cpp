// Guards the one-entry write the automation input and "rds set" share: a
// song title must reach the encoder as one block in the device's code page,
// keep the entry's duration, and a block the device did not take must not
// pass for written.
#include "RdsBlocks.h"
#include "TSimDevice.h"
#include "XferFixture.h"

namespace {

class RdsEntryTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    session.SetPassCode(QStringLiteral("7391"));
    // Varied entries: a duration of the device's own that a write must keep.
    TRdsTextRow old{QStringLiteral("OLD TEXT"), QStringLiteral("7")};
    QByteArray rt;
    ASSERT_TRUE(BuildRtBlock(old, rt));
    bench.Device.Rt[0] = rt;
    bench.Device.Ps[4] = TSimDevice::PsBlock("OLD PS", 9);
    ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
    TakeFrames();
  }
  static QByteArray RtBytes(const QByteArray& text, int minutes) {
    QByteArray b = text.leftJustified(64, ' ') + char(minutes) + QByteArray(3, '\0') + '\0';
    uint8_t sum = 1;
    for (int i = 0; i < b.size() - 1; ++i) sum += uint8_t(b[i]);
    b[b.size() - 1] = char(sum);
    return b;
  }
};

TEST_F(RdsEntryTest, RadioTextWithAccents_OneBlockInTheCodePageDurationKept) {
  const TRdsEntryResult r = session.WriteRdsEntry(
      kRdsRadioText, 0, QStringLiteral("Zo\u00EB Br\u00FChl \u2013 Caf\u00E9 Noir"), -1, false);
  EXPECT_TRUE(r.Confirmed) << r.Error.toStdString();
  // The duration was not known since the login: read first, then one block.
  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"010300", "020300"}));
  const QByteArray want = RtBytes("Zo\xEB Br\xFChl \x96 Caf\xE9 Noir", 7);
  ASSERT_EQ(bench.Device.Rt[0], want);

  // The next song: the duration is known, so the write is all there is.
  bench.Device.ClearRecord();
  EXPECT_TRUE(session.WriteRdsEntry(kRdsRadioText, 0, QStringLiteral("Next"), -1, false).Confirmed);
  EXPECT_EQ(bench.Device.Frames, QList<QByteArray>{"020300"});
  EXPECT_EQ(bench.Device.Blocks, QList<QByteArray>{RtBytes("Next", 7)});
  EXPECT_EQ(bench.Device.Rt[0], RtBytes("Next", 7));
}

TEST_F(RdsEntryTest, PsWithDurationAndReadBack_ConfirmedByTheDevice) {
  const auto others = bench.Device.Ps;
  const TRdsEntryResult r = session.WriteRdsEntry(kRdsPs, 4, QStringLiteral("NEWS"), 3, true);
  EXPECT_TRUE(r.Written);
  EXPECT_TRUE(r.Confirmed) << r.Error.toStdString();
  EXPECT_EQ(r.Held.trimmed(), QStringLiteral("NEWS"));
  EXPECT_EQ(r.HeldDuration, 3);
  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"020204", "010204"}));
  EXPECT_EQ(bench.Device.Ps[4], TSimDevice::PsBlock("NEWS", 3));
  for (int i = 0; i < 24; ++i)
    if (i != 4) {
      EXPECT_EQ(bench.Device.Ps[i], others[i]) << "entry " << i;
    }
}

TEST_F(RdsEntryTest, RefusedBlock_NotWrittenAndTheNextWriteAsksAgain) {
  const QByteArray before = bench.Device.Ps[4];
  session.WriteRdsEntry(kRdsPs, 4, QStringLiteral("FIRST"), -1, false);  // duration now known
  bench.Device.Faults.NakBlocks = 5;                                     // every attempt
  TakeFrames();
  dialogs.Expect(QStringLiteral("Errors in sending PS 5"), mrOk);
  const TRdsEntryResult r = session.WriteRdsEntry(kRdsPs, 4, QStringLiteral("NEWS"), -1, false);
  EXPECT_FALSE(r.Written);
  EXPECT_FALSE(r.Confirmed);
  EXPECT_EQ(r.Error, QStringLiteral("the device refused the block"));
  EXPECT_EQ(bench.Device.Ps[4], TSimDevice::PsBlock("FIRST", 9));
  EXPECT_NE(bench.Device.Ps[4], before);
  // What the device holds is no longer known: the duration is read again.
  TakeFrames();
  EXPECT_TRUE(session.WriteRdsEntry(kRdsPs, 4, QStringLiteral("NEWS"), -1, false).Confirmed);
  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"010204", "020204"}));
  EXPECT_EQ(bench.Device.Ps[4], TSimDevice::PsBlock("NEWS", 9));
}

}  // namespace
