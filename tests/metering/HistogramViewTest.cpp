// Guards the histogram picture: columns of the wrong height or class, or a
// picture that does not clear after "Reset", mislead whoever reads the
// loudness distribution.
#include "Histogram.h"
#include "MeterImage.h"
#include "THistogramView.h"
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
