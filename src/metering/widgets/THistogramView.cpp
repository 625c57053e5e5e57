#include "THistogramView.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Histogram.h"
#include "MeterColor.h"
#include "MeterRecord.h"
#include "TMeterTicker.h"

namespace {
constexpr TColor kColumnColor = 0xFFFF00;  // aqua
constexpr TColor kGridColor = 0x404040;

// For each class of the range, the class whose column it shares. The device
// reports loudness in raw steps coarser than 0.1 LKFS at the quiet end, so
// some classes can never receive a value: each such class is drawn as part
// of its nearest class that can (the lower one on a tie), one wider column
// instead of a comb of empty gaps. Only counts that exist are drawn.
const std::vector<int>& SharedColumns(int classMin, int classMax) {
  static int cachedMin = 1, cachedMax = 0;
  static std::vector<int> owner;
  if (cachedMin == classMin && cachedMax == classMax) return owner;
  cachedMin = classMin;
  cachedMax = classMax;
  const int n = std::max(classMax - classMin + 1, 0);
  std::vector<bool> reachable(n, false);
  for (int raw = 0; raw <= 0xFFFF; ++raw) {
    const double c = std::nearbyint(LoudnessLkfs(raw) * 10.0);
    if (c >= classMin && c <= classMax) reachable[int(c) - classMin] = true;
  }
  owner.assign(n, 0);
  for (int k = 0; k < n; ++k) {
    owner[k] = k;
    if (reachable[k]) continue;
    for (int d = 1; d < n; ++d) {
      if (k - d >= 0 && reachable[k - d]) {
        owner[k] = k - d;
        break;
      }
      if (k + d < n && reachable[k + d]) {
        owner[k] = k + d;
        break;
      }
    }
  }
  return owner;
}

// Top row of each column: H - H * percent * scale / 100, halves to even; a
// shared column shows the sum of its classes, the tallest column reaching
// the top.
std::vector<int> ColumnTops(int W, int H, const clHistogram& h) {
  std::vector<int> tops(std::max(W, 0), H);
  const int n = h.XDimension();
  const std::vector<int>& owner = SharedColumns(h.ClassMin(), h.ClassMax());
  const bool shared = int(owner.size()) == n;
  std::vector<double> percent(std::max(n, 0), 0.0);
  for (int k = 0; k < n; ++k) percent[shared ? owner[k] : k] += h.Percent(k);
  double peak = 0;
  for (double p : percent) peak = std::max(peak, p);
  const double scale = peak > 0 ? 100.0 / peak : 1.0;
  for (int x = 0; x < W; ++x) {
    const double c = std::min<double>(n - 1, x * (double(n) / W));
    const int idx = static_cast<int>(std::trunc(c));
    const double p = percent[shared ? owner[idx] : idx];
    tops[x] = static_cast<int>(std::nearbyint(H - H * p * scale / 100.0));
  }
  return tops;
}

// Rows y0..y1-1 of columns x0..x1 of image (Format_RGB32).
void Paint(QImage& image, const std::vector<int>& tops, int x0, int x1, int y0, int y1) {
  const int W = image.width(), H = image.height();
  const QRgb black = qRgb(0, 0, 0), column = BgrColor(kColumnColor).rgb();
  const QRgb grid = BgrColor(kGridColor).rgb();
  const int dy = H / 10, dx = W / 8;
  // Row by row: a column covers its rows from its top row down to the bottom
  // edge; the dotted grid (every other pixel of each line) lies on top.
  for (int y = std::max(y0, 0); y < std::min(y1, H); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const bool gridRow = dy > 0 && y % dy == 0;
    for (int x = x0; x <= x1; ++x) {
      QRgb c = y >= tops[x] ? column : black;
      if ((gridRow && x % 2 == 0) || (dx > 0 && x % dx == 0 && y % 2 == 0)) c = grid;
      row[x] = c;
    }
  }
}

void Paint(QImage& image, const std::vector<int>& tops) {
  Paint(image, tops, 0, image.width() - 1, 0, image.height());
}
}  // namespace

void DrawHistogram(QImage& image, const clHistogram& h) {
  if (image.isNull()) return;
  if (image.format() != QImage::Format_RGB32) image = image.convertToFormat(QImage::Format_RGB32);
  Paint(image, ColumnTops(image.width(), image.height(), h));
}

THistogramView::THistogramView(const clHistogram& h, QWidget* parent)
    : QWidget(parent), FHistogram(h), FTicker(TMeterTicker::Shared()) {
  setObjectName(QStringLiteral("imHistogram"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(316, 304);
}

THistogramView::~THistogramView() {
  FTicker->Forget(this);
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
  if (tops.size() != FTops.size()) {
    FTops = std::move(tops);
    Paint(FImage, FTops);
    FTicker->Repaint(this, rect());
    return;
  }
  // Usually one class grew: only its columns change (all of them only when
  // the tallest class grew), and in each only the rows between its old and
  // its new top (the grid lies on top either way), so only those are drawn
  // and repainted.
  int lo = -1, hi = -1, y0 = FImage.height(), y1 = 0;
  for (int x = 0; x < int(tops.size()); ++x)
    if (tops[x] != FTops[x]) {
      if (lo < 0) lo = x;
      hi = x;
      y0 = std::min({y0, tops[x], FTops[x]});
      y1 = std::max({y1, tops[x], FTops[x]});
    }
  FTops = std::move(tops);
  Paint(FImage, FTops, lo, hi, y0, y1);
  FTicker->Repaint(this, QRect(lo, y0, hi - lo + 1, y1 - y0));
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
