/*
 * Draws the AF list selector's entries in two steps: paint lets the style draw the whole item,
 * caption included, then LayoutListNote works out where the note fits and paint draws it dimmed on
 * top. The note gets the room left after the caption and a two-character gap.
 */
#include "ListNoteDelegate.h"

#include <QApplication>
#include <QPainter>

TListNoteLayout LayoutListNote(const QRect& textRect, const QFontMetrics& fm,
                               const QString& caption, const QString& note) {
  TListNoteLayout l;
  // Clamped so a caption wider than the item cannot push the note's left edge past it.
  const int captionWidth = std::min(fm.horizontalAdvance(caption), textRect.width());
  l.Caption = QRect(textRect.left(), textRect.top(), captionWidth, textRect.height());
  const int gap = fm.averageCharWidth() * 2;
  // Example: text left 0, right 99, caption 60 px, average char 5 px: gap 10, note starts at 70,
  // 30 px wide.
  const int left = l.Caption.right() + 1 + gap;
  // Without room, Note stays an empty rectangle and NoteText empty, so paint skips it.
  if (note.isEmpty() || left > textRect.right()) return l;
  l.Note = QRect(QPoint(left, textRect.top()), textRect.bottomRight());
  l.NoteText = fm.elidedText(note, Qt::ElideRight, l.Note.width());
  return l;
}

void TListNoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QWidget* w = opt.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

  const QString note = index.data(kListNoteRole).toString();
  if (note.isEmpty()) return;
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
  // The style keeps a small margin inside the text rectangle on both sides.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
  const TListNoteLayout l =
      LayoutListNote(textRect.adjusted(margin, 0, -margin, 0), opt.fontMetrics, opt.text, note);
  if (l.NoteText.isEmpty()) return;
  const bool selected = opt.state & QStyle::State_Selected;
  QColor color = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  // Dimmed from the selection-aware colour, so the note stays readable on a highlighted row.
  color.setAlphaF(0.6f);
  painter->save();
  painter->setPen(color);
  painter->setFont(opt.font);
  painter->drawText(l.Note, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, l.NoteText);
  painter->restore();
}
