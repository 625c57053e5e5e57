// Guards what the user learns when the line to the device dies mid-command:
// the pending read or write ends at once instead of after its retries, the
// status names the lost line and keeps it, and a write cut short says
// whether it may have reached the device, which the device's state confirms.
#include <QSignalSpy>

#include "RdsBlocks.h"
#include "TLinkLoss.h"
#include "XferFixture.h"

namespace {

class LinkLoss : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    QObject::connect(&session, &TDeviceSession::statusTextChanged,
                     [this](const QString& t) { texts << t; });
  }
  // The texts shown after the first news of the lost line.
  QStringList AfterLoss() const {
    const int at = texts.indexOf(TDeviceSession::ClosedByDeviceText());
    return at < 0 ? QStringList() : texts.mid(at);
  }
  void UseSerial() {
    comm.SetCommOnIp(false);
    comm.Open();
    ASSERT_TRUE(comm.Active());
  }
  QStringList texts;
};

TEST_F(LinkLoss, LineDiesDuringRead_ReadEndsAtOnceAndTheStatusSaysWhy) {
  for (const bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial line gone" : "TCP peer closed");
    if (serial) UseSerial();
    if (!serial) comm.Open();
    rt.Advance(1);
    ASSERT_TRUE(comm.Active());
    bench.Device.ClearRecord();
    texts.clear();
    // The device hangs up on the request for preset 5.
    bench.Device.Faults.HangUpAtFrame = 6;
    const int64_t start = rt.TickCount();
    EXPECT_FALSE(proc->ReadProcessor());
    EXPECT_LT(rt.TickCount() - start, 1000) << "not the retry chain of 5 x 2 s";
    EXPECT_EQ(bench.Device.Frames.size(), 6) << "nothing is asked of a line that is gone";
    EXPECT_TRUE(session.LinkLost());
    // The steps that end after the loss leave its news in place.
    const QStringList after = AfterLoss();
    ASSERT_FALSE(after.isEmpty()) << texts.join("|").toStdString();
    EXPECT_EQ(after.count(TDeviceSession::ClosedByDeviceText()), after.size())
        << texts.join("|").toStdString();
    EXPECT_EQ(session.StatusText(), TDeviceSession::ClosedByDeviceText());
    EXPECT_TRUE(session.ControlsEnabled());
  }
}

TEST_F(LinkLoss, LineDiesWhileAWriteIsConfirmed_MessageSaysWhetherItArrived) {
  const struct {
    const char* name;
    int atFrame, afterBlock;
    bool arrives;
  } kCases[] = {
      {"hang-up instead of ACK", 0, 1, true},
      {"hang-up at the write command", 1, 0, false},
  };
  const QByteArray before = bench.Device.Setup;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    comm.Open();
    rt.Advance(1);
    ASSERT_TRUE(comm.Active());
    bench.Device.Setup = before;
    bench.Device.ClearRecord();
    TProcSetup sent;
    std::copy_n(before.constData(), kSetupSize, reinterpret_cast<char*>(sent.Bytes));
    SetSetupStationId(sent, "LOST IN TRANSIT");
    bench.Device.Faults.HangUpAtFrame = c.atFrame;
    bench.Device.Faults.HangUpAfterBlock = c.afterBlock;
    dialogs.Expect(LostWriteText("the setup write", c.arrives), mrOk);
    const int64_t start = rt.TickCount();
    EXPECT_FALSE(proc->WriteProcData(itSetup, 0, sent, kSetupSize));
    EXPECT_LT(rt.TickCount() - start, 1000);
    EXPECT_EQ(bench.Device.Frames.size(), 1) << "no second attempt on a dead line";
    EXPECT_EQ(
        bench.Device.Setup == QByteArray(reinterpret_cast<const char*>(sent.Bytes), kSetupSize),
        c.arrives);
    EXPECT_EQ(session.StatusText(), TDeviceSession::ClosedByDeviceText());
    const TProcTransfer::TLostWrite lost = proc->LostWrite();
    EXPECT_TRUE(lost.Lost);
    EXPECT_EQ(lost.MayHaveArrived, c.arrives);

    // Read back on a new connection: the record tells what reached the device.
    comm.Open();
    rt.Advance(1);
    EXPECT_FALSE(session.LinkLost());
    ASSERT_TRUE(proc->ReadProcSetup());
    EXPECT_EQ(TProcTransfer::Holds(data, lost), c.arrives);
    EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  }
}

TEST_F(LinkLoss, LineDiesDuringAnRdsWrite_TheMessageNamesWhatTheDeviceConfirmed) {
  const struct {
    const char* name;
    bool programCoder;
    int afterBlock;  // the block the device stores without confirming
    int psIndex;     // its PS entry
    const char* before;
  } kCases[] = {
      {"PS write", false, 3, 2, "PS 1-2"},
      {"Program Coder", true, 24 + 2, 1, "the AF lists and PS 1"},
  };
  const auto factory = bench.Device.Ps;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    comm.Open();
    rt.Advance(1);
    bench.Device.ClearRecord();
    bench.Device.Ps = factory;
    for (int i = 0; i < kRdsEntries; ++i) model.PS.Rows[i].Text = QStringLiteral("PS%1").arg(i + 1);
    const QByteArray held = BuildPsBlock(model.PS.Rows[c.psIndex]),
                     next = BuildPsBlock(model.PS.Rows[c.psIndex + 1]);
    bench.Device.Faults.HangUpAfterBlock = c.afterBlock;
    if (c.programCoder) dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
    dialogs.Expect(
        LostWriteText(QStringLiteral("PS %1").arg(c.psIndex + 1), true, QLatin1String(c.before)),
        mrOk);
    EXPECT_FALSE(c.programCoder ? rds->ProgramCoder() : rds->RdsWrite(itPs, kRdsWriteAll));
    EXPECT_EQ(bench.Device.Blocks.size(), c.afterBlock);
    EXPECT_EQ(bench.Device.Ps[c.psIndex], held) << "the device holds the unconfirmed entry";
    EXPECT_NE(bench.Device.Ps[c.psIndex + 1], next);
    EXPECT_TRUE(session.LastGetFailed());
    EXPECT_EQ(session.StatusText(), TDeviceSession::ClosedByDeviceText());
    EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  }
}

TEST_F(LinkLoss, LineDiesDuringAPasscodeChange_NoFourSecondWaitAndTheRiskNamed) {
  bench.Device.Faults.HangUpAtFrame = 2;  // the login is answered, the new code is not
  dialogs.Expect(
      "The connection was lost while the device was confirming the new passcode: it may have "
      "arrived. Connect again with the new passcode, and with the old one if the device refuses "
      "it.",
      mrOk);
  const int64_t start = rt.TickCount();
  EXPECT_EQ(session.ChangePasscode(7391, 1234), TPasscodeChangeResult::LineLost);
  EXPECT_LT(rt.TickCount() - start, 1000);
  EXPECT_EQ(bench.Device.Passcode, 7391);
}

TEST_F(LinkLoss, DeviceAliveButSilent_TheRetriesStay) {
  // A line that stays up is no lost line: the protocol's tries still run.
  bench.Device.Faults.Silent = true;
  const int64_t start = rt.TickCount();
  EXPECT_FALSE(proc->ReadProcSetup());
  EXPECT_GE(rt.TickCount() - start, 5 * 2000);
  EXPECT_FALSE(session.LinkLost());
  EXPECT_EQ(session.StatusText(), "");
}

}  // namespace
