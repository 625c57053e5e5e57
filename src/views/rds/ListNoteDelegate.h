#pragma once
// The AF list selector's entries: the caption ("Af list 2") with the list's
// name as a dimmer note at the right, cut to the room that is left, so a long
// name never runs into the caption or widens the list.

#include <QStyledItemDelegate>

// Role of the note text in the selector's items.
constexpr int kListNoteRole = Qt::UserRole + 1;

struct TListNoteLayout {
  QRect Caption;
  QRect Note;
  QString NoteText;  // elided to fit Note; empty when there is no room
};

// Splits an item's text rectangle between caption and note.
TListNoteLayout LayoutListNote(const QRect& textRect, const QFontMetrics& fm,
                               const QString& caption, const QString& note);

class TListNoteDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};
