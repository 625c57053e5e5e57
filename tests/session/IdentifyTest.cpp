// Guards the login and identity read every front end without a window starts
// with: what is sent for each passcode, which devices are accepted with
// which model facts, and that a refusal or an earlier answer does not stick.
#include <QSignalSpy>
#include <functional>

#include "SessionFixture.h"
#include "blk_frame.h"

namespace {

class SessionIdentify : public SessionTest {};

TEST_F(SessionIdentify, PasscodesModelsAndFirmware_ResultFramesAndModelFacts) {
  using R = TIdentifyResult;
  const QByteArray kLogin7391 = "02F0001CDF", kRead = "010000";
  const struct {
    const char* name;
    QString passCode;
    std::function<void(TSimDevice&)> device;
    R result;
    QList<QByteArray> frames;  // what reached the device, in order
    bool rds, processor, tv, mpx, conform32;
    const char* refusal;  // identityRefused's text, or none
  } kCases[] = {
      {"right passcode, MPX with RDS, 3.2",
       "7391",
       [](TSimDevice&) {},
       R::Accepted,
       {kLogin7391, kRead},
       true,
       true,
       false,
       true,
       true,
       nullptr},
      {"no passcode: no login",
       "",
       [](TSimDevice&) {},
       R::Accepted,
       {kRead},
       true,
       true,
       false,
       true,
       true,
       nullptr},
      {"passcode no number: no login",
       "73a1",
       [](TSimDevice&) {},
       R::Accepted,
       {kRead},
       true,
       true,
       false,
       true,
       true,
       nullptr},
      {"short code sent as four hex digits",
       "0042",
       [](TSimDevice& d) { d.Passcode = 42; },
       R::Accepted,
       {"02F000002A", kRead},
       true,
       true,
       false,
       true,
       true,
       nullptr},
      {"TV without RDS, 3.1.0.5",
       "7391",
       [](TSimDevice& d) {
         d.ModelFlags = TSimDevice::mfTv;
         d.Firmware = {3, 1, 0, 5};
       },
       R::Accepted,
       {kLogin7391, kRead},
       false,
       true,
       true,
       false,
       false,
       nullptr},
      {"plain with RDS, 3.1.12.0 counts as 3.2",
       "7391",
       [](TSimDevice& d) {
         d.ModelFlags = TSimDevice::mfRds;
         d.Firmware = {3, 1, 12, 0};
       },
       R::Accepted,
       {kLogin7391, kRead},
       true,
       true,
       false,
       false,
       true,
       nullptr},
      {"firmware 3.3 refused",
       "7391",
       [](TSimDevice& d) {
         d.Firmware = {3, 3, 0, 0};
       },
       R::Unsupported,
       {kLogin7391, kRead},
       false,
       false,
       false,
       false,
       false,
       "Firmware version not compatible."},
      {"firmware 3.0.9.9 refused",
       "7391",
       [](TSimDevice& d) {
         d.Firmware = {3, 0, 9, 9};
       },
       R::Unsupported,
       {kLogin7391, kRead},
       false,
       false,
       false,
       false,
       false,
       "Firmware version not compatible."},
      {"layout 2: no processor of ours",
       "7391",
       [](TSimDevice& d) { d.Layout = 2; },
       R::Unsupported,
       {kLogin7391, kRead},
       false,
       false,
       false,
       false,
       false,
       "Not Compatible with this device"},
      // An older device answers in a layout without the magic: its lines are
      // read, but no page of ours is for it.
      {"older layout: answered, no model",
       "7391",
       [](TSimDevice& d) { d.Magic = 0x1234; },
       R::Accepted,
       {kLogin7391, kRead},
       false,
       false,
       false,
       false,
       false,
       nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bench.Device = TSimDevice();
    LoadFactoryData(bench.Device);
    c.device(bench.Device);
    ConnectTcp();
    session.SetPassCode(c.passCode);
    QSignalSpy identified(&session, &TDeviceSession::deviceIdentified);
    QSignalSpy refused(&session, &TDeviceSession::identityRefused);
    const int loggedInBefore = session.LoggedInCode();

    EXPECT_EQ(session.Identify(), c.result);
    EXPECT_EQ(bench.Device.Frames, c.frames);
    const bool login = c.frames.size() == 2;
    EXPECT_EQ(bench.Device.LoggedIn, login);
    EXPECT_EQ(session.LoggedInCode(), login ? c.passCode.toInt() : loggedInBefore);
    EXPECT_EQ(session.HasRdsGenerator(), c.rds);
    EXPECT_EQ(session.HasProcessor(), c.processor);
    EXPECT_EQ(session.IsTV(), c.tv);
    EXPECT_EQ(session.IsMpx(), c.mpx);
    EXPECT_EQ(session.Conform32xx(), c.conform32);
    EXPECT_EQ(identified.count(), c.processor ? 1 : 0);
    ASSERT_EQ(refused.count(), c.refusal ? 1 : 0);
    if (c.refusal) EXPECT_EQ(refused[0][0].toString(), c.refusal);
    if (c.processor) {
      // The record as the device sent it, serial number and product included.
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(session.InfoRecord().Bytes.data()),
                           TInfoRecord::kSize),
                bench.Device.InfoRecord());
    }
    session.Disconnect();
  }
}

TEST_F(SessionIdentify, RefusedOrSilent_NamedAndNothingKnown) {
  using R = TIdentifyResult;
  const struct {
    const char* name;
    std::function<void(TSimDevice&)> device;
    R result;
    QStringList dialogs;
    int reads;  // identity requests that reached the device
  } kCases[] = {
      {"wrong passcode",
       [](TSimDevice& d) { d.Passcode = 1234; },
       R::PasscodeRefused,
       {"Invalid PassCode!\r\n"},
       1},
      {"device refuses every code",
       [](TSimDevice& d) { d.Faults.RefusePasscode = true; },
       R::PasscodeRefused,
       {"Invalid PassCode!\r\n"},
       1},
      {"silent device: five tries",
       [](TSimDevice& d) { d.Faults.Silent = true; },
       R::NoAnswer,
       {},
       5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bench.Device = TSimDevice();
    c.device(bench.Device);
    ConnectTcp();
    session.SetPassCode("7391");
    for (const QString& d : c.dialogs) dialogs.Expect(d, mrOk);
    QSignalSpy refusedSpy(&session, &TDeviceSession::passcodeRefused);
    QSignalSpy identified(&session, &TDeviceSession::deviceIdentified);
    const int loggedInBefore = session.LoggedInCode();
    EXPECT_EQ(session.Identify(), c.result);
    EXPECT_EQ(dialogs.Texts(), c.dialogs);
    EXPECT_EQ(refusedSpy.count(), c.result == R::PasscodeRefused ? 1 : 0);
    EXPECT_EQ(bench.Device.Received.count(FrameCommand("010000")), c.reads);
    // An identity reply already on its way when the login was refused is
    // not taken: the device stays forgotten.
    EXPECT_TRUE(identified.isEmpty());
    EXPECT_FALSE(session.GotInfo());
    EXPECT_FALSE(session.HasProcessor());
    EXPECT_EQ(session.InfoRecord().Magic(), 0);
    EXPECT_EQ(session.LoggedInCode(), c.result == R::PasscodeRefused ? -1 : loggedInBefore);
    EXPECT_TRUE(session.ControlsEnabled());
    dialogs.Clear();
    session.Disconnect();
  }
  // Closed port: said, nothing sent.
  bench.Device.ClearRecord();
  dialogs.Expect("Communication port is closed", mrOk);
  EXPECT_EQ(session.Identify(), R::PortClosed);
  EXPECT_TRUE(bench.Device.Received.isEmpty());
}

TEST_F(SessionIdentify, AgainAfterARefusalOrAnotherDevice_AnswerOfNowCounts) {
  ConnectTcp();
  session.SetPassCode("1111");
  dialogs.Expect("Invalid PassCode!\r\n", mrOk);
  ASSERT_EQ(session.Identify(), TIdentifyResult::PasscodeRefused);
  // The port stays open; the right code is accepted without a new connection.
  session.SetPassCode("7391");
  EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
  EXPECT_TRUE(session.GotInfo());
  EXPECT_TRUE(session.IsMpx());
  EXPECT_EQ(session.LoggedInCode(), 7391);

  // The device behind the link changed its model: the new answer counts.
  bench.Device.ModelFlags = TSimDevice::mfTv;
  bench.Device.Firmware = {3, 1, 0, 7};
  EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
  EXPECT_TRUE(session.IsTV());
  EXPECT_FALSE(session.IsMpx());
  EXPECT_FALSE(session.HasRdsGenerator());
  EXPECT_FALSE(session.Conform32xx());
  EXPECT_EQ(session.MeterRecordSize(), bench.Device.MeterSize());
}

TEST_F(SessionIdentify, GetInfoAfterARefusedKeepAlive_IdentityTakenAgain) {
  ConnectTcp();
  session.SetPassCode("7391");
  ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
  // The device refuses the keep-alive (its code was changed from elsewhere).
  bench.Device.Faults.RefusePasscode = true;
  dialogs.Expect("Invalid PassCode!\r\n", mrOk);
  session.PollPasscode();
  rt.Advance(50);
  ASSERT_TRUE(session.PasscodeRefused());
  ASSERT_FALSE(session.HasProcessor());

  // The user types the new code and asks again: the login and the identity count.
  bench.Device.Faults.RefusePasscode = false;
  bench.Device.Passcode = 2468;
  session.SetPassCode("2468");
  QSignalSpy identified(&session, &TDeviceSession::deviceIdentified);
  EXPECT_TRUE(session.GetInfo());
  EXPECT_EQ(identified.count(), 1);
  EXPECT_TRUE(session.GotInfo());
  EXPECT_FALSE(session.PasscodeRefused());
  EXPECT_EQ(session.LoggedInCode(), 2468);
}

}  // namespace
