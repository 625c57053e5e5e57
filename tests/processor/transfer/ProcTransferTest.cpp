// Guards the processor writes (setup bytes, presets, the station ID) and the preset and setup reads
// on the device.
#include "XferFixture.h"
#include "blk_frame.h"

namespace {

class ProcTransferTest : public XferTest {
 protected:
  static QByteArray Sealed(QByteArray b) {
    b.append('\0');
    b[b.size() - 1] =
        char(BlockSum(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size())));
    return b;
  }
};

TEST_F(ProcTransferTest, StationIdUpdate_WritesSixteenSetupBytes) {
  dialogs.Expect(TDeviceSession::StationIdQuestion(), mrNo);
  EXPECT_FALSE(session.UpdateStationId("STUDIO B"));
  EXPECT_TRUE(bench.Device.Received.isEmpty());

  dialogs.Expect(TDeviceSession::StationIdQuestion(), mrYes);
  EXPECT_TRUE(session.UpdateStationId("A NAME LONGER THAN SIXTEEN"));
  const QByteArray block = Sealed("A NAME LONGER TH");
  EXPECT_EQ(bench.Device.Received, FrameCommand("020A00050011") + block.toHex().toUpper());
  EXPECT_EQ(bench.Device.Setup.mid(5, 16), QByteArray("A NAME LONGER TH"));
  EXPECT_EQ(SetupStationId(data.SetupRecord), "A NAME LONGER TH");
}

TEST_F(ProcTransferTest, WriteProcData_PayloadAndBlockPerType) {
  for (int i = 0; i < kSetupSize; ++i) data.SetupRecord.Bytes[i] = uint8_t(i);
  for (int i = 0; i < kPresetSize; ++i) data.PresetTable[0].Bytes[i] = uint8_t(200 - i);
  const QByteArray setup(reinterpret_cast<const char*>(data.SetupRecord.Bytes), kSetupSize);
  const QByteArray preset(reinterpret_cast<const char*>(data.PresetTable[0].Bytes), kPresetSize);
  struct {
    int type, where, length;
    bool preset;
    QByteArray payload, block;
  } cases[] = {
      {9, 0, 51, true, "020900", Sealed(preset)},
      {10, 0, 130, false, "020A00000083", Sealed(setup)},
      {10, 39, 1, false, "020A00270002", Sealed(setup.mid(39, 1))},
      {12, 4, 8, false, "020C00040009", Sealed(setup.mid(4, 8))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload.toStdString());
    const bool ok = c.preset ? proc->WriteProcData(c.type, c.where, data.PresetTable[0], c.length)
                             : proc->WriteProcData(c.type, c.where, data.SetupRecord, c.length);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bench.Device.Blocks, QList<QByteArray>{c.block});
    EXPECT_EQ(TakeFrames(), QList<QByteArray>{c.payload});
  }
}

TEST_F(ProcTransferTest, WriteProcData_FailuresSayErrorWritingParameters) {
  struct {
    const char* name;
    int type, where, length, naks;
    qsizetype frames;
  } cases[] = {
      {"type 11 is not written", 11, 0, 1, 0, 0},
      {"range outside the record", 10, 120, 16, 0, 0},
      {"device refuses the block", 10, 0, 130, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bench.Device.Faults.NakBlocks = c.naks;
    dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
    EXPECT_FALSE(proc->WriteProcData(c.type, c.where, data.SetupRecord, c.length));
    EXPECT_TRUE(host->LastGetFailed());
    EXPECT_EQ(TakeFrames().size(), c.frames);
    EXPECT_TRUE(host->ControlsEnabled());
    EXPECT_TRUE(comm.MonitorEvents() & ceRxFlag);
  }
}

TEST_F(ProcTransferTest, ReadProcessor_FillsRecordsAndReportsMissingSetup) {
  bench.Device.Presets[5][3] = 'Q';
  data.PresetTable[7].Bytes[3] = 'x';  // cleared by the read
  data.SetupRecord.Bytes[100] = 0x77;
  bench.Device.Faults.DropType = 0x0A;
  bench.Device.Faults.DropCount = 5;
  EXPECT_FALSE(proc->ReadProcessor());
  EXPECT_EQ(data.PresetTable[5].Bytes[3], 'Q');
  EXPECT_EQ(data.PresetTable[7].Bytes[3], bench.Device.Presets[7][3]);
  EXPECT_EQ(data.SetupRecord.Bytes[100], 0) << "zero-filled before the read";
  EXPECT_EQ(host->Views, (QStringList{"clear presets", "fill presets", "show setup"}));
}

}  // namespace
