// Guards the passcode procedure that the window and the command line share:
// which questions are asked and when the change may go on, which frame goes
// out for each answer of the device and what the user is told, and the
// obscured form the code is stored in.
#include <QList>
#include <functional>

#include "TAppSecrets.h"
#include "TPasscode.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {

const QString kWarning =
    QStringLiteral("This procedure will change your current pass code.\r\nReally continue?");
const QString kMismatch = QStringLiteral("New passcode does not match confirmation code");
const QString kSame = QStringLiteral("New passcode is the same as the old one.\r\nContinue?");

class PasscodeQuestions : public TLumoTest {};

TEST_F(PasscodeQuestions, FieldTextsAndAnswers_GoesOnOnlyWhenAllAgree) {
  const struct {
    const char* name;
    const char *oldText, *newText, *confirm;
    QList<int> answers;  // to the dialogs, in order
    QStringList shown;
    bool goOn;
    int oldCode, newCode;
  } kCases[] = {
      {"warning answered No", "7391", "0042", "0042", {mrNo}, {kWarning}, false, 0, 0},
      {"new code no number", "7391", "12a4", "12a4", {mrYes}, {kWarning}, false, 0, 0},
      {"confirmation empty", "7391", "0042", "", {mrYes}, {kWarning}, false, 0, 0},
      {"codes differ", "7391", "1111", "2222", {mrYes, mrOk}, {kWarning, kMismatch}, false, 0, 0},
      {"current code empty", "", "0042", "0042", {mrYes}, {kWarning}, false, 0, 0},
      {"same code, No", "7391", "7391", "7391", {mrYes, mrNo}, {kWarning, kSame}, false, 0, 0},
      {"same code, Yes",
       "7391",
       "7391",
       "7391",
       {mrYes, mrYes},
       {kWarning, kSame},
       true,
       7391,
       7391},
      {"new code", "7391", "0042", "0042", {mrYes}, {kWarning}, true, 7391, 42},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    dialogs.Clear();
    for (int i = 0; i < c.shown.size(); ++i) dialogs.Expect(c.shown[i], c.answers[i]);
    int oldCode = 0, newCode = 0;
    EXPECT_EQ(ConfirmPasscodeChange(c.oldText, c.newText, c.confirm, oldCode, newCode), c.goOn);
    EXPECT_EQ(dialogs.Texts(), c.shown);
    if (c.goOn) {
      EXPECT_EQ(oldCode, c.oldCode);
      EXPECT_EQ(newCode, c.newCode);
    }
  }
  // How each is asked: a warning to go on, a warning that stops, a question.
  dialogs.Clear();
  dialogs.Expect(kWarning, mrYes);
  dialogs.Expect(kMismatch, mrOk);
  dialogs.Expect(kWarning, mrYes);
  dialogs.Expect(kSame, mrNo);
  int o = 0, n = 0;
  ConfirmPasscodeChange("1", "2", "3", o, n);
  ConfirmPasscodeChange("0001", "1", "1", o, n);
  ASSERT_EQ(dialogs.Shown().size(), 4);
  EXPECT_EQ(dialogs.Shown()[0].kind, TDlgKind::Warning);
  EXPECT_EQ(dialogs.Shown()[0].buttons, mbYes | mbNo);
  EXPECT_EQ(dialogs.Shown()[1].kind, TDlgKind::Warning);
  EXPECT_EQ(dialogs.Shown()[1].buttons, mbOK);
  EXPECT_EQ(dialogs.Shown()[3].kind, TDlgKind::Confirmation);
  EXPECT_EQ(dialogs.Shown()[3].buttons, mbYes | mbNo);
}

class PasscodeChangeRun : public TLumoTest {};

TEST_F(PasscodeChangeRun, EachAnswer_FramesSentAndUserTold) {
  using R = TPasscodeChangeResult;
  const int L = kPasscodeLineLost;
  const QByteArray login = PasscodeLoginFrame(7391), set = PasscodeSetFrame(42),
                   test = PasscodeLoginFrame(42);
  const struct {
    const char* name;
    QList<int> answers;  // of the device to each frame: -1 none, 0 accepted, 1 refused
    R result;
    QList<QByteArray> frames;
    const char* message;  // nothing for the refused login: the answer handler said it
    TDlgKind kind;
  } kCases[] = {
      {"all accepted",
       {0, 0, 0},
       R::Changed,
       {login, set, test},
       "Passcode changed successfully",
       TDlgKind::Information},
      {"login unanswered", {-1}, R::NoAnswer, {login}, "No answer", TDlgKind::Warning},
      {"login refused", {1}, R::LoginRefused, {login}, nullptr, TDlgKind::Warning},
      {"set unanswered",
       {0, -1},
       R::NoAnswerSet,
       {login, set},
       "No answer sending new passcode",
       TDlgKind::Warning},
      // Accepted or refused, the test login tells.
      {"set refused, test accepted",
       {0, 1, 0},
       R::Changed,
       {login, set, test},
       "Passcode changed successfully",
       TDlgKind::Information},
      {"test unanswered",
       {0, 0, -1},
       R::NoAnswerTest,
       {login, set, test},
       "No answer testing new passcode",
       TDlgKind::Warning},
      {"test refused",
       {0, 1, 1},
       R::Failed,
       {login, set, test},
       "Passcode change failed",
       TDlgKind::Error},
      {"line lost at login",
       {L},
       R::LineLost,
       {login},
       "The connection was lost before the new passcode was sent: the device still has the old "
       "one.",
       TDlgKind::Error},
      {"line lost at set",
       {0, L},
       R::LineLost,
       {login, set},
       "The connection was lost while the device was confirming the new passcode: it may have "
       "arrived. Connect again with the new passcode, and with the old one if the device "
       "refuses it.",
       TDlgKind::Error},
      {"line lost at test",
       {0, 0, L},
       R::LineLost,
       {login, set, test},
       "The connection was lost while the new passcode was being tested: it may be in use. "
       "Connect again with the new passcode, and with the old one if the device refuses it.",
       TDlgKind::Error},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    dialogs.Clear();
    if (c.message) dialogs.Expect(c.message, mrOk);
    QList<QByteArray> frames;
    QStringList status;
    const R r = RunPasscodeChange(7391, 42, [&](const QString& s, const QByteArray& f) {
      status << s;
      frames << f;
      return c.answers.value(frames.size() - 1, -1);
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(status, QStringList({"Logging in", "Writing new code", "Testing new code"})
                          .mid(0, c.frames.size()));
    ASSERT_EQ(dialogs.Shown().size(), c.message ? 1 : 0);
    if (c.message) EXPECT_EQ(dialogs.Shown()[0].kind, c.kind);
  }
}

TEST(PasscodeFrames, CodesOnTheWire_FourUpperCaseHexDigits) {
  const struct {
    int code;
    QByteArray hex;
  } kCases[] = {{0, "0000"}, {42, "002A"}, {7391, "1CDF"}, {9999, "270F"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PasscodeHex(c.code), c.hex);
    EXPECT_EQ(PasscodeLoginFrame(c.code), FrameCommand("02F000" + c.hex));
    EXPECT_EQ(PasscodeSetFrame(c.code), FrameCommand("02F001" + c.hex));
  }
  EXPECT_EQ(PasscodePollFrame(), FrameCommand("02F002"));
  // The answer's two data bytes follow the line's reply code and type.
  EXPECT_EQ(PasscodeAnswerData("<02F00000C2>"), QByteArray(2, '\0'));
  EXPECT_EQ(PasscodeAnswerData("<02F00100C3>"), QByteArray("\x01\x00", 2));
}

TEST(PasscodeStoredForm, CodeObscuredUnderTheKeySetting_ReadBackEitherCase) {
  EXPECT_EQ(PassCodeToStored("7391"), "7afa8f9b");
  EXPECT_EQ(PassCodeToStored("0042"), "7df98298");
  EXPECT_EQ(PassCodeFromStored("7DF98298"), QString("0042"));
  EXPECT_EQ(PassCodeFromStored("7df982985"), QString("0042")) << "an odd last digit is ignored";
  EXPECT_EQ(PassCodeFromStored("7df9829x"), TAppSecrets::Current().DefaultPassCode);
  EXPECT_EQ(PassCodeToStored(""), "");

  // The key is a setting: another key stores another text and reads it back.
  struct TKeyBack {
    QByteArray key = TAppSecrets::Current().PassCodeKey;
    ~TKeyBack() { TAppSecrets::Current().PassCodeKey = key; }
  } keyBack;
  TAppSecrets::Current().PassCodeKey = "OtherKey";
  EXPECT_EQ(PassCodeToStored("0042"), "d0d99b94");
  EXPECT_EQ(PassCodeFromStored("d0d99b94"), QString("0042"));
}

}  // namespace
