#include "TPasscode.h"

#include "HexUtils.h"
#include "TDialogs.h"
#include "blk_frame.h"

QByteArray PasscodeHex(int code) {
  return QByteArray::number(code & 0xFFFF, 16).rightJustified(4, '0').toUpper();
}

QByteArray PasscodeLoginFrame(int code) {
  return FrameCommand("02F000" + PasscodeHex(code));
}
QByteArray PasscodeSetFrame(int code) {
  return FrameCommand("02F001" + PasscodeHex(code));
}
QByteArray PasscodePollFrame() {
  return FrameCommand("02F002");
}

QByteArray PasscodeAnswerData(const QByteArray& line) {
  uint8_t answer[2] = {0, 0};
  HexToBytes(line, 6, answer, 2);
  return QByteArray(reinterpret_cast<const char*>(answer), 2);
}

bool ConfirmPasscodeChange(const QString& oldText, const QString& newText,
                           const QString& confirmText, int& oldCode, int& newCode) {
  TDialogs& dlg = TDialogs::Current();
  if (dlg.MessageDlg(
          QStringLiteral("This procedure will change your current pass code.\r\nReally continue?"),
          TDlgKind::Warning, mbYes | mbNo) != mrYes)
    return false;
  bool okNew = false, okConfirm = false, okOld = false;
  newCode = newText.toInt(&okNew);
  const int confirm = confirmText.toInt(&okConfirm);
  if (!okNew || !okConfirm) return false;
  if (newCode != confirm) {
    dlg.MessageDlg(QStringLiteral("New passcode does not match confirmation code"),
                   TDlgKind::Warning, mbOK);
    return false;
  }
  oldCode = oldText.toInt(&okOld);
  if (!okOld) return false;
  if (newCode == oldCode &&
      dlg.MessageDlg(QStringLiteral("New passcode is the same as the old one.\r\nContinue?"),
                     TDlgKind::Confirmation, mbYes | mbNo) != mrYes)
    return false;
  return true;
}

TPasscodeChangeResult RunPasscodeChange(int oldCode, int newCode, const TPasscodeAsk& ask) {
  using R = TPasscodeChangeResult;
  TDialogs& dlg = TDialogs::Current();
  // Where the line went away tells which code the device may hold now.
  auto lost = [&](const QString& text) {
    dlg.MessageDlg(text, TDlgKind::Error, mbOK);
    return R::LineLost;
  };
  const int login = ask(QStringLiteral("Logging in"), PasscodeLoginFrame(oldCode));
  if (login == kPasscodeLineLost)
    return lost(QStringLiteral(
        "The connection was lost before the new passcode was sent: the device still has the "
        "old one."));
  if (login < 0) {
    dlg.MessageDlg(QStringLiteral("No answer"), TDlgKind::Warning, mbOK);
    return R::NoAnswer;
  }
  if (login != 0) return R::LoginRefused;
  // Accepted or refused, the new code is tested next: the test tells.
  const int set = ask(QStringLiteral("Writing new code"), PasscodeSetFrame(newCode));
  if (set == kPasscodeLineLost)
    return lost(QStringLiteral(
        "The connection was lost while the device was confirming the new passcode: it may "
        "have arrived. Connect again with the new passcode, and with the old one if the device "
        "refuses it."));
  if (set < 0) {
    dlg.MessageDlg(QStringLiteral("No answer sending new passcode"), TDlgKind::Warning, mbOK);
    return R::NoAnswerSet;
  }
  const int test = ask(QStringLiteral("Testing new code"), PasscodeLoginFrame(newCode));
  if (test == kPasscodeLineLost)
    return lost(QStringLiteral(
        "The connection was lost while the new passcode was being tested: it may be in use. "
        "Connect again with the new passcode, and with the old one if "
        "the device refuses it."));
  if (test < 0) {
    dlg.MessageDlg(QStringLiteral("No answer testing new passcode"), TDlgKind::Warning, mbOK);
    return R::NoAnswerTest;
  }
  if (test != 0) {
    dlg.MessageDlg(QStringLiteral("Passcode change failed"), TDlgKind::Error, mbOK);
    return R::Failed;
  }
  dlg.MessageDlg(QStringLiteral("Passcode changed successfully"), TDlgKind::Information, mbOK);
  return R::Changed;
}
