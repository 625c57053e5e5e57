// Guards the simulated device's fault switches, which the error-path tests of the tool rely on.
#include <gtest/gtest.h>

#include "TSimDevice.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {

class SimFaultTest : public TLumoTest {
 protected:
  QByteArray PsWrite(int index, const QByteArray& text) {
    QByteArray cmd = FrameCommand("0202" + QByteArray::number(index, 16).rightJustified(2, '0'));
    return dev.Feed(cmd + TSimDevice::PsBlock(text, 1).toHex().toUpper());
  }
  QByteArray Read(const QByteArray& payload) { return dev.Feed(FrameCommand(payload)); }
  TSimDevice dev;
};

}  // namespace

TEST_F(SimFaultTest, NoCrWrites_SkipsExactlyNWrites) {
  dev.Faults.NoCrWrites = 2;
  QByteArray before = dev.Ps[0];
  EXPECT_EQ(PsWrite(0, "A"), QByteArray());
  EXPECT_EQ(PsWrite(0, "B"), QByteArray());
  EXPECT_EQ(dev.Ps[0], before) << "a block after a missing CR must not be stored";
  EXPECT_EQ(PsWrite(0, "C"), QByteArray("\r\x06"));
  EXPECT_EQ(dev.Ps[0], TSimDevice::PsBlock("C", 1));
}

TEST_F(SimFaultTest, NakBlocks_RefusesGoodBlocksThenAccepts) {
  dev.Faults.NakBlocks = 1;
  QByteArray before = dev.Ps[4];
  EXPECT_EQ(PsWrite(4, "A"), QByteArray("\r\x15"));
  EXPECT_EQ(dev.Ps[4], before);
  EXPECT_EQ(PsWrite(4, "A"), QByteArray("\r\x06"));
  EXPECT_EQ(dev.Ps[4], TSimDevice::PsBlock("A", 1));
}

TEST_F(SimFaultTest, DropReplies_OnlyTheChosenTypeAndIndex) {
  dev.Faults.DropType = 2;
  dev.Faults.DropIndex = 3;
  dev.Faults.DropCount = 2;
  EXPECT_TRUE(Read("010203").isEmpty());
  EXPECT_FALSE(Read("010204").isEmpty());
  EXPECT_FALSE(Read("010303").isEmpty());
  EXPECT_TRUE(Read("010203").isEmpty());
  EXPECT_FALSE(Read("010203").isEmpty());
  // Any type, any index.
  dev.Faults.DropType = dev.Faults.DropIndex = -1;
  dev.Faults.DropCount = 1;
  EXPECT_TRUE(dev.Feed(FrameCommand("02F0001CDF")).isEmpty());
  EXPECT_FALSE(Read("010000").isEmpty());
  // One let through first: the set-code request is carried out, its answer lost.
  dev.Faults.DropType = 0xF0;
  dev.Faults.DropCount = 1;
  dev.Faults.DropSkip = 1;
  EXPECT_EQ(dev.Feed(FrameCommand("02F0001CDF")).mid(5, 4), "0000");
  EXPECT_TRUE(dev.Feed(FrameCommand("02F0010042")).isEmpty());
  EXPECT_EQ(dev.Passcode, 0x42);
  EXPECT_EQ(dev.Feed(FrameCommand("02F0000042")).mid(5, 4), "0000");
}

TEST_F(SimFaultTest, CorruptChecksums_NextRepliesFailTheirCheck) {
  dev.Faults.CorruptChecksums = 1;
  QByteArray bad = Read("010205"), good = Read("010205");
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_EQ(bad.left(bad.size() - 3), good.left(good.size() - 3)) << "only the checksum changes";
  int x = XorChecksum(bad.left(bad.size() - 3));
  EXPECT_NE(bad.mid(bad.size() - 3, 2).toInt(nullptr, 16), x);
  EXPECT_EQ(good.mid(good.size() - 3, 2).toInt(nullptr, 16), x);
}

TEST_F(SimFaultTest, RefusePasscode_RightCodeRefused) {
  dev.Faults.RefusePasscode = true;
  EXPECT_EQ(dev.Feed(FrameCommand("02F0001CDF")).mid(5, 4), "0100");
  EXPECT_FALSE(dev.LoggedIn);
  dev.Faults.RefusePasscode = false;
  EXPECT_EQ(dev.Feed(FrameCommand("02F0001CDF")).mid(5, 4), "0000");
}

TEST_F(SimFaultTest, Silent_NoAnswerInEitherModeButBytesRecorded) {
  dev.Faults.Silent = true;
  EXPECT_TRUE(Read("010000").isEmpty());
  EXPECT_TRUE(PsWrite(0, "A").isEmpty());
  dev.InBootloader = true;
  EXPECT_TRUE(dev.Feed("\r\rVb").isEmpty());
  EXPECT_TRUE(dev.Received.endsWith("\r\rVb"));
  EXPECT_TRUE(dev.Sent.isEmpty());
}

TEST_F(SimFaultTest, MissBootBlock_NthBlockLostThenResyncAndRetry) {
  dev.InBootloader = true;
  dev.Faults.MissBootBlock = 2;
  QByteArray blk = QByteArray(
                       "B\x00\x04"
                       "F",
                       4) +
                   "abcd";
  EXPECT_EQ(dev.Feed(QByteArray("A\x00\x00", 3) + blk), QByteArray("\r\r"));
  EXPECT_EQ(dev.Feed(QByteArray("B\x00\x04"
                                "F",
                                4) +
                     "efgh"),
            QByteArray());
  EXPECT_EQ(dev.FlashImage.mid(4, 4), QByteArray(4, '\xFF'));
  EXPECT_EQ(dev.Feed("\xFF"), QByteArray("?"));  // the uploader's resync
  EXPECT_EQ(dev.Feed(QByteArray("A\x00\x02", 3) +
                     QByteArray("B\x00\x04"
                                "F",
                                4) +
                     "efgh"),
            QByteArray("\r\r"));
  EXPECT_EQ(dev.FlashImage.left(8), QByteArray("abcdefgh"));
}

TEST_F(SimFaultTest, BlockLengthNo_AnswersN) {
  dev.InBootloader = true;
  dev.Faults.BlockLengthNo = true;
  EXPECT_EQ(dev.Feed("b"), QByteArray("N"));
}

TEST_F(SimFaultTest, HangUp_AtAFrameNothingAnsweredAfterABlockStoredWithoutAck) {
  // The second frame hangs up: it is not handled, nor is anything after it.
  dev.Faults.HangUpAtFrame = 2;
  EXPECT_FALSE(Read("010205").isEmpty());
  EXPECT_FALSE(dev.Faults.HangUpDue);
  const QByteArray before = dev.Ps[1];
  EXPECT_EQ(dev.Feed(FrameCommand("010205") + FrameCommand("010206")), QByteArray());
  EXPECT_TRUE(dev.Faults.HangUpDue);
  EXPECT_EQ(dev.Frames.size(), 2);
  dev.Faults.HangUpDue = false;  // the front end hung up

  // The block arrives whole and is kept; the ACK never leaves.
  dev.Faults.HangUpAfterBlock = 1;
  EXPECT_EQ(PsWrite(1, "KEPT"), QByteArray("\r"));
  EXPECT_TRUE(dev.Faults.HangUpDue);
  EXPECT_EQ(dev.Ps[1], TSimDevice::PsBlock("KEPT", 1));
  EXPECT_NE(dev.Ps[1], before);
}
