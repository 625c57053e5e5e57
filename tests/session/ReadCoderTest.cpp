// Guards "Read Coder", the session's read of the whole device: what it reads
// and in which order, what the views are told, and that a failed, aborted or
// refused read leaves nothing half-known.
#include "RdsBlocks.h"
#include "XferFixture.h"

namespace {

// SetUp runs PutVariedData before every test, so each read has device contents that are not
// defaults to bring into the model.
class SessionReadCoder : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    PutVariedData();
  }
};

TEST_F(SessionReadCoder, ReadCoder_ReadsIdentityAfRtPsFlagsPresetsSetupInOrder) {
  // A list name and a frequency name are set before the read: the list name is expected to survive
  // it, while the first frequency name is expected to come back empty.
  model.AfLists[1].ListName = "Home";  // list names survive the read
  model.AfLists[1].FreqNames[0] = "Town";
  EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Done);

  // The expected order matches the failure table below. It is the identity frame, then 24 items
  // each of type 1 (AF lists), type 3 (RadioText) and type 2 (PS), one of type 4 (flags), 20 of
  // type 9 (one per preset checked below) and a final fixed frame.
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"010000"} + Reads(1, 24) + Reads(3, 24) + Reads(2, 24) +
                              Reads(4, 1) + Reads(9, 20) + QList<QByteArray>{"010A00000082"});
  EXPECT_EQ(model.PS.Rows[3].Text, "NEWS    ");
  EXPECT_EQ(model.PS.Rows[3].Duration, "12");
  EXPECT_EQ(model.RT.Rows[0].Text, "Hello");  // up to the first zero byte
  EXPECT_EQ(model.RT.Rows[0].Duration, "3");
  EXPECT_EQ(model.AfLists[1].Count(), 2);
  EXPECT_EQ(model.AfLists[1].Code(1), 105);
  EXPECT_EQ(model.AfLists[1].ListName, "Home");
  EXPECT_EQ(model.AfLists[1].FreqNames[0], "");
  EXPECT_EQ(model.Flags.PI, "0012");
  EXPECT_TRUE(model.Flags.RdsEnabled && model.Flags.RtEnabled && model.Flags.Music);
  EXPECT_FALSE(model.Flags.TA || model.Flags.TP);
  EXPECT_EQ(model.Flags.Pty, 11);
  EXPECT_TRUE(model.Flags.ArtificialHead && model.Flags.Compressed && !model.Flags.Stereo);
  EXPECT_EQ(model.Flags.StationId, "STATION 1       ");
  // Each 51-byte preset and the 130-byte setup record must equal the device's bytes exactly.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.PresetTable[i].Bytes), 51),
              bench.Device.Presets[i]);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.SetupRecord.Bytes), 130),
            bench.Device.Setup);
  // Views: AF list 0 shown after the last AF reply and again at the end.
  EXPECT_EQ(host->Views.front(), "reset");
  // After the read, the "show AF 0" view appears twice and the last three views come in this
  // order. Info received, enabled controls and an empty status mark a finished read.
  EXPECT_EQ(host->Views.filter("show AF 0").size(), 2);
  EXPECT_EQ(host->Views.mid(host->Views.size() - 3),
            (QStringList{"fill presets", "show setup", "show AF 0"}));
  EXPECT_TRUE(host->GotInfo());
  EXPECT_TRUE(host->ControlsEnabled());
  EXPECT_EQ(host->StatusText(), "");
}

// With only the mfTv model flag, the AF, RT, PS and flags reads are left out, so just the identity
// frame, the 20 preset reads and the final frame go out.
TEST_F(SessionReadCoder, ReadCoder_DeviceWithoutEncoderReadsProcessorOnly) {
  bench.Device.ModelFlags = TSimDevice::mfTv;
  EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Done);
  EXPECT_EQ(TakeFrames(),
            QList<QByteArray>{"010000"} + Reads(9, 20) + QList<QByteArray>{"010A00000082"});
}

// ReadCoder(true) asks first. No gives Cancelled with no byte sent. Yes reads without a reset
// view, and the edited PS row 5 is overwritten by the device's eight spaces with its Modified mark
// cleared.
TEST_F(SessionReadCoder, ReadCoder_ByUserAsksAndKeepsIdentityView) {
  dialogs.Expect(TDeviceSession::ReadAllQuestion(), mrNo);
  EXPECT_EQ(session.ReadCoder(true), TReadCoderResult::Cancelled);
  EXPECT_TRUE(bench.Device.Received.isEmpty());

  model.PS.Rows[5] = {"OLD", "1", true};
  dialogs.Expect(TDeviceSession::ReadAllQuestion(), mrYes);
  EXPECT_EQ(session.ReadCoder(true), TReadCoderResult::Done);
  EXPECT_FALSE(host->Views.contains("reset"));
  EXPECT_EQ(model.PS.Rows[5].Text, "        ");
  EXPECT_FALSE(model.PS.Rows[5].Modified);
}

TEST_F(SessionReadCoder, ReadCoder_FailedStepNamesItAndForgetsDevice) {
  struct {
    int type, index;
    const char* dialog;
    qsizetype framesBeforeFailure;
  } cases[] = {
      {0, -1, "Communication error getting info", 0},
      {1, 3, "Communication error getting AfLists", 1 + 3},
      {3, 0, "Communication error getting RadioText", 1 + 24},
      {2, 23, "Communication error getting PSN", 1 + 24 + 24 + 23},
      {4, 0, "Communication error getting flags", 1 + 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    bench.Device.Faults.DropType = c.type;
    bench.Device.Faults.DropIndex = c.index;
    bench.Device.Faults.DropCount = 5;  // every try of that item
    dialogs.Expect(c.dialog, mrOk);
    host->Views.clear();
    EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Failed);
    const QList<QByteArray> frames = TakeFrames();
    // framesBeforeFailure counts the frames sent before the failing item, and that item then adds
    // its five tries. For PS index 23 that is 1 + 24 + 24 + 23 = 72, so 77 frames in all.
    EXPECT_EQ(frames.size(), c.framesBeforeFailure + 5);
    // After every failure the views end in a reset, info is dropped and PI is empty, so nothing
    // half-read stays, while the controls are enabled again.
    EXPECT_EQ(host->Views.last(), "reset");
    EXPECT_FALSE(host->GotInfo());
    EXPECT_TRUE(host->ControlsEnabled());
    EXPECT_EQ(model.Flags.PI, "");
  }
}

// With 20 ticks of latency, the abort click is posted at a fixed virtual time. Answering Yes gives
// Aborted, a reset view and no abort button, and the final frame is never sent.
TEST_F(SessionReadCoder, ReadCoder_AbortedSilentlyAndForgetsDevice) {
  struct {
    int at;
    QByteArray reached;
  } cases[] = {{100, "010100"}, {5600, "010900"}};  // during the AF read; during the preset read
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    bench.SetLatency(20);
    rt.Post(c.at, [&] { host->AbortClick(); });
    dialogs.Expect("Abort operation ?", mrYes);
    EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Aborted);
    EXPECT_EQ(host->Views.last(), "reset");
    EXPECT_FALSE(host->CanAbort());
    const QList<QByteArray> frames = TakeFrames();
    EXPECT_TRUE(frames.contains(c.reached));
    EXPECT_FALSE(frames.contains("010A00000082")) << "nothing is read after the abort";
  }
  // An abort answered No lets the read go on.
  rt.Post(100, [&] { host->AbortClick(); });
  dialogs.Expect("Abort operation ?", mrNo);
  EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Done);
}

// With this firmware, the identity answer alone ends the read as Refused.
TEST_F(SessionReadCoder, ReadCoder_RefusedDeviceReadsNothingMore) {
  bench.Device.Firmware = {3, 3, 0, 0};
  EXPECT_EQ(session.ReadCoder(false), TReadCoderResult::Refused);
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"010000"});
}

}  // namespace
