#include "TMeterCanvas.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "Qzm_ProgressBarBox.h"
#include "TMeterTicker.h"

TMeterCanvas::TMeterCanvas(QWidget* parent) : QWidget(parent), FTicker(TMeterTicker::Shared()) {
  // The background is painted here, with the bars: not first by Qt as well,
  // with a painter of its own, under every strip a frame repaints.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TMeterCanvas::~TMeterCanvas() {
  // Repaints still waiting for the next frame are of this widget.
  FTicker->Forget(this);
}

void TMeterCanvas::Adopt(Qzm_ProgressBarBox* bar) {
  if (!bar || bar->parentWidget() != this) return;
  if (std::find(FBars.begin(), FBars.end(), bar) == FBars.end()) FBars.push_back(bar);
  bar->SetPaintedByParent(true);
}

void TMeterCanvas::childEvent(QChildEvent* e) {
  QWidget::childEvent(e);
  // A bar that goes (deleted or moved elsewhere) is no longer ours to paint.
  if (e->removed()) {
    const QObject* c = e->child();
    std::erase_if(FBars, [c](const Qzm_ProgressBarBox* b) { return b == c; });
  }
}

bool TMeterCanvas::UnderBars(const QRect& r) const {
  // Left to right across r: each step a bar that covers r's rows there.
  int x = r.left();
  while (x <= r.right()) {
    const Qzm_ProgressBarBox* next = nullptr;
    for (const Qzm_ProgressBarBox* b : FBars) {
      const QRect g = b->geometry();
      if (g.left() <= x && x <= g.right() && g.top() <= r.top() && r.bottom() <= g.bottom()) {
        next = b;
        break;
      }
    }
    if (!next) return false;
    x = next->geometry().right() + 1;
  }
  return true;
}

void TMeterCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRegion& region = e->region();
  // The background where no bar lies (the bars paint every pixel of theirs).
  const QBrush background = palette().brush(backgroundRole());
  for (const QRect& r : region)
    if (!UnderBars(r)) p.fillRect(r, background);
  // Each bar paints its pieces of the region: pieces that touch as one,
  // pieces apart (a marker's strip far from the level's) each on their own.
  // With a region of several rectangles every fill would be clipped to all
  // of them, at a cost for each: the piece is made the clip instead, which
  // also keeps a stroked rule of an odd width from reaching past the bar.
  const bool clip = region.rectCount() > 1;
  const QRect bounds = region.boundingRect();
  for (Qzm_ProgressBarBox* b : FBars) {
    const QRect g = b->geometry();
    if (!g.intersects(bounds)) continue;
    QRect piece;
    auto paint = [&] {
      if (piece.isEmpty()) return;
      const bool strokes = b->BorderWidth() % 2 == 0;
      if (clip || strokes) p.setClipRect(piece);
      b->PaintOn(p, piece.translated(-g.topLeft()), g.topLeft());
      piece = QRect();
    };
    // The region's rectangles come top to bottom.
    for (const QRect& r : region) {
      const QRect part = r & g;
      if (part.isEmpty()) continue;
      if (!piece.isEmpty() && !piece.adjusted(0, -1, 0, 1).intersects(part)) paint();
      piece |= part;
    }
    paint();
  }
}
