#include "TQzm_Scale.h"

#include <QEvent>
#include <QImage>
#include <QImageWriter>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QSaveFile>
#include <cmath>

namespace {
// round(x), halves to even, kept inside int range (a tick beyond it is never
// reached anyway).
int TickIndex(double x) {
  const double r = std::nearbyint(x);
  if (!(r > -1e9)) return -1000000000;
  if (!(r < 1e9)) return 1000000000;
  return static_cast<int>(r);
}
// Whole values as they are; a step such as 2.5 keeps its decimal rather than
// rounding to a value the tick does not stand for.
QString Label(float v) {
  const double d = double(v);
  if (std::fabs(d - std::nearbyint(d)) > 0.01) return QString::asprintf("%0.1f", d);
  return QString::asprintf("%0.0f", d);
}
}  // namespace

TQzm_Scale::TQzm_Scale(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (parent) parent->installEventFilter(this);
}

bool TQzm_Scale::eventFilter(QObject* watched, QEvent* e) {
  // Anchored to all four sides: grow and shrink with the parent, unless a
  // layout places the scale.
  if (watched == parentWidget() && e->type() == QEvent::Resize) {
    const auto* r = static_cast<QResizeEvent*>(e);
    const QLayout* l = parentWidget()->layout();
    if (r->oldSize().isValid() && !(l && l->indexOf(this) >= 0)) {
      const QSize d = r->size() - r->oldSize();
      setGeometry(geometry().adjusted(0, 0, d.width(), d.height()));
    }
  }
  return false;
}

void TQzm_Scale::SetTickColor(TColor c) {
  if (c == FTickcolor) return;
  FTickcolor = c;
  update();
}
void TQzm_Scale::SetValueColor(TColor c) {
  if (c == FValueColor) return;
  FValueColor = c;
  update();
}
void TQzm_Scale::SetYOffset(int v) {
  if (v == FYoffset) return;
  FYoffset = v;
  update();
}
void TQzm_Scale::SetMin(float v) {
  if (!(v < Fmax)) return;
  Fmin = v;
  update();
}
void TQzm_Scale::SetMax(float v) {
  if (!(v > Fmin)) return;
  Fmax = v;
  update();
}
void TQzm_Scale::SetStepValue(float v) {
  Fstep = v;
  update();
}
void TQzm_Scale::SetInverted(bool on) {
  if (on == Finverted) return;
  Finverted = on;
  update();
}
void TQzm_Scale::SetTickSize(int v) {
  if (v == FtickSize || v < 0) return;
  FtickSize = v;
  update();
}
void TQzm_Scale::SetValueSpace(int v) {
  if (v <= 0) return;
  FValueSpace = v;
  update();
}
void TQzm_Scale::SetHorizontal(bool on) {
  if (on == FHorizontal) return;
  FHorizontal = on;
  update();
}

void TQzm_Scale::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawScale(p);
}

void TQzm_Scale::DrawScale(QPainter& p) {
  const int W = width(), H = height(), Y = FYoffset;
  const QFontMetrics fm(font());
  const int h = fm.height() / 2;
  p.setFont(font());
  p.fillRect(rect(), Qt::black);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::black);
  const QPen tick(BgrColor(FTickcolor), 1);
  const QPen text(BgrColor(FValueColor));
  // Text is placed by its top left corner.
  auto drawText = [&](int x, int top, const QString& s) {
    p.setPen(text);
    p.drawText(x, top + fm.ascent(), s);
    p.setPen(tick);
  };
  p.setPen(tick);
  // A tick line from (x1, y1) towards (x2, y2), the end point excluded.
  auto line = [&](int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    if (y1 == y2)
      p.fillRect(QRect(std::min(x1, x2 + 1), y1, std::abs(x2 - x1), 1), tick.color());
    else
      p.fillRect(QRect(x1, std::min(y1, y2 + 1), 1, std::abs(y2 - y1)), tick.color());
  };
  if (!FHorizontal) {
    const int L = H - 2 * Y;
    float v = Fmax;
    int next = 0;
    for (int i = 0; i <= L; ++i) {
      if (i != next) continue;
      line(0, Y + i, FtickSize, Y + i);
      drawText(FtickSize + FValueSpace, Y + i - h, Label(v));
      v = v - Fstep;
      next = TickIndex((double(v) - Fmax) / (double(Fmin) - Fmax) * L);
    }
    line(0, Y + L, FtickSize, Y + L);
    return;
  }
  const int L = W - 2 * Y;
  if (L < 0) return;
  float v = Fmin;
  int next = 0;
  for (int i = 0; i <= L; ++i) {
    if (i != next) continue;
    const QString s = Label(v);
    const int tw = fm.horizontalAdvance(s);
    int x = Y + i - tw / 2;
    if (x < 0) x = 0;
    if (x > W - tw) x = W - tw;
    line(Y + i, 0, Y + i, FtickSize);
    drawText(x, FtickSize + FValueSpace, s);
    v = v + Fstep;
    next = TickIndex((double(Fmin) - v) / (double(Fmin) - Fmax) * L);
  }
}

bool TQzm_Scale::SaveToFile(const QString& fileName) {
  QImage image(width(), height(), QImage::Format_RGB32);
  {
    QPainter p(&image);
    DrawScale(p);
  }
  // Written beside the target and renamed over it, so a failure never
  // leaves a truncated picture.
  QSaveFile out(fileName);
  if (!out.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&out, "bmp");
  if (!writer.write(image)) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}
