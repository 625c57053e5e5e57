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

void Paint(QImage& image, const std::vector<int>& tops) {
  const int W = image.width(), H = image.height();
  image.fill(Qt::black);
  const QRgb column = BgrColor(kColumnColor).rgb(), grid = BgrColor(kGridColor).rgb();
  // A column covers its rows from the top row down to the bottom edge.
  for (int x = 0; x < W; ++x)
    for (int y = std::max(tops[x], 0); y < H; ++y) image.setPixel(x, y, column);
  // Dotted grid: every other pixel of each line.
  const int dy = H / 10, dx = W / 8;
  if (dy > 0)
    for (int y = 0; y < H; y += dy)
      for (int x = 0; x < W; x += 2) image.setPixel(x, y, grid);
  if (dx > 0)
    for (int x = 0; x < W; x += dx)
      for (int y = 0; y < H; y += 2) image.setPixel(x, y, grid);
}
}  // namespace

void DrawHistogram(QImage& image, const clHistogram& h) {
  if (image.isNull()) return;
  Paint(image, ColumnTops(image.width(), image.height(), h));
}

THistogramView::THistogramView(const clHistogram& h, QWidget* parent)
    : QWidget(parent), FHistogram(h) {
  setObjectName(QStringLiteral("imHistogram"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(316, 304);
}

void THistogramView::Redraw() {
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

void THistogramView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.drawImage(e->rect(), FImage, e->rect());
}
