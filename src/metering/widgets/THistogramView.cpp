#include "THistogramView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Histogram.h"
#include "MeterColor.h"

namespace {
constexpr TColor kColumnColor = 0xFFFF00;  // aqua
constexpr TColor kGridColor = 0x404040;

// Top row of each column: H - H * percent * scale / 100, halves to even.
std::vector<int> ColumnTops(int W, int H, const clHistogram& h) {
  std::vector<int> tops(std::max(W, 0), H);
  const double scale = h.YMaxPeakPercent() > 0 ? 100.0 / h.YMaxPeakPercent() : 1.0;
  const int n = h.XDimension();
  for (int x = 0; x < W; ++x) {
    const double c = std::min<double>(n - 1, x * (double(n) / W));
    const int idx = static_cast<int>(std::trunc(c));
    tops[x] = static_cast<int>(std::nearbyint(H - H * h.Percent(idx) * scale / 100.0));
  }
  return tops;
}

// image: Format_RGB32.
void Paint(QImage& image, const std::vector<int>& tops) {
  const int W = image.width(), H = image.height();
  const QRgb black = qRgb(0, 0, 0), column = BgrColor(kColumnColor).rgb();
  const QRgb grid = BgrColor(kGridColor).rgb();
  const int dy = H / 10, dx = W / 8;
  // Row by row: a column covers its rows from its top row down to the bottom
  // edge; the dotted grid (every other pixel of each line) lies on top.
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) row[x] = y >= tops[x] ? column : black;
    if (dy > 0 && y % dy == 0)
      for (int x = 0; x < W; x += 2) row[x] = grid;
    if (dx > 0 && y % 2 == 0)
      for (int x = 0; x < W; x += dx) row[x] = grid;
  }
}
}  // namespace

void DrawHistogram(QImage& image, const clHistogram& h) {
  if (image.isNull()) return;
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  Paint(image, ColumnTops(image.width(), image.height(), h));
}

THistogramView::THistogramView(const clHistogram& h, QWidget* parent)
    : QWidget(parent), FHistogram(h) {
  setObjectName(QStringLiteral("imHistogram"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(316, 304);
}

void THistogramView::Redraw() {
  // A hidden picture is brought up to date when it is shown.
  if (!isVisible()) {
    FTops.clear();
    return;
  }
  if (FImage.size() != size()) FImage = QImage(size(), QImage::Format_RGB32);
  if (FImage.isNull()) return;
  std::vector<int> tops = ColumnTops(FImage.width(), FImage.height(), FHistogram);
  if (tops == FTops) return;
  FTops = std::move(tops);
  Paint(FImage, FTops);
  update();
}

void THistogramView::resizeEvent(QResizeEvent*) {
  FTops.clear();
  Redraw();
}

void THistogramView::showEvent(QShowEvent*) {
  Redraw();
}

void THistogramView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.drawImage(e->rect(), FImage, e->rect());
}
