#pragma once
// The device passcode without widgets: the request frames, the answer data,
// and the change procedure with its questions and messages. The main window
// and the command-line front end share them.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The code's 16-bit value as four upper-case hex digits.
QByteArray PasscodeHex(int code);
// Framed requests: log in with code, make code the device's code, keep alive.
QByteArray PasscodeLoginFrame(int code);
QByteArray PasscodeSetFrame(int code);
QByteArray PasscodePollFrame();
// The two data bytes of a passcode answer line (rc 2, type F0); the first
// one is 0 when the device accepted.
QByteArray PasscodeAnswerData(const QByteArray& line);

// What a change ended with.
inline constexpr int kPasscodeLineLost = -2;

enum class TPasscodeChangeResult {
  Cancelled,     // answered No, codes differ, or a code is no number
  NoAnswer,      // the login went unanswered
  LoginRefused,  // the answer handler has already told the user
  NoAnswerSet,
  NoAnswerTest,
  Failed,  // the new code was refused when tested
  Changed,
  LineLost,  // the line went away; the message said what may have changed
};

// The questions before anything is sent: the warning, new code against its
// confirmation, and the same-code question (all through the current dialogs).
// True with both numbers set when the change may go on.
bool ConfirmPasscodeChange(const QString& oldText, const QString& newText,
                           const QString& confirmText, int& oldCode, int& newCode);

// The three exchanges: login with the old code, set the new one, log in with
// the new one. ask(status, frame) shows the status text, sends the frame and
// waits up to 4000 ms for an answer: -1 none, 0 accepted, 1 refused,
// kPasscodeLineLost when the line went away. The no-answer, lost-line,
// failure and success messages go through the current dialogs.
using TPasscodeAsk = std::function<int(const QString& status, const QByteArray& frame)>;
TPasscodeChangeResult RunPasscodeChange(int oldCode, int newCode, const TPasscodeAsk& ask);

// How long each exchange of a change waits for its answer.
inline constexpr int kPasscodeAnswerWaitMs = 4000;
