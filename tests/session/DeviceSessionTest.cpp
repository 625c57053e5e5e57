// Guards the rules the device session keeps for every front end: which
// device is accepted and what it is told, the meter record taken at the
// model's size, and the transfer error texts.
#include <QSignalSpy>

#include "TProcPoller.h"
#include "XferFixture.h"

class DeviceSessionTest : public XferTest {};

TEST_F(DeviceSessionTest, Identity_AcceptedOrRefusedAsTheFirmwareSays) {
  const struct {
    std::array<uint8_t, 4> fw;
    uint8_t flags;
    bool accepted;
  } kCases[] = {
      {{3, 2, 0, 0}, 0x41, true}, {{3, 1, 0, 7}, 0x08, true}, {{3, 3, 0, 0}, 0x01, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fw[1]);
    bench.Device.Firmware = c.fw;
    bench.Device.ModelFlags = c.flags;
    QSignalSpy accepted(&session, &TDeviceSession::deviceIdentified);
    QSignalSpy refused(&session, &TDeviceSession::identityRefused);
    session.ReadInfo();
    ASSERT_TRUE(session.Identified());
    EXPECT_EQ(accepted.count(), c.accepted ? 1 : 0);
    EXPECT_EQ(session.InfoAction(), c.accepted ? 0 : 1);
    EXPECT_EQ(session.IdentityRefused(), !c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(refused.isEmpty());
      EXPECT_EQ(session.IsMpx(), bool(c.flags & 0x40));
      EXPECT_EQ(session.IsTV(), bool(c.flags & 0x08));
      EXPECT_EQ(session.Model().Conform32xx, c.fw[1] >= 2);
      EXPECT_EQ(session.Model().HasRds, bool(c.flags & 0x01));
    } else {
      ASSERT_EQ(refused.count(), 1);
      EXPECT_EQ(refused[0][0].toString(), "Firmware version not compatible.");
      EXPECT_EQ(session.InfoRecord().Magic(), 0);  // forgotten with the device view
    }
  }
}

TEST_F(DeviceSessionTest, MeterReply_RecordAtTheModelsSize) {
  for (const auto& [flags, size] : {std::pair{0x01, 30}, {0x41, 26}}) {
    SCOPED_TRACE(flags);
    bench.Device.ModelFlags = static_cast<uint8_t>(flags);
    bench.Device.FixedMeters = QByteArray(30, '\x07');
    session.ReadInfo();
    ASSERT_TRUE(session.GotInfo());
    QSignalSpy replies(&session, &TDeviceSession::meterReply);
    comm.WriteText(TProcPoller::MeterPollFrame());
    rt.Advance(200);
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies[0][0].toByteArray(), QByteArray(size, '\x07'));
  }
}

TEST_F(DeviceSessionTest, BlockWriteErrors_NamedByTheirError) {
  bench.Device.Faults.NakBlocks = 5;
  QStringList texts;
  QObject::connect(&session, &TDeviceSession::statusTextChanged,
                   [&](const QString& t) { texts << t; });
  dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
  EXPECT_FALSE(proc->WriteProcData(itSetup, 5, data.SetupRecord, 16));
  EXPECT_TRUE(texts.contains("Error NAK"));
  EXPECT_TRUE(texts.contains("Retry"));
  EXPECT_TRUE(session.LastGetFailed());
  EXPECT_TRUE(session.ControlsEnabled());
}
