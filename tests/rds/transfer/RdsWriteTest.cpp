// Guards what lands in the RDS encoder when the user writes a page or the whole dataset.
#include "RdsBlocks.h"
#include "XferFixture.h"
#include "blk_frame.h"

namespace {

class RdsWriteTest : public XferTest {
 protected:
  // Builds the block the device should hold for an AF list. Codes start at byte 1 and the rest are
  // kAfEmpty; byte 0 is the count base plus the number of codes that are not kAfEmpty. The last
  // byte is BlockSum over the block, taken while that byte still holds kAfEmpty.
  static QByteArray AfBlock(std::initializer_list<uint8_t> codes) {
    QByteArray b(kAfBlockSize, char(kAfEmpty));
    int r = 1, n = 0;
    for (uint8_t c : codes) {
      b[r++] = char(c);
      // A gap keeps its place but is not counted.
      n += c != kAfEmpty;
    }
    b[0] = char(kAfCountBase + n);
    b[kAfBlockSize - 1] =
        char(BlockSum(reinterpret_cast<const uint8_t*>(b.constData()), kAfBlockSize));
    return b;
  }
  // Writes raw codes from row 1 and leaves the count byte to the write path.
  void SetAfList(int n, std::initializer_list<uint8_t> codes) {
    int r = 1;
    for (uint8_t c : codes) model.AfLists[n].Codes[r++] = c;
  }
};

TEST_F(RdsWriteTest, PsEntry_SentAsFramedCommandThenThirteenByteBlock) {
  model.PS.Rows[1] = {"ON AIR", "4", true};
  // Writing all PS rows sends each of the 24, marked or not.
  ASSERT_TRUE(rds->RdsWrite(kRdsPs, kRdsWriteAll));

  const QByteArray block = TSimDevice::PsBlock("ON AIR", 4);
  // The device gets the framed command followed by the block in upper-case hex.
  EXPECT_TRUE(bench.Device.Received.contains("[02020101]" + block.toHex().toUpper()));
  EXPECT_EQ(bench.Device.Ps[1], block);
  EXPECT_EQ(TakeFrames(), Writes(kRdsPs, 24));
  EXPECT_FALSE(model.PS.AnyModified());
  EXPECT_FALSE(host->LastGetFailed());
  EXPECT_EQ(host->StatusText(), "");
  EXPECT_EQ(host->Progress(), 0);
  EXPECT_TRUE(host->ControlsEnabled());
  EXPECT_FALSE(host->JustSelected());
  // Replies go through the decoder again once the write ends, so a later read is still seen.
  EXPECT_TRUE(comm.MonitorEvents() & ceRxFlag) << "replies must be decoded again afterwards";
}

TEST_F(RdsWriteTest, WriteModified_SendsMarkedRowsOnlyAndClearsMarks) {
  // The same rules hold for PS and for radiotext.
  for (int item : {kRdsPs, kRdsRadioText}) {
    SCOPED_TRACE(item);
    TRdsTextTable& t = item == kRdsPs ? model.PS : model.RT;
    t.Rows[2] = {"THIRD", "5", true};
    t.Rows[6] = {"", "0", true};  // cleared by the user: sent as blanks
    t.Rows[9] = {"UNMARKED", "5", false};
    ASSERT_TRUE(rds->RdsWrite(item, kRdsWriteModified));
    // Each frame is "02" followed by the item and the row in hex; only rows 2 and 6 were marked.
    EXPECT_EQ(TakeFrames(),
              (QList<QByteArray>{"02" + Hex2(item) + "02", "02" + Hex2(item) + "06"}));
    EXPECT_FALSE(t.AnyModified());

    // Nothing marked: nothing sent, no message, still no mark.
    ASSERT_TRUE(rds->RdsWrite(item, kRdsWriteModified));
    EXPECT_TRUE(TakeFrames().isEmpty());
    EXPECT_FALSE(t.AnyModified());
  }
  // The cleared row is stored as a blank text with duration 0.
  EXPECT_EQ(bench.Device.Ps[6], TSimDevice::PsBlock("", 0));
}

TEST_F(RdsWriteTest, Texts_PaddedCutAndCarriageReturnBlanked) {
  struct {
    int item;
    QString text;
    QByteArray onWire;
  } cases[] = {
      {kRdsPs, "ABC", "ABC     "},
      {kRdsPs, "ABCDEFGHIJ", "ABCDEFGH"},
      {kRdsPs, QString::fromUtf8("CAF\u00C9"), "CAF\xC9    "},
      {kRdsRadioText, "one\r\ntwo", "one \ntwo" + QByteArray(56, ' ')},
      {kRdsRadioText, QString(70, 'x'), QByteArray(64, 'x')},
  };
  // PS is padded or cut to 8 bytes and RT to 64. Text is sent as Latin-1, so É is the one byte
  // 0xC9. A carriage return becomes a blank while the line feed stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TRdsTextTable& t = c.item == kRdsPs ? model.PS : model.RT;
    t.Rows[0] = {c.text, "9", true};
    ASSERT_TRUE(rds->RdsWrite(c.item, kRdsWriteModified));
    const QByteArray& got = c.item == kRdsPs ? bench.Device.Ps[0] : bench.Device.Rt[0];
    EXPECT_EQ(got.left(c.onWire.size()), c.onWire);
    // The byte right after the text is the row's duration, here 9.
    EXPECT_EQ(uint8_t(got[c.onWire.size()]), 9);
  }
}

TEST_F(RdsWriteTest, Flags_BlockCarriesPiLowByteFirstAndSwitches) {
  model.Flags.PI = "5201";
  model.Flags.TP = model.Flags.Music = model.Flags.RdsEnabled = true;
  model.Flags.Pty = 9;
  model.Flags.ArtificialHead = true;
  model.Flags.DynamicPty = true;  // file-only bit, never sent
  model.Flags.StationId = "STUDIO";
  ASSERT_TRUE(rds->RdsWrite(kRdsFlags, kRdsWriteAll));
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020400"});
  const QByteArray f = bench.Device.Flags;
  // PI 5201 goes out as its low byte 0x01, then 0x52; the bytes after it carry the switches and
  // PTY.
  EXPECT_EQ(f.left(5), QByteArray("\x01\x52\xA1\x09\x04", 5));
  // The station id is padded with blanks to 16 bytes, and the next 16 bytes are zero.
  EXPECT_EQ(f.mid(5, 16), QByteArray("STUDIO          "));
  EXPECT_EQ(f.mid(21, 16), QByteArray(16, '\0'));
}

TEST_F(RdsWriteTest, AllAfLists_CompactedWithQuestion_NoSendsNothing) {
  SetAfList(2, {105});
  SetAfList(5, {1, kAfEmpty, 204});  // a gap keeps its place
  dialogs.Expect(TRdsModel::EmptyListsQuestion(), mrNo);
  // A No to the empty-list question sends nothing but still returns true.
  ASSERT_TRUE(rds->RdsWrite(kRdsAfList, kRdsWriteAll)) << "a cancelled question is no failure";
  EXPECT_TRUE(TakeFrames().isEmpty());

  dialogs.Expect(TRdsModel::EmptyListsQuestion(), mrYes);
  ASSERT_TRUE(rds->RdsWrite(kRdsAfList, kRdsWriteAll));
  EXPECT_EQ(TakeFrames(), Writes(kRdsAfList, 24));
  // Compaction moves list 2 to slot 0 and list 5 to slot 1. The gap stays, so the count byte is
  // 226 for two codes.
  EXPECT_EQ(bench.Device.Af[0], AfBlock({105}));
  EXPECT_EQ(bench.Device.Af[1], AfBlock({1, kAfEmpty, 204}));
  EXPECT_EQ(uint8_t(bench.Device.Af[1][0]), 226);
  for (int i = 2; i < 24; ++i) EXPECT_EQ(bench.Device.Af[i], AfBlock({})) << i;
}

TEST_F(RdsWriteTest, WriteCurrentAfList_GoesToItsOwnIndex) {
  SetAfList(2, {105});
  // For AF lists, writing modified means writing the host's selected list only.
  host->SelectedList = 5;  // empty, but it is the one asked for
  dialogs.Expect(TRdsModel::EmptyListsQuestion(), mrYes);
  ASSERT_TRUE(rds->RdsWrite(kRdsAfList, kRdsWriteModified));
  // It goes to index 5, its own slot, not to the first slot. The question is still asked because
  // list 2 sits after empty lists.
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020105"});
  EXPECT_EQ(bench.Device.Af[5], AfBlock({}));
}

TEST_F(RdsWriteTest, Af875_WarnedOnWrite) {
  model.Allow875Af = true;
  SetAfList(0, {0});
  dialogs.Expect(TRdsModel::Af875Warning(), mrOk);
  ASSERT_TRUE(rds->RdsWrite(kRdsAfList, kRdsWriteAll));
  // After the warning is acknowledged, code 0 is still sent.
  EXPECT_EQ(uint8_t(bench.Device.Af[0][1]), 0);
}

TEST_F(RdsWriteTest, Failures_StopAtFirstAndNameIt) {
  struct {
    const char* name;
    std::function<void()> arrange;
    int item;
    QString dialog;
    QList<QByteArray> frames;
  } cases[] = {
      {"PS row 3 refused",
       [&] {
         model.PS.Rows[2] = {"THREE", "1", true};
         model.PS.Rows[4] = {"FIVE", "1", true};
         // The device refuses 5 times, seen as five tries of row 2 (named 1-based as "PS 3") and
         // no try of row 4.
         bench.Device.Faults.NakBlocks = 5;
       },
       kRdsPs, "Errors in sending PS 3", QList<QByteArray>(5, "020202")},
      {"RT duration not a number",
       [&] {
         model.RT.Rows[0] = {"FIRST", "1", true};
         // A duration that is not a number stops the write before that row is sent; only row 0
         // went out.
         model.RT.Rows[1] = {"SECOND", "soon", true};
       },
       kRdsRadioText,
       "Errors in sending radiotext",
       {"020300"}},
      {"PI empty", [&] { model.Flags.PI.clear(); }, kRdsFlags, TRdsTransfer::PiEmptyText(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    dialogs.Expect(c.dialog, mrOk);
    EXPECT_FALSE(rds->RdsWrite(c.item, kRdsWriteModified));
    // Each failure sets the get-failed flag, shows exactly its own dialog and enables the controls
    // again.
    EXPECT_TRUE(host->LastGetFailed());
    EXPECT_EQ(TakeFrames(), c.frames);
    EXPECT_TRUE(dialogs.Unused().isEmpty());
    EXPECT_TRUE(host->ControlsEnabled());
  }
  EXPECT_TRUE(model.PS.Rows[2].Modified) << "marks stay after a failed write";
}

TEST_F(RdsWriteTest, AbortDuringWrite_StopsWithoutErrorDialog) {
  for (int i = 0; i < 24; ++i) model.PS.Rows[i].Text = "X";
  // Clicks Abort 300 into the write. The abort confirmation is the only dialog; no error follows
  // it.
  rt.Post(300, [&] { host->AbortClick(); });
  dialogs.Expect("Abort operation ?", mrYes);
  EXPECT_FALSE(rds->RdsWrite(kRdsPs, kRdsWriteAll));
  EXPECT_TRUE(host->LastGetFailed());
  EXPECT_TRUE(host->CanAbort());
  const qsizetype sent = TakeFrames().size();
  EXPECT_GT(sent, 0);
  // Some rows, but not all 24, were sent before the stop.
  EXPECT_LT(sent, 24);
}

TEST_F(RdsWriteTest, PortClosed_NothingSentAndSaid) {
  // A closed port gives one message and sends no byte.
  comm.Close();
  dialogs.Expect("Communication port is closed", mrOk);
  EXPECT_FALSE(rds->RdsWrite(kRdsPs, kRdsWriteAll));
  EXPECT_TRUE(bench.Device.Received.isEmpty());
}

TEST_F(RdsWriteTest, ProgramCoder_WritesAfPsRtFlagsAndStopsAtFailure) {
  model.Flags.PI = "D3C2";
  dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
  EXPECT_TRUE(rds->ProgramCoder());
  // All 24 AF lists, PS rows and RT rows are sent, then the flags page, in that order.
  EXPECT_EQ(TakeFrames(),
            Writes(1, 24) + Writes(2, 24) + Writes(3, 24) + QList<QByteArray>{"020400"});

  // The refusal hits the first AF block, so five tries of it are sent and nothing after. The
  // dialog counts lists from 1.
  bench.Device.Faults.NakBlocks = 5;  // the first AF list fails
  dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
  dialogs.Expect("Errors in sending AF list 1", mrOk);
  EXPECT_FALSE(rds->ProgramCoder());
  EXPECT_EQ(TakeFrames(), QList<QByteArray>(5, "020100"));

  // A No to the question sends nothing and returns false.
  dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrNo);
  EXPECT_FALSE(rds->ProgramCoder());
  EXPECT_TRUE(TakeFrames().isEmpty());
}

TEST_F(RdsWriteTest, PageButtons_AskBeforeWritingAndReadWithout) {
  model.PS.Rows[0] = {"A", "1", true};
  dialogs.Expect(TRdsTransfer::WriteQuestion(), mrNo);
  // A write button asks first, and a No sends nothing.
  rds->PageButtonClick(kRdsWriteModified, kRdsPs);
  EXPECT_TRUE(TakeFrames().isEmpty());
  dialogs.Expect(TRdsTransfer::WriteQuestion(), mrYes);
  rds->PageButtonClick(kRdsWriteModified, kRdsPs);
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020200"});
  host->SetGotInfo(true);
  // A read button does not ask. With the identity already known, the flags read sends only its own
  // frame.
  rds->PageButtonClick(0, kRdsFlags);
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"010400"});

  comm.Close();  // closed port: the buttons do nothing, silently
  rds->PageButtonClick(0, kRdsPs);
  EXPECT_TRUE(bench.Device.Received.isEmpty());
}

}  // namespace
