// Guards the passcode change on the device: the three exchanges, what the
// user is told when an answer is lost or the line goes away at each of them,
// and which code the device and the session hold afterwards.
#include <QSignalSpy>
#include <functional>

#include "SessionFixture.h"
#include "TPasscode.h"

namespace {

class SessionPasscodeChange : public SessionTest {};

TEST_F(SessionPasscodeChange, AnswersLostOrRefused_ToldAndDeviceCodeReadBack) {
  using R = TPasscodeChangeResult;
  const QByteArray kLogin = "02F0001CDF", kSet = "02F001002A", kTest = "02F000002A";
  const struct {
    const char* name;
    int oldCode, newCode;
    std::function<void(TSimFaults&)> fault;
    R result;
    QList<QByteArray> frames;
    QStringList dialogs;
    int deviceCode;  // read back from the device
  } kCases[] = {
      {"changed",
       7391,
       42,
       [](TSimFaults&) {},
       R::Changed,
       {kLogin, kSet, kTest},
       {"Passcode changed successfully"},
       42},
      {"login answer lost",
       7391,
       42,
       [](TSimFaults& f) {
         f.DropType = 0xF0;
         f.DropCount = 1;
       },
       R::NoAnswer,
       {kLogin},
       {"No answer"},
       7391},
      // The device takes the new code; only its answer is lost.
      {"set-code answer lost",
       7391,
       42,
       [](TSimFaults& f) {
         f.DropType = 0xF0;
         f.DropCount = 1;
         f.DropSkip = 1;
       },
       R::NoAnswerSet,
       {kLogin, kSet},
       {"No answer sending new passcode"},
       42},
      {"test answer lost",
       7391,
       42,
       [](TSimFaults& f) {
         f.DropType = 0xF0;
         f.DropCount = 1;
         f.DropSkip = 2;
       },
       R::NoAnswerTest,
       {kLogin, kSet, kTest},
       {"No answer testing new passcode"},
       42},
      {"line gone at the set-code request",
       7391,
       42,
       [](TSimFaults& f) { f.HangUpAtFrame = 2; },
       R::LineLost,
       {kLogin, kSet},
       {"The connection was lost while the device was confirming the new passcode: it may have "
        "arrived. Connect again with the new passcode, and with the old one if the device "
        "refuses it."},
       7391},
      {"old code refused",
       1111,
       42,
       [](TSimFaults&) {},
       R::LoginRefused,
       {"02F0000457"},
       {"Invalid PassCode!\r\n"},
       7391},
      // Five digits: the device refuses to take it, then the test login.
      {"new code out of range",
       7391,
       12345,
       [](TSimFaults&) {},
       R::Failed,
       {kLogin, "02F0013039", "02F0003039"},
       {"Invalid PassCode!\r\n", "Invalid PassCode!\r\n", "Passcode change failed"},
       7391},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bench.Device.Passcode = 7391;
    bench.Device.Faults = TSimFaults{};
    session.SetPassCode("7391");
    ConnectTcp();
    ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
    bench.Device.ClearRecord();
    c.fault(bench.Device.Faults);
    for (const QString& d : c.dialogs) dialogs.Expect(d, mrOk);
    QStringList status;
    auto watch = QObject::connect(&session, &TDeviceSession::statusTextChanged,
                                  [&](const QString& t) { status << t; });

    EXPECT_EQ(session.ChangePasscode(c.oldCode, c.newCode), c.result);
    QObject::disconnect(watch);
    EXPECT_EQ(dialogs.Texts(), c.dialogs);
    EXPECT_EQ(bench.Device.Frames, c.frames);
    EXPECT_EQ(bench.Device.Passcode, c.deviceCode);
    const QStringList steps = {"Logging in", "Writing new code", "Testing new code"};
    EXPECT_EQ(status.mid(0, c.frames.size()), steps.mid(0, c.frames.size()));
    // The session logs in with the new code only when the device confirmed it.
    EXPECT_EQ(session.PassCode(), c.result == R::Changed ? "0042" : "7391");
    dialogs.Clear();
    session.Disconnect();
  }
}

TEST_F(SessionPasscodeChange, Changed_NextLoginUsesTheNewCode) {
  session.SetPassCode("7391");
  ConnectTcp();
  ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
  dialogs.Expect("Passcode changed successfully", mrOk);
  ASSERT_EQ(session.ChangePasscode(7391, 815), TPasscodeChangeResult::Changed);
  EXPECT_EQ(session.LoggedInCode(), 815);

  // A new connection of the same session logs in without being told the code.
  session.Disconnect();
  ConnectTcp();
  EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
  EXPECT_EQ(bench.Device.Frames.value(0), "02F000032F");
  EXPECT_TRUE(bench.Device.LoggedIn);
}

}  // namespace
