#pragma once
// The "Call letters" field beside the PI in North American (RBDS) mode:
// typed call letters set the PI, and whatever sets the PI (a read, a file,
// typing, the country list) shows the call letters it stands for, or why it
// stands for none.

#include <QObject>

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

 private:
  void CallEdited(const QString& text);
  void PiChanged();

  QLineEdit* FedPI;
  QLabel* FLabel = nullptr;
  QLineEdit* FedCall = nullptr;
  QLabel* FNote = nullptr;
  bool FTyping = false;
};
