#pragma once
// The preset list lvPresetName: one 13-pixel line per listed preset, drawn in
// the colour of its group (factory, user, modified), with a guard against
// accidental changes: a single click never moves the selection, only a double
// click selects the clicked line and asks for it to go on air. From the
// keyboard the arrows move a focus cursor that changes nothing; Enter on the
// cursor's line does what a double click on it does.

#include <QColor>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <cstdint>

// Adds percent * 255 / 100 (truncated toward zero) to each channel of a
// 0x00BBGGRR colour, each clamped to 0..255.
uint32_t AdjustColor(uint32_t color, int percent);
// The 0x00BBGGRR form as a Qt colour.
QColor ColorFromBgr(uint32_t color);

// Line colours by list index.
inline constexpr uint32_t kFactoryLineColor = 0xFFA655;
inline constexpr uint32_t kUserLineColor = 0x88FF55;
inline constexpr uint32_t kModifiedLineColor = 0x409FFF;
inline constexpr int kSelectedShade = -45;
inline constexpr int kUnselectedShade = -80;
uint32_t PresetLineBase(int listIndex);

class TPresetLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kItemHeight = 13;
  // A line whose values were loaded from a file and are not on the device
  // (bool): drawn in italics with a marker at its end.
  static constexpr int kNotOnDeviceRole = Qt::UserRole + 1;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
};

class TPresetListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TPresetListBox(QWidget* parent = nullptr);
  // The line under the last left-button press, -1 when none.
  int ClickedItem() const { return FClickedItem; }
  // While read-only a double click selects nothing and is not reported.
  void SetReadOnly(bool on) { FReadOnly = on; }
  bool ReadOnly() const { return FReadOnly; }
  // The selected line (the one on air), -1 when none; the keyboard cursor
  // (currentRow) may stand elsewhere.
  int SelectedRow() const;

 Q_SIGNALS:
  // A double click or Enter selected a line (or hit the selected one).
  void DblClick();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int FClickedItem = -1;
  bool FReadOnly = false;
};
