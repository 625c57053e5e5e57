#include "TRbdsCallField.h"

#include <QLabel>
#include <QLineEdit>

#include "RbdsCallLetters.h"
#include "RdsBlocks.h"

TRbdsCallField::TRbdsCallField(QWidget* parent, QLineEdit* edPI)
    : QObject(parent), FedPI(edPI), FPiPalette(edPI->palette()) {
  const QRect pi = edPI->geometry();
  FLabel = new QLabel(QStringLiteral("Call letters"), parent);
  FLabel->setObjectName(QStringLiteral("lbCallLetters"));
  FLabel->setGeometry(pi.right() + 14, pi.y() + 2, 76, 24);
  FedCall = new QLineEdit(parent);
  FedCall->setObjectName(QStringLiteral("edCallLetters"));
  FedCall->setGeometry(FLabel->geometry().right() + 4, pi.y(), 60, pi.height());
  FedCall->setMaxLength(8);  // room to show why "WXYZ-FM" is refused
  FLabel->setBuddy(FedCall);
  FNote = new QLabel(parent);
  FNote->setObjectName(QStringLiteral("lbCallNote"));
  // Below the PI and the call letters, clear of the flag check boxes.
  FNote->setGeometry(pi.x(), pi.bottom() + 6, FedCall->geometry().right() - pi.x(), 50);
  FNote->setWordWrap(true);
  FNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  connect(FedCall, &QLineEdit::textEdited, this, &TRbdsCallField::CallEdited);
  connect(FedPI, &QLineEdit::textChanged, this, [this] { PiChanged(); });
  PiChanged();
}

void TRbdsCallField::SetShown(bool on) {
  FShown = on;
  if (!on) MarkPi(QString(), QString());
  FLabel->setVisible(on);
  FedCall->setVisible(on);
  FNote->setVisible(on);
}

void TRbdsCallField::CallEdited(const QString& text) {
  // Call letters are upper case; the user need not hold shift.
  if (text != text.toUpper()) {
    const int cursor = FedCall->cursorPosition();
    FedCall->setText(text.toUpper());
    FedCall->setCursorPosition(cursor);
  }
  if (text.trimmed().isEmpty()) {
    FNote->clear();
    MarkPi(QString(), QString());
    return;
  }
  const TRbdsPi r = RbdsPiFromCall(text);
  FNote->setText(r.Ok ? QString() : r.Why);
  // The PI keeps its value until the letters make a call, marked as one
  // that is not sent.
  MarkPi(r.Ok ? QString() : text.toUpper(), r.Ok ? QString() : r.Why);
  if (!r.Ok) return;
  FTyping = true;
  FedPI->setText(PiToText(r.Pi));
  FTyping = false;
}

QString TRbdsCallField::PiProblem() const {
  if (!FShown || FInvalidCall.isEmpty()) return QString();
  return QStringLiteral(
             "The call letters \"%1\" make no PI (%2). The PI %3 comes from what was typed "
             "before and is not sent: correct the call letters or type the PI.")
      .arg(FInvalidCall, FInvalidWhy, FedPI->text());
}

void TRbdsCallField::MarkPi(const QString& invalidCall, const QString& why) {
  if (invalidCall == FInvalidCall) return;
  FInvalidCall = invalidCall;
  FInvalidWhy = why;
  const bool bad = !invalidCall.isEmpty();
  QPalette p = FPiPalette;
  if (bad) p.setColor(QPalette::Base, QColor(0xFF, 0xD2, 0x7F));  // amber, as other held values
  FedPI->setPalette(p);
  const QString note = bad ? QStringLiteral("not sent: the call letters make no PI") : QString();
  FedPI->setToolTip(note);
  FedPI->setAccessibleDescription(note);
}

void TRbdsCallField::PiChanged() {
  if (FTyping) return;
  MarkPi(QString(), QString());  // a PI typed, read or loaded is the user's choice
  const QString text = FedPI->text().trimmed();
  if (text.isEmpty()) {
    FedCall->clear();
    FNote->clear();
    return;
  }
  const TRbdsCall r = RbdsCallFromPi(PiFromText(text));
  FedCall->setText(r.Call);
  FNote->setText(r.Ok ? QString() : r.Why);
}
