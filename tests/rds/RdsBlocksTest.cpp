// Guards what the RDS encoder receives and what the tool shows after a read: exact block bytes,
// padding, PI byte order, rejected replies.
#include <gtest/gtest.h>

#include "HexUtils.h"
#include "RdsBlocks.h"
#include "TRdsModel.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {
QByteArray Reply(int type, int index, const QByteArray& data) {
  QByteArray line = "<01";
  const uint8_t head[2] = {static_cast<uint8_t>(type), static_cast<uint8_t>(index)};
  line += BytesToHex(head, 2) +
          BytesToHex(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
  const uint8_t sum = static_cast<uint8_t>(XorChecksum(line));
  return line + BytesToHex(&sum, 1) + ">";
}

void ExpectSealed(const QByteArray& block) {
  EXPECT_EQ(static_cast<uint8_t>(block.back()),
            BlockSum(reinterpret_cast<const uint8_t*>(block.constData()), block.size()));
}
}  // namespace

class RdsBlocksTest : public TLumoTest {
 protected:
  TRdsModel model;
};

TEST_F(RdsBlocksTest, PsBlock_PadsCutsAndTakesDuration) {
  struct Case {
    const char* text;
    const char* duration;
    QByteArray bytes;  // text and duration
  } cases[] = {
      {"ABC", "12", QByteArray("ABC     \x0C", 9)},
      {"ABCDEFGHIJ", "5", QByteArray("ABCDEFGH\x05", 9)},
      {"", "7", QByteArray("        \x00", 9)},  // a cleared row
      {"XY", "abc", QByteArray("XY      \x00", 9)},
      {"Z", "300", QByteArray("Z       \x2C", 9)},  // low 8 bits
  };
  for (const auto& c : cases) {
    const QByteArray b = BuildPsBlock({c.text, c.duration, true});
    ASSERT_EQ(b.size(), 13) << c.text;
    EXPECT_EQ(b.left(9), c.bytes) << c.text;
    EXPECT_EQ(b.mid(9, 3), QByteArray(3, '\0'));
    ExpectSealed(b);
  }
  EXPECT_EQ(RdsWritePayload(kRdsPs, 1), "020201");
  EXPECT_EQ(FrameCommand(RdsWritePayload(kRdsPs, 1)), "[02020101]");
  EXPECT_EQ(RdsWritePayload(kRdsFlags, 0), "020400");
}

TEST_F(RdsBlocksTest, RtBlock_CarriageReturnBecomesBlankLineFeedStays) {
  QByteArray b;
  ASSERT_TRUE(BuildRtBlock({"Line1\r\nLine2", "3", false}, b));
  ASSERT_EQ(b.size(), 69);
  EXPECT_EQ(b.left(12), "Line1 \nLine2");
  EXPECT_EQ(b.mid(12, 52), QByteArray(52, ' '));
  EXPECT_EQ(b[64], 3);
  ExpectSealed(b);

  EXPECT_FALSE(BuildRtBlock({"Text", "soon", false}, b)) << "a bad duration fails the write";
  ASSERT_TRUE(BuildRtBlock({"", "soon", false}, b));
  EXPECT_EQ(b[64], 0);
}

TEST_F(RdsBlocksTest, FlagsBlock_Layout) {
  TRdsFlags f{.PI = "5201",
              .RdsEnabled = true,
              .RtEnabled = true,
              .Music = true,
              .TA = true,
              .TP = true,
              .Pty = 9,
              .Stereo = true,
              .ArtificialHead = true,
              .Compressed = true,
              .DynamicPty = true,
              .StationId = "Studio 1"};
  const QByteArray b = BuildFlagsBlock(f);
  ASSERT_EQ(b.size(), 38);
  EXPECT_EQ(b.left(5), QByteArray("\x01\x52\xE5\x09\x0E", 5)) << "dynamic PTY is never sent";
  EXPECT_EQ(b.mid(5, 16), "Studio 1        ");
  EXPECT_EQ(b.mid(21, 16), QByteArray(16, '\0'));
  ExpectSealed(b);

  f = TRdsFlags();
  f.PI = "12";
  EXPECT_EQ(BuildFlagsBlock(f).left(5), QByteArray("\x12\x00\x00\x00\x00", 5));
}

TEST_F(RdsBlocksTest, PiText_ReadAsHexLow16Bits) {
  struct Case {
    const char* text;
    uint16_t pi;
  } cases[] = {{"5201", 0x5201},  {"0012", 0x0012}, {"c0de", 0xC0DE},
               {"12345", 0x2345}, {"XYZ", 0},       {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(PiFromText(c.text), c.pi) << c.text;
  EXPECT_EQ(PiToText(0x5201), "5201");
  EXPECT_EQ(PiToText(0x0012), "0012");
  EXPECT_EQ(PiToText(0xabcd), "ABCD");
}

TEST_F(RdsBlocksTest, AfBlock_CarriesTheBlockSum) {
  TAfCodeBlock& codes = model.AfLists[0].Codes;
  codes[0] = 226;
  codes[1] = 105;
  codes[3] = 110;
  const QByteArray b = BuildAfBlock(codes);
  ASSERT_EQ(b.size(), 27);
  EXPECT_EQ(b.left(5), QByteArray("\xE2\x69\xCD\x6E\xCD"));
  ExpectSealed(b);
  EXPECT_EQ(codes[26], static_cast<uint8_t>(b[26]));
}

TEST_F(RdsBlocksTest, FlagsReply_ShowsPiAndSwitches) {
  QByteArray data("\x01\x52\xA5\x1F\x0A", 5);
  data += QByteArray("ID\0xxxxxxxxxxxxx", 16) + QByteArray(17, '\0');
  model.Flags.StationId = "old";
  ASSERT_TRUE(HandleRdsReply(model, Reply(kRdsFlags, 0, data)));
  const TRdsFlags& f = model.Flags;
  EXPECT_EQ(f.PI, "5201");
  EXPECT_EQ(f.Pty, 31);
  EXPECT_EQ(f.StationId, "ID") << "text ends at the first zero byte";
  EXPECT_TRUE(f.RdsEnabled && f.RtEnabled && f.Music && f.TP);
  EXPECT_FALSE(f.TA);
  EXPECT_TRUE(f.Stereo && f.Compressed);
  EXPECT_FALSE(f.ArtificialHead);

  data[0] = 0x12;
  data[1] = 0x00;
  HandleRdsReply(model, Reply(kRdsFlags, 0, data));
  EXPECT_EQ(model.Flags.PI, "0012");

  // Index 1 is the short form: only the encoder switch.
  ASSERT_TRUE(HandleRdsReply(model, Reply(kRdsFlags, 1, QByteArray("\x00\xFF\xFF", 3))));
  EXPECT_FALSE(model.Flags.RdsEnabled);
  EXPECT_TRUE(model.Flags.Music);
}

TEST_F(RdsBlocksTest, TextReplies_FillTheRowOfTheIndex) {
  ASSERT_TRUE(HandleRdsReply(model, Reply(kRdsPs, 2, QByteArray("RADIO 1 \x0F\0\0\0\x33", 13))));
  EXPECT_EQ(model.PS.Rows[2].Text, "RADIO 1 ") << "trailing blanks stay";
  EXPECT_EQ(model.PS.Rows[2].Duration, "15");

  QByteArray rt(69, ' ');
  rt.replace(0, 6, QByteArray("Hi\xE9\0zz", 6));
  rt[64] = '\xC8';
  ASSERT_TRUE(HandleRdsReply(model, Reply(kRdsRadioText, 23, rt)));
  EXPECT_EQ(model.RT.Rows[23].Text, QString::fromUtf8("Hié"));
  EXPECT_EQ(model.RT.Rows[23].Duration, "200");

  // A bad pair ends the conversion; the rest counts as zero.
  QByteArray line = Reply(kRdsPs, 0, QByteArray("ABCDEFGH\x09\0\0\0\0", 13));
  line[7 + 2 * 4] = 'Z';
  HandleRdsReply(model, line);
  EXPECT_EQ(model.PS.Rows[0].Text, "ABCD");
  EXPECT_EQ(model.PS.Rows[0].Duration, "0");
}

TEST_F(RdsBlocksTest, RejectedReplies_ChangeNothing) {
  model.AfLists[3].Codes[1] = 105;
  model.AfLists[3].ListName = "Keep";
  model.PS.Rows[0].Text = "SAME";
  const QByteArray good = QByteArray("\xE1\x01", 2) + QByteArray(25, '\xCD');

  QByteArray bad = Reply(kRdsAfList, 3, good);
  bad[7 + 2 * 10] = 'x';
  EXPECT_FALSE(HandleRdsReply(model, bad));
  EXPECT_EQ(model.AfLists[3].Codes[1], 105);
  EXPECT_FALSE(HandleRdsReply(model, Reply(kRdsAfList, 3, good.left(20))));
  EXPECT_EQ(model.AfLists[3].Codes[1], 105) << "a short list is not taken";

  EXPECT_FALSE(HandleRdsReply(model, Reply(kRdsAfList, 30, good)));
  EXPECT_FALSE(HandleRdsReply(model, Reply(kRdsPs, 24, QByteArray(13, 'A'))));
  EXPECT_EQ(model.PS.Rows[0].Text, "SAME");
  for (const auto& l : model.AfLists) EXPECT_NE(l.Codes[1], 1);

  ASSERT_TRUE(HandleRdsReply(model, Reply(kRdsAfList, 3, good)));
  EXPECT_EQ(model.AfLists[3].Codes[0], 225);
  EXPECT_EQ(model.AfLists[3].Codes[1], 1);
  EXPECT_EQ(model.AfLists[3].ListName, "Keep");
}

TEST_F(RdsBlocksTest, ReadPreparation_EmptiesWhatTheReadRefills) {
  model.AfLists[2].ListName = "List";
  model.AfLists[2].FreqNames[4] = "Tower";
  model.PS.Rows[1] = {"OLD", "9", true};
  model.RT.Rows[1] = {"Old text", "9", true};

  TRdsReadPrep p = PrepareRdsRead(model, kRdsAfList);
  EXPECT_EQ(p.Status, "Reading AF Lists");
  EXPECT_EQ(p.Pending, 24);
  EXPECT_EQ(model.AfLists[2].FreqNames[4], "");
  EXPECT_EQ(model.AfLists[2].ListName, "List");

  p = PrepareRdsRead(model, kRdsPs);
  EXPECT_EQ(p.Status, "Reading PS names");
  EXPECT_EQ(model.PS.Rows[1].Text, "");
  EXPECT_EQ(model.PS.Rows[1].Duration, "");
  EXPECT_FALSE(model.PS.Rows[1].Modified);
  EXPECT_EQ(model.RT.Rows[1].Text, "Old text");

  p = PrepareRdsRead(model, kRdsRadioText);
  EXPECT_EQ(p.Status, "Reading Radiotext");
  EXPECT_FALSE(model.RT.Rows[1].Modified);

  p = PrepareRdsRead(model, kRdsFlags);
  EXPECT_EQ(p.Status, "Reading Flags");
  EXPECT_EQ(p.Pending, 1);
}
