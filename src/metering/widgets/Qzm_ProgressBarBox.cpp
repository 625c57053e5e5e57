#include "Qzm_ProgressBarBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "TMeterTicker.h"

namespace {
// A rectangle given by two corners, the right and bottom edge excluded, in
// either order of the corners.
QRect Corners(int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  return QRect(l, t, r - l, b - t);
}

// A horizontal (y1 == y2) or vertical line with flat caps. An even width is
// filled as the rectangle the line covers, the same pixels without the
// stroker's cost, which counts when the markers are repainted at every
// frame.
// Fills the part of r inside the repainted rectangle, if any: a strip of a
// falling marker touches two or three of the bar's parts, and the painter
// clips each of the others at a cost of its own.
// Where a bar paints: the painter, the exposed part of the bar, and where
// the bar's top left is (a panel that paints its bars places each without
// moving the painter's origin back and forth).
struct TSurface {
  QPainter& p;
  QRect exposed;
  QPoint at;
};

// Returns the part painted.
QRect Fill(const TSurface& s, const QRect& r, const QColor& c) {
  const QRect part = r & s.exposed;
  if (!part.isEmpty()) s.p.fillRect(part.translated(s.at), c);
  return part;
}

// The rectangle an even-width rule covers.
QRect RuleRect(int x1, int y1, int x2, int y2, int width) {
  if (y1 == y2) return QRect(std::min(x1, x2), y1 - width / 2, std::abs(x2 - x1), width);
  return QRect(x1 - width / 2, std::min(y1, y2), width, std::abs(y2 - y1));
}

QRect Rule(const TSurface& s, int x1, int y1, int x2, int y2, int width, const QColor& c) {
  if (width % 2 != 0) {
    s.p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
    s.p.drawLine(QPoint(x1, y1) + s.at, QPoint(x2, y2) + s.at);
    return s.exposed;
  }
  return Fill(s, RuleRect(x1, y1, x2, y2, width), c);
}

// The parts of a paint in colours other than the frame's, which is painted
// first over the whole exposed rectangle: a later frame-coloured part that
// touches none of them would paint the frame colour over itself, and is
// left out (a falling marker's strip then costs three fills, not seven).
struct TColoured {
  QRect parts[3];
  int n = 0;
  void Add(const QRect& r) {
    if (!r.isEmpty()) parts[n++] = r;
  }
  bool Touch(const QRect& r) const {
    for (int i = 0; i < n; ++i)
      if (parts[i].intersects(r)) return true;
    return false;
  }
};
// A bar to assistive technology: a read-only level whose value is read when
// asked for (no event per reading), shown whenever the widget that paints
// it is (a bar painted by its panel is a hidden widget).
class TBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TBarAccessible(Qzm_ProgressBarBox* bar)
      : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QWidget* shownBy = Bar()->PaintedByParent() ? Bar()->parentWidget() : Bar();
    s.invisible = !shownBy || !shownBy->isVisible();
    s.readOnly = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(Bar()->Position());
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return Bar()->Position(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return Bar()->Max(); }
  QVariant minimumValue() const override { return Bar()->Min(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  Qzm_ProgressBarBox* Bar() const { return static_cast<Qzm_ProgressBarBox*>(widget()); }
};

QAccessibleInterface* BarAccessible(const QString& className, QObject* o) {
  if (className != QLatin1String("Qzm_ProgressBarBox")) return nullptr;
  auto* bar = qobject_cast<Qzm_ProgressBarBox*>(o);
  return bar ? new TBarAccessible(bar) : nullptr;
}
}  // namespace

Qzm_ProgressBarBox::Qzm_ProgressBarBox(QWidget* parent)
    : QWidget(parent), FTicker(TMeterTicker::Shared()) {
  static const bool accessible = (QAccessible::installFactory(&BarAccessible), true);
  (void)accessible;
  resize(128, 8);
  // The bar paints every pixel itself: no background erase before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

Qzm_ProgressBarBox::~Qzm_ProgressBarBox() {
  FTicker->Forget(this);
}

void Qzm_ProgressBarBox::SetPaintedByParent(bool on) {
  if (on == FByParent) return;
  FByParent = on;
  // Hidden, yet laid out: a layout still gives the bar its place.
  QSizePolicy sp = sizePolicy();
  sp.setRetainSizeWhenHidden(on);
  setSizePolicy(sp);
  if (on)
    hide();
  else if (parentWidget())
    show();
  Redraw();
}

QWidget* Qzm_ProgressBarBox::Shown() {
  return FByParent && parentWidget() ? parentWidget() : this;
}

QRect Qzm_ProgressBarBox::OnShown(const QRect& r) const {
  return FByParent && parentWidget() ? r.translated(pos()) : r;
}

void Qzm_ProgressBarBox::Redraw() {
  Shown()->update(OnShown(rect()));
}

void Qzm_ProgressBarBox::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  Redraw();
}
void Qzm_ProgressBarBox::SetBackGround(TColor c) {
  if (c == FbackGround) return;
  FbackGround = c;
  Redraw();
}
void Qzm_ProgressBarBox::SetHiddenColor(TColor c) {
  if (c == FHiddenColor) return;
  FHiddenColor = c;
  Redraw();
}
void Qzm_ProgressBarBox::SetHidden(bool on) {
  if (on == FHidden) return;
  FHidden = on;
  Redraw();
}
void Qzm_ProgressBarBox::SetMin(int v) {
  if (v == FMin) return;
  FMin = v;
  Redraw();
}
void Qzm_ProgressBarBox::SetMax(int v) {
  if (v == FMax) return;
  FMax = v;
  Redraw();
}
void Qzm_ProgressBarBox::SetYOffset(int v) {
  if (v == FYoffset) return;
  FYoffset = v;
  Redraw();
}
void Qzm_ProgressBarBox::SetBorderWidth(int v) {
  if (v == Fborder) return;
  Fborder = v;
  Redraw();
}
void Qzm_ProgressBarBox::SetInverted(bool on) {
  FInverted = on;
  Redraw();
}

void Qzm_ProgressBarBox::SetPosition(int v) {
  if (FAutoDecay) FTicker->CatchUp();  // the decay so far comes first
  if (v == FPosition) return;
  if (v > FMax) v = FMax;
  if (v < FMin) v = FMin;
  if (FAutoDecay) {
    if (v <= FPosition) return;  // only decay lowers it
    FAutoDecHoldTmr = FAutoDecHoldReload;
  }
  if (v == FPosition) return;
  FPosition = v;
  ShowNewPosition();
}

void Qzm_ProgressBarBox::ShowNewPosition() {
  const int d = DeltaOf(FPosition);
  // Most readings do not move a bar by a pixel: the screen (as of the last
  // paint, plus the strips already waiting) shows them as they are.
  if (d == FCurrDelta && !(FShowPeak && d > FOldDelta)) return;
  int lo = std::min(FCurrDelta, d), hi = std::max(FCurrDelta, d);
  if (FShowPeak && d > FOldDelta) {
    lo = std::min(lo, FOldDelta);
    hi = std::max(hi, FOldDelta);
  }
  FTicker->Repaint(Shown(), OnShown(Span(lo, hi)));
}

void Qzm_ProgressBarBox::SetPeak(bool on) {
  if (on == FShowPeak) return;
  SetTimerRunning(on);
  FShowPeak = on;
  Redraw();
}

void Qzm_ProgressBarBox::SetPeakHold(int ms) {
  FPeakHold = ms;
  FHoldTime = ms / FTimerIntervalmS;
}
void Qzm_ProgressBarBox::SetAutoDecayHoldTime(int ms) {
  FAutoDecHoldTime = ms;
  FAutoDecHoldReload = ms / FTimerIntervalmS;
}
void Qzm_ProgressBarBox::SetAutoDecaySpeed(int ms) {
  FAutoDecaySpeed = ms;
  FAutoDecaySpeedReload = ms / FTimerIntervalmS;
}

void Qzm_ProgressBarBox::SetTimerRunning(bool on) {
  FTicker->SetRunning(this, on);
}
// The getters of what the ticks change first have the ticks run that are due.
bool Qzm_ProgressBarBox::TimerRunning() const {
  FTicker->CatchUp();
  return FTicker->Running(this);
}
int Qzm_ProgressBarBox::Position() const {
  FTicker->CatchUp();
  return FPosition;
}
int Qzm_ProgressBarBox::OldDelta() const {
  FTicker->CatchUp();
  return FOldDelta;
}
int Qzm_ProgressBarBox::HoldTmr() const {
  FTicker->CatchUp();
  return FHoldTmr;
}

void Qzm_ProgressBarBox::TimerTick() {
  if (FAutoDecHoldTmr > 0) {
    --FAutoDecHoldTmr;
  } else if (FAutoDecaySpeedTmr > 0) {
    --FAutoDecaySpeedTmr;
  } else {
    FAutoDecaySpeedTmr = FAutoDecaySpeedReload;
    // Decay stops at the bottom of the range, so the position stays in Min..Max.
    if (FAutoDecay && FPosition > 0 && FPosition > FMin) {
      --FPosition;
      FTicker->Invalidate(Shown(), OnShown(rect()));
    }
  }
  if (FHoldTmr > 0) {
    --FHoldTmr;
  } else if (FOldDelta > 0) {
    --FOldDelta;
    // Without a marker the fall changes nothing on screen.
    if (FShowPeak) {
      UpdatePeakStrip(FOldDelta + 1);
      UpdatePeakStrip(FOldDelta);
    }
  } else {
    SetTimerRunning(FAutoDecay);
  }
}

int Qzm_ProgressBarBox::TicksToChange(bool& shown) const {
  // A decaying bar may step at any tick.
  if (FAutoDecay) {
    shown = true;
    return 1;
  }
  // The hold is counted down, then the marker falls a pixel a tick.
  if (FOldDelta > 0 && FShowPeak) {
    shown = true;
    return FHoldTmr + 1;
  }
  // Nothing shown: the ticks stop after the hold and the fall.
  shown = false;
  return FHoldTmr + FOldDelta + 1;
}

void Qzm_ProgressBarBox::Along(int& L, int& T, bool& horizontal) const {
  const int W = width(), H = height();
  horizontal = W > H;
  if (horizontal) {
    L = std::max(1, W - 2 * FYoffset);
    T = H - 2 * Fborder;
  } else {
    T = W - 2 * Fborder;
    L = std::max(1, H - 2 * FYoffset);
  }
}

void Qzm_ProgressBarBox::UpdatePeakStrip(int d) {
  FTicker->Invalidate(Shown(), OnShown(Span(d, d)));
}

QRect Qzm_ProgressBarBox::Span(int d1, int d2) const {
  int L, T;
  bool horizontal;
  Along(L, T, horizontal);
  const int Y = FYoffset, lo = std::min(d1, d2), hi = std::max(d1, d2);
  // Two pixels either side: the marker is two pixels thick around its line.
  const int a = (FInverted ? Y + L - hi : Y + lo) - 2;
  const int b = (FInverted ? Y + L - lo : Y + hi) + 2;
  return horizontal ? QRect(a, 0, b - a, height()) : QRect(0, a, width(), b - a);
}

int Qzm_ProgressBarBox::DeltaOf(int position) const {
  int L, T;
  bool horizontal;
  Along(L, T, horizontal);
  // The position is divided by the range without subtracting Min.
  const int64_t range = std::max<int64_t>(1, int64_t(FMax) - FMin);
  return static_cast<int>(std::nearbyint(double(position) / double(range) * L));
}

void Qzm_ProgressBarBox::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  PaintOn(p, e->rect());
}

void Qzm_ProgressBarBox::PaintOn(QPainter& p, const QRect& X, QPoint at) {
  // The ticks slept through come first: the peak shown is that of now.
  FTicker->CatchUp();
  const int W = width(), H = height();
  // The frame colour first: the rules below leave a few pixels unpainted
  // with wide borders and on horizontal bars.
  p.fillRect(X.translated(at), BgrColor(FHiddenColor));
  if (FHidden) return;
  const TSurface s{p, X, at};
  const int Y = FYoffset, B = Fborder;
  int L, T;
  bool horizontal;
  Along(L, T, horizontal);
  FCurrDelta = DeltaOf(FPosition);
  if (FOldDelta < FCurrDelta) {
    // The peak jumps up to the new level and is held.
    FHoldTmr = FHoldTime;
    FOldDelta = FCurrDelta;
    SetTimerRunning(true);
  }
  const int D = FCurrDelta;
  const QColor fill = BgrColor(FColor), empty = BgrColor(FbackGround);
  TColoured coloured;
  if (!horizontal) {
    if (FInverted) {
      coloured.Add(Fill(s, Corners(B, Y + L, T + 1, Y + L - D), fill));
      coloured.Add(Fill(s, Corners(B, Y + L - D, T + 1, Y), empty));
    } else {
      coloured.Add(Fill(s, Corners(B, Y, T + 1, Y + D), fill));
      coloured.Add(Fill(s, Corners(B, Y + D, T + 1, Y + L), empty));
    }
  } else if (FInverted) {
    coloured.Add(Fill(s, Corners(Y + L, B, Y + L - D, T), fill));
    coloured.Add(Fill(s, Corners(Y + L - D, T, Y, B), empty));
  } else {
    coloured.Add(Fill(s, Corners(Y, B, Y + D, T), fill));
    coloured.Add(Fill(s, Corners(Y + D, T, Y + L, B), empty));
  }
  if (FShowPeak) {
    const int O = FOldDelta;
    if (!horizontal) {
      const int y = FInverted ? Y + L - O : Y + O;
      coloured.Add(Rule(s, B, y, T - B, y, 2, fill));
    } else if (FInverted) {
      coloured.Add(Rule(s, Y + L - O, B, Y + L - O, T, 2, fill));
    } else {
      coloured.Add(Rule(s, Y + O, T, Y + O, B, 2, fill));
    }
  }
  // End blocks and frame, where something else was painted over the frame
  // colour.
  const QColor frame = BgrColor(FHiddenColor);
  auto block = [&](const QRect& r) {
    if (coloured.Touch(r & X)) Fill(s, r, frame);
  };
  auto rule = [&](int x1, int y1, int x2, int y2) {
    const int w = B + 1;
    if (w % 2 != 0 || coloured.Touch(RuleRect(x1, y1, x2, y2, w) & X))
      Rule(s, x1, y1, x2, y2, w, frame);
  };
  if (!horizontal) {
    block(Corners(0, 0, W, Y));
    block(Corners(0, H - Y, W, H));
    rule(0, Y, 0, H - Y);
    rule(W, Y, W, H - Y);
  } else {
    block(Corners(0, 0, Y, H));
    block(Corners(W - Y, 0, W, H));
    rule(Y, 0, W - Y, 0);
    rule(Y, H, W - Y, H);
  }
}
