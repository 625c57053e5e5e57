/*
 * Draws and drives the preset list. Each line is filled with a group colour chosen by its index
 * and shaded for selection, with italics and a marker for entries not on the device. The list box
 * replaces the standard mouse and keyboard handling. A press only records the line, and drags do
 * nothing. A double click, or Enter on the cursor's line, selects that line and emits DblClick.
 * Arrow and paging keys move only the current index, not the selection.
 */
#include "TPresetListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// The shift only runs over 0, 8 and 16, so bits 24 and up are dropped. For example, percent -45
// gives delta -11475/100 = -114. A channel of 0x55 (85) becomes -29 and clamps to 0.
uint32_t AdjustColor(uint32_t color, int percent) {
  const int delta = percent * 255 / 100;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int channel = std::clamp(int((color >> shift) & 0xFF) + delta, 0, 255);
    out |= uint32_t(channel) << shift;
  }
  return out;
}

QColor ColorFromBgr(uint32_t color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Indexes 0..9 are factory, 10..17 are user and 18 and up are modified.
uint32_t PresetLineBase(int listIndex) {
  if (listIndex <= 9) return kFactoryLineColor;
  if (listIndex <= 17) return kUserLineColor;
  return kModifiedLineColor;
}

void TPresetLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                                const QModelIndex& i) const {
  const bool selected = o.state & QStyle::State_Selected;
  const uint32_t fill =
      AdjustColor(PresetLineBase(i.row()), selected ? kSelectedShade : kUnselectedShade);
  p->save();
  p->fillRect(o.rect, ColorFromBgr(fill));
  p->setPen(Qt::white);
  QFont font = o.font;
  const bool notOnDevice = i.data(kNotOnDeviceRole).toBool();
  font.setItalic(notOnDevice);
  p->setFont(font);
  p->drawText(o.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
              i.data(Qt::DisplayRole).toString());
  // Right-aligned with a 2-pixel inset, so it does not overlap the name drawn from the left.
  if (notOnDevice)
    p->drawText(o.rect.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                QStringLiteral("file"));
  // The keyboard cursor: a dotted frame, apart from the on-air shading.
  if (o.state & QStyle::State_HasFocus) {
    p->setPen(QPen(Qt::yellow, 1, Qt::DotLine));
    p->setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the 1-pixel frame stays inside the line's rectangle.
    p->drawRect(o.rect.adjusted(0, 0, -1, -1));
  }
  p->restore();
}

QSize TPresetLineDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const {
  // The height is fixed at 13 pixels whatever the font. The width comes from the base delegate.
  return QSize(QStyledItemDelegate::sizeHint(o, i).width(), kItemHeight);
}

TPresetListBox::TPresetListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("lvPresetName"));
  setItemDelegate(new TPresetLineDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setFocusPolicy(Qt::StrongFocus);
  QFont f = font();
  f.setPixelSize(11);  // fits the fixed 13-pixel line
  setFont(f);
  setStyleSheet(QStringLiteral("QListWidget { background: black; }"));
}

// Only a press records the line; selecting it is left to a double click.
void TPresetListBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const QModelIndex at = indexAt(e->position().toPoint());
    FClickedItem = at.isValid() ? at.row() : -1;
  }
  // The double click needs the focus, so the press takes it.
  setFocus(Qt::MouseFocusReason);
  // Accepting without calling the base class keeps QListWidget from selecting on a press.
  e->accept();
}

void TPresetListBox::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
}

// Dragging with the button held would move the selection.
void TPresetListBox::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
}

void TPresetListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !hasFocus() || FReadOnly) return;
  const QModelIndex at = indexAt(e->position().toPoint());
  // The line of the press wins over the line under the release. A press on an empty area leaves -1
  // and falls back to where the double click lands.
  const int row = FClickedItem != -1 ? FClickedItem : (at.isValid() ? at.row() : -1);
  FClickedItem = -1;
  if (row != -1) setCurrentRow(row);
  // Emitted even when no line was hit, so a receiver cannot assume the selection changed.
  Q_EMIT DblClick();
}

int TPresetListBox::SelectedRow() const {
  const QModelIndexList sel = selectionModel()->selectedIndexes();
  return sel.isEmpty() ? -1 : sel.first().row();
}

// The arrows and paging keys move only the cursor: nothing goes on air until
// Enter. Typing a name and Space do nothing. Tab still moves the focus
// (handled before this).
void TPresetListBox::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
  const int n = count();
  if (n == 0) return;
  // The cursor starts at the current row, else at the selected row, else at 0.
  int row = currentRow() >= 0 ? currentRow() : std::max(SelectedRow(), 0);
  // One line less than fits in the viewport, at least 1. For example, a height of 130 gives 130/13
  // - 1 = 9.
  const int page = std::max(1, viewport()->height() / TPresetLineDelegate::kItemHeight - 1);
  switch (e->key()) {
    case Qt::Key_Up:
      row -= 1;
      break;
    case Qt::Key_Down:
      row += 1;
      break;
    case Qt::Key_PageUp:
      row -= page;
      break;
    case Qt::Key_PageDown:
      row += page;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = n - 1;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Auto-repeat is ignored, so holding Enter activates the line only once.
      if (FReadOnly || currentRow() < 0 || e->isAutoRepeat()) return;
      setCurrentRow(currentRow());
      Q_EMIT DblClick();
      return;
    default:
      return;
  }
  row = std::clamp(row, 0, n - 1);
  // NoUpdate moves the current index without touching the selection, so nothing goes on air.
  selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
  scrollTo(model()->index(row, 0));
}
