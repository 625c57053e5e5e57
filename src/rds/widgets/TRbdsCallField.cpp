#include "TRbdsCallField.h"

#include <QLabel>
#include <QLineEdit>

#include "RbdsCallLetters.h"
#include "RdsBlocks.h"

TRbdsCallField::TRbdsCallField(QWidget* parent, QLineEdit* edPI) : QObject(parent), FedPI(edPI) {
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
    return;
  }
  const TRbdsPi r = RbdsPiFromCall(text);
  FNote->setText(r.Ok ? QString() : r.Why);
  if (!r.Ok) return;  // the PI keeps its value until the letters make a call
  FTyping = true;
  FedPI->setText(PiToText(r.Pi));
  FTyping = false;
}

void TRbdsCallField::PiChanged() {
  if (FTyping) return;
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
