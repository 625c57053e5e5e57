#pragma once
// The "Call letters" field beside the PI in North American (RBDS) mode:
// typed call letters set the PI, and whatever sets the PI (a read, a file,
// typing, the country list) shows the call letters it stands for, or why it
// stands for none.

#include <QObject>
#include <QPalette>

class QLabel;
class QLineEdit;
class QWidget;

class TRbdsCallField : public QObject {
 public:
  // The field goes right of edPI on parent; the note below it.
  TRbdsCallField(QWidget* parent, QLineEdit* edPI);

  void SetShown(bool on);
  QLineEdit* edCallLetters() const { return FedCall; }
  // Empty, or why the typed letters or the PI have no counterpart.
  QLabel* lbCallNote() const { return FNote; }
  // While typed call letters make no PI, the PI field still holds a value
  // the user did not choose (that of earlier letters): why it must not be
  // sent, else empty.
  QString PiProblem() const;

 private:
  void CallEdited(const QString& text);
  void PiChanged();
  void MarkPi(const QString& invalidCall, const QString& why);

  QLineEdit* FedPI;
  QLabel* FLabel = nullptr;
  QLineEdit* FedCall = nullptr;
  QLabel* FNote = nullptr;
  bool FTyping = false;
  bool FShown = false;
  QPalette FPiPalette;                // the PI field's own colours, given back when it is valid
  QString FInvalidCall, FInvalidWhy;  // typed letters that make no PI, and why
};
