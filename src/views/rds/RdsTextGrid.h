#pragma once
// The PS and RadioText grids: a table model over the rows of the RDS model
// (text, duration, modified mark shown red) and the cell editors with their
// limits and the character filter.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "RdsTypes.h"

// The grids of the RDS pages; they tell whether a cell editor is open.
class TRdsGrid : public QTableView {
 public:
  using QTableView::QTableView;
  bool Editing() const { return state() == EditingState; }
  // A typed key either edits the current cell or does nothing: jumping to a
  // row that starts with the key would send the rest of the typing there.
  void keyboardSearch(const QString&) override {}
};

// Characters the encoder displays: the blank and "!" (33) to "z" (122).
bool RdsCharValid(QChar c);

// Drops typed characters outside the valid set while enabled() says so.
// Control keys (backspace, line feed, carriage return, editing and navigation
// keys) and anything typed with Ctrl held (the clipboard shortcuts) pass.
class TAsciiKeyFilter : public QObject {
 public:
  TAsciiKeyFilter(std::function<bool()> enabled, QObject* parent)
      : QObject(parent), FEnabled(std::move(enabled)) {}
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<bool()> FEnabled;
};

// Model row i is grid row i + 1 (PS i + 1 / Rt i + 1); column 0 is the text,
// column 1 the duration. The row labels are the vertical header.
class TRdsTextGridModel : public QAbstractTableModel {
 public:
  enum { ColText = 0, ColDuration = 1 };
  // type: kRdsPs (2) or kRdsRadioText (3).
  TRdsTextGridModel(TRdsTextTable& table, int type, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A user edit: the row gets its modified mark when the value changed.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  int Type() const { return FType; }
  int MaxLength() const { return FType == 2 ? kPsLength : kRtLength; }
  TRdsTextTable& Table() { return FTable; }
  // The table changed behind the view (read, write, clear, load).
  void Reload();

 private:
  TRdsTextTable& FTable;
  int FType;
};

// Text editor (line edit of 8 for PS, multi-line of 64 for RadioText) and a
// spin editor 0..255 for the duration.
class TRdsTextDelegate : public QStyledItemDelegate {
 public:
  TRdsTextDelegate(int type, TAsciiKeyFilter* filter, QObject* parent)
      : QStyledItemDelegate(parent), FType(type), FFilter(filter) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  int FType;
  TAsciiKeyFilter* FFilter;
};

// Sets up grPS or grRT: columns, widths, fonts, row heights, selection.
void SetupTextGrid(QTableView* grid, TRdsTextGridModel* model, TAsciiKeyFilter* filter);
