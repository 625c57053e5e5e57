#pragma once
// The destination dialog of "Save Onair": the eight user presets by name; the
// chosen index k means user preset k.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TfrmDestPreset : public QDialog {
 public:
  explicit TfrmDestPreset(QWidget* parent = nullptr);

  void SetNames(const QStringList& names);
  void Clear();
  QListWidget* lvPresetName() const { return FList; }
  // The chosen user preset, -1 when none.
  int Selected() const;
  // Shows the dialog modally: mrOk with a destination chosen, else mrNo.
  int Execute();

  static QString NoSelectionText() { return QStringLiteral("Please select a destination preset"); }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void OkClick();
  QListWidget* FList = nullptr;
};
