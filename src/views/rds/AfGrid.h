#pragma once
// The AF grid: a view of one AF list at a time. The cells are kept as typed
// texts (as the grid holds them) and written back into the list by the
// operations, so the list itself stays the one source of the codes.

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <array>

#include "RdsTypes.h"

class TRdsModel;

// The pasted text's decimal marks made the locale's; empty when it holds no
// text to paste.
QString AfPasteText(const QString& clipboard);

// Model row r - 1 is grid row r (AF r); column 0 "Freq", column 1 "Info".
class TAfGridModel : public QAbstractTableModel {
 public:
  enum { ColFreq = 0, ColName = 1 };
  explicit TAfGridModel(TRdsModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  // A cell may be edited only when the row above holds a frequency: a list
  // fills from the top without gaps.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The cell validation: a refused value leaves cell and list unchanged; only
  // a frequency out of range says so.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  int SelectedList() const { return FList; }
  // Shows list n (nothing for -1); n becomes the selected list.
  void ShowList(int n);
  // Writes the grid back into list n; the count code is left to Validate.
  void GridToAfList(int n);
  // Grid rows are 1..25 as the user sees them.
  void RemoveAf(int row);
  void Insert(int row);
  void Sort();
  void BuildBList();
  // After the list was emptied in the model.
  void Clear();

  QString FreqCell(int row) const { return FFreq[row - 1]; }
  QString NameCell(int row) const { return FName[row - 1]; }
  bool CanEdit(int row) const { return row == 1 || (row > 1 && !FFreq[row - 2].isEmpty()); }

  static QString RangeWarning(double minFreq);
  static QString ListFullText();
  static QString NoFrequenciesText();
  static QString NoAlternativesText();
  static QString TooManyText();

 private:
  void SetCell(int row, const QString& freq, const QString& name);
  void Changed();

  TRdsModel& FModel;
  int FList = -1;
  std::array<QString, kAfFreqs> FFreq, FName;
};

// The frequency editor: pasted text gets the locale's decimal mark.
class TAfFreqEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// Floating-point editor (5 characters) for the frequency, plain editor (20)
// for the name. A text pasted onto the grid opens the editor with it.
class TAfDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void SetPendingText(const QString& text) { FPending = text; }

 private:
  mutable QString FPending;
  mutable bool FCommitting = false;
};
