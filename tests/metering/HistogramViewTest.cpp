// Guards the histogram picture: columns of the wrong height or class, or a
// picture that does not clear after "Reset", mislead whoever reads the
// loudness distribution.
#include <QLabel>
#include <QPaintEvent>

#include "Histogram.h"
#include "MeterImage.h"
#include "MeterPositions.h"
#include "MeterRecord.h"
#include "THistogramView.h"
#include "TLoudnessPanel.h"
#include "TestSupport.h"

namespace {
constexpr TColor kAqua = 0xFFFF00, kGrid = 0x404040, kBlack = 0;

clHistogram Loudness() {
  clHistogram h;
  h.SetClassMin(-300);
  h.SetClassMax(-140);
  return h;
}
bool IsGrid(int x, int y, int W, int H) {
  return (y % (H / 10) == 0 && x % 2 == 0) || (x % (W / 8) == 0 && y % 2 == 0);
}
// Height of column x: aqua pixels up from the bottom. Use odd columns off the
// vertical grid lines, which no grid dot crosses.
int ColumnHeight(const QImage& img, int x) {
  int y = img.height() - 1;
  while (y >= 0 && PixelBgr(img, x, y) == kAqua) --y;
  return img.height() - 1 - y;
}
}  // namespace

class HistogramViewTest : public TLumoTest {};

TEST_F(HistogramViewTest, Empty_BlackWithDottedGridOnly) {
  const clHistogram h = Loudness();
  QImage img(316, 304, QImage::Format_RGB32);
  DrawHistogram(img, h);
  for (int y = 0; y < 304; ++y)
    for (int x = 0; x < 316; ++x)
      ASSERT_EQ(PixelBgr(img, x, y), IsGrid(x, y, 316, 304) ? kGrid : kBlack) << x << "," << y;
}

TEST_F(HistogramViewTest, OneValue_ItsColumnReachesTheTop) {
  clHistogram h = Loudness();
  h.AddValue(-230);                            // class index 70
  QImage img(161, 100, QImage::Format_RGB32);  // one column per class
  DrawHistogram(img, h);
  for (int y = 0; y < 100; ++y) {
    if (!IsGrid(70, y, 161, 100)) ASSERT_EQ(PixelBgr(img, 70, y), kAqua) << y;
    if (!IsGrid(69, y, 161, 100)) ASSERT_EQ(PixelBgr(img, 69, y), kBlack) << y;
    if (!IsGrid(71, y, 161, 100)) ASSERT_EQ(PixelBgr(img, 71, y), kBlack) << y;
  }
}

TEST_F(HistogramViewTest, ColumnsScaledToTheTallestClass) {
  clHistogram h = Loudness();
  h.AddValue(-300);                              // 25 %
  for (int i = 0; i < 3; ++i) h.AddValue(-140);  // 75 %: reaches the top
  QImage img(322, 300, QImage::Format_RGB32);    // two columns per class
  DrawHistogram(img, h);
  EXPECT_EQ(ColumnHeight(img, 1), 100);  // round(300 - 300 * 25 * (100 / 75) / 100)
  EXPECT_EQ(ColumnHeight(img, 321), 300);
  EXPECT_EQ(ColumnHeight(img, 161), 0);
}

TEST_F(HistogramViewTest, View_RedrawsOnlyWhenThePictureChanges) {
  clHistogram h = Loudness();
  THistogramView v(h);
  v.show();
  h.AddValue(-230);
  v.Redraw();
  const QImage first = v.Picture();
  EXPECT_EQ(ColumnHeight(first, 139), 304);  // trunc(139 * 161 / 316) = 70
  QImage copy = first.copy();
  h.AddValue(-230);  // still one class at 100 %
  v.Redraw();
  EXPECT_EQ(v.Picture(), copy);
  EXPECT_EQ(Render(v), copy);
  v.resize(200, 150);  // the picture follows the view's size
  rt.RunUntilIdle(10);
  EXPECT_EQ(v.Picture().size(), QSize(200, 150));
}

TEST_F(HistogramViewTest, HiddenView_DrawsNothingUntilShown) {
  clHistogram h = Loudness();
  THistogramView v(h);
  h.AddValue(-230);
  v.Redraw();
  EXPECT_TRUE(v.Picture().isNull()) << "no drawing while hidden";
  v.show();
  rt.RunUntilIdle(10);
  ASSERT_EQ(v.Picture().size(), QSize(316, 304));
  EXPECT_EQ(ColumnHeight(v.Picture(), 139), 304);
}

TEST_F(HistogramViewTest, View_RedrawsOnlyTheColumnsThatChanged) {
  clHistogram h = Loudness();
  THistogramView v(h);
  v.show();
  for (int i = 0; i < 4; ++i) h.AddValue(-230);
  h.AddValue(-200);
  v.Redraw();
  rt.RunUntilIdle(10);
  struct TPainted : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } painted;
  v.installEventFilter(&painted);
  h.AddValue(-200);  // a class below the tallest grows: only its columns change
  v.Redraw();
  rt.RunUntilIdle(10);
  QImage whole(v.size(), QImage::Format_RGB32);
  DrawHistogram(whole, h);
  EXPECT_EQ(v.Picture(), whole);
  EXPECT_EQ(ColumnHeight(v.Picture(), 197), 152);  // class 100: 2 of 4 -> half of 304
  // ... and in them only the rows between the old top (1 of 4) and the new.
  EXPECT_EQ(painted.region.boundingRect().top(), 304 - 152);
  EXPECT_EQ(painted.region.boundingRect().bottom() + 1, 304 - 76);
  h.AddValue(-230);  // the tallest grows: every column is scaled again
  v.Redraw();
  DrawHistogram(whole, h);
  EXPECT_EQ(v.Picture(), whole);
  EXPECT_EQ(Render(v), whole);
}

// At the quiet end one raw step spans several 0.1-LKFS classes: a class no raw value can reach is
// drawn with its nearest reachable one, never with a count of its own.
TEST_F(HistogramViewTest, ClassesNoRawValueReaches_DrawnWithTheirNeighbour) {
  clHistogram h = Loudness();
  // Raw 12 is -29.9 LKFS, raw 13 -29.6: -30.0 and -29.8 are never reported, -29.7 goes with -29.6.
  ASSERT_EQ(std::nearbyint(LoudnessLkfs(12) * 10), -299);
  ASSERT_EQ(std::nearbyint(LoudnessLkfs(13) * 10), -296);
  h.AddValue(LoudnessLkfs(12) * 10);
  QImage img(322, 100, QImage::Format_RGB32);  // class k: columns 2k and 2k+1
  DrawHistogram(img, h);
  EXPECT_EQ(ColumnHeight(img, 1), 100) << "-30.0 shares the column of -29.9";
  EXPECT_EQ(ColumnHeight(img, 3), 100);
  EXPECT_EQ(ColumnHeight(img, 5), 100) << "-29.8 shares the column of -29.9";
  EXPECT_EQ(ColumnHeight(img, 7), 0) << "-29.7 belongs to -29.6, which is empty";
  EXPECT_EQ(ColumnHeight(img, 143), 0);
  // Mid-range every class is reachable: one class, one column.
  h.AddValue(-230);
  h.AddValue(-230);
  DrawHistogram(img, h);
  EXPECT_EQ(ColumnHeight(img, 141), 100);  // -23.0
  EXPECT_EQ(ColumnHeight(img, 143), 0);    // -22.9
  EXPECT_EQ(ColumnHeight(img, 139), 0);    // -23.1
  EXPECT_EQ(TLoudnessPanel::CountsText(h), "top line: 67 % of the readings");
}

// The count line under the histogram changes at most once a second (each
// change repaints the page behind it and is announced to assistive
// technology), but the latest text always arrives, a "Reset" shows at once,
// and a hidden panel is brought up to date when shown.
TEST_F(HistogramViewTest, CountLine_HeldToOnceASecond_LatestTextArrives) {
  clHistogram h = Loudness();
  TLoudnessPanel panel(h);
  panel.resize(400, 300);
  panel.show();
  auto* label = panel.findChild<QLabel*>(QStringLiteral("lbHistoCounts"));
  ASSERT_NE(label, nullptr);
  auto reading = [&](double lkfs) {
    TMeterPositions m;
    m.HasLoudness = true;
    m.LoudnessLkfs = lkfs;
    m.Loudness = LoudnessPosition(lkfs);
    panel.ShowMeters(m);
    rt.Advance(200);
  };
  reading(-23.0);
  EXPECT_EQ(label->text(), "top line: 100 % of the readings");
  reading(-20.0);  // 50 %
  reading(-25.0);  // 33 %
  EXPECT_EQ(label->text(), "top line: 100 % of the readings") << "changed within a second";
  rt.Advance(700);
  EXPECT_EQ(label->text(), "top line: 33 % of the readings") << "the latest text, a second on";
  rt.Advance(1000);
  reading(-25.0);  // 50 %, more than a second after the last change: at once
  EXPECT_EQ(label->text(), "top line: 50 % of the readings");

  panel.btResetHistoClick();
  rt.Advance(50);
  EXPECT_EQ(label->text(), "") << "Reset empties the line at once";

  panel.hide();
  reading(-23.0);
  rt.Advance(2000);
  EXPECT_EQ(label->text(), "");
  panel.show();
  EXPECT_EQ(label->text(), "top line: 100 % of the readings");
}
