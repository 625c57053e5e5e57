// Guards the scales beside the bars: a tick or number in the wrong place
// makes every reading of the meters wrong by that much.
#include <QFile>
#include <QPainter>

#include "MeterImage.h"
#include "TQzm_Scale.h"
#include "TestSupport.h"

namespace {
constexpr TColor kTick = 0x383838, kText = 0xC0C0C0;

// The picture a scale should show: black, tick lines at the given offsets
// and the labels at their documented places, drawn here independently.
struct TExpected {
  QImage img;
  QFontMetrics fm;
  TExpected(QSize size, const QFont& f) : img(size, QImage::Format_RGB32), fm(f) {
    img.fill(Qt::black);
  }
  void Text(const QFont& f, int x, int top, const QString& s) {
    QPainter p(&img);
    p.setFont(f);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    p.setPen(BgrColor(kText));
    p.drawText(x, top + fm.ascent(), s);
  }
  void Pixels(int x, int y, int w, int h) {
    QPainter p(&img);
    p.fillRect(x, y, w, h, BgrColor(kTick));
  }
};

void MakeScale(TQzm_Scale& s, QSize size, float min, float max, float step) {
  QFont f = s.font();
  f.setPixelSize(9);
  s.setFont(f);
  s.resize(size);
  s.SetTickColor(kTick);
  s.SetValueColor(kText);
  s.SetMin(min);
  s.SetMax(max);
  s.SetStepValue(step);
  s.SetTickSize(4);
  s.SetValueSpace(3);
  s.SetYOffset(10);
}
}  // namespace

class ScaleTest : public TLumoTest {};

TEST_F(ScaleTest, NewScale_StartValues) {
  TQzm_Scale s;
  EXPECT_EQ(s.TickColor(), 0xFFFFFFu);
  EXPECT_EQ(s.ValueColor(), 0xFFFFFFu);
  EXPECT_EQ(s.BackGround(), 0u);
  EXPECT_EQ(s.YOffset(), 0);
  EXPECT_EQ(s.Min(), 0.0f);
  EXPECT_EQ(s.Max(), 100.0f);
  EXPECT_EQ(s.StepValue(), 0.0f);
  EXPECT_FALSE(s.Inverted());
  EXPECT_EQ(s.TickSize(), 5);
  EXPECT_EQ(s.ValueSpace(), 0);
  EXPECT_FALSE(s.Horizontal());
}

TEST_F(ScaleTest, Setters_RefuseValuesOutsideTheirRules) {
  TQzm_Scale s;
  s.SetValueSpace(0);
  s.SetValueSpace(-2);
  EXPECT_EQ(s.ValueSpace(), 0);
  s.SetValueSpace(3);
  s.SetValueSpace(0);
  EXPECT_EQ(s.ValueSpace(), 3) << "0 is refused, the value stays";
  s.SetTickSize(-1);
  EXPECT_EQ(s.TickSize(), 5);
  s.SetTickSize(0);
  EXPECT_EQ(s.TickSize(), 0);
  s.SetMax(0);    // not above Min
  s.SetMin(100);  // not below Max
  EXPECT_EQ(s.Min(), 0.0f);
  EXPECT_EQ(s.Max(), 100.0f);
  s.SetMin(-38);
  s.SetMax(12);
  EXPECT_EQ(s.Min(), -38.0f);
  EXPECT_EQ(s.Max(), 12.0f);
  s.SetBackGround(0xFFFFFF);
  EXPECT_EQ(s.BackGround(), 0u);
}

TEST_F(ScaleTest, VerticalInputScale_LabelsEvery6dBAndAnUnlabelledBottomTick) {
  TQzm_Scale s;
  MakeScale(s, {24, 310}, -38, 12, 6);
  // Ticks at round((v - 12) / -50 * 290) for 12, 6, ..., -36; the bottom at 290.
  const struct {
    int i;
    const char* label;
  } ticks[] = {{0, "12"},    {35, "6"},    {70, "0"},    {104, "-6"},  {139, "-12"},
               {174, "-18"}, {209, "-24"}, {244, "-30"}, {278, "-36"}, {290, nullptr}};
  TExpected want({24, 310}, s.font());
  const int h = want.fm.height() / 2;
  for (const auto& t : ticks)
    if (t.label) want.Text(s.font(), 7, 10 + t.i - h, QString::fromLatin1(t.label));
  for (const auto& t : ticks) want.Pixels(0, 10 + t.i, 4, 1);
  const QImage got = Render(s);
  for (int y = 0; y < 310; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(got.pixel(x, y), want.img.pixel(x, y)) << x << "," << y;
}

TEST_F(ScaleTest, StepZero_OneLabelAtTheFirstTick) {
  TQzm_Scale s;
  MakeScale(s, {24, 310}, -38, 12, 0);
  TExpected want({24, 310}, s.font());
  want.Text(s.font(), 7, 10 - want.fm.height() / 2, QStringLiteral("12"));
  want.Pixels(0, 10, 4, 1);
  want.Pixels(0, 300, 4, 1);
  EXPECT_EQ(Render(s), want.img);
}

TEST_F(ScaleTest, HorizontalLoudnessScale_TicksAlongTheWidthLabelsKeptInside) {
  TQzm_Scale s;
  MakeScale(s, {316, 20}, -30, -14, 2);
  s.SetHorizontal(true);
  s.SetYOffset(1);
  s.SetTickSize(5);
  // Ticks at round((-30 - v) / -16 * 314), halves to even (78.5 -> 78, 235.5 -> 236).
  const int at[] = {0, 39, 78, 118, 157, 196, 236, 275, 314};
  TExpected want({316, 20}, s.font());
  for (int k = 0; k < 9; ++k) {
    const QString label = QString::number(-30 + 2 * k);
    const int tw = want.fm.horizontalAdvance(label);
    const int x = std::clamp(1 + at[k] - tw / 2, 0, 316 - tw);
    want.Text(s.font(), x, 8, label);
  }
  for (int k = 0; k < 9; ++k) want.Pixels(1 + at[k], 0, 1, 5);
  const QImage got = Render(s);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 316; ++x) ASSERT_EQ(got.pixel(x, y), want.img.pixel(x, y)) << x << "," << y;
  // The end labels touch the picture's edges instead of being cut.
  bool leftInk = false, rightInk = false;
  for (int y = 8; y < 20; ++y) {
    leftInk |= PixelBgr(got, 0, y) != 0 || PixelBgr(got, 1, y) != 0;
    rightInk |= PixelBgr(got, 315, y) != 0 || PixelBgr(got, 314, y) != 0;
  }
  EXPECT_TRUE(leftInk);
  EXPECT_TRUE(rightInk);
}

TEST_F(ScaleTest, SaveToFile_WritesTheShownPictureAsBmp) {
  TQzm_Scale s;
  MakeScale(s, {24, 310}, -38, 12, 6);
  const QString path = TempPath(QStringLiteral("scale.bmp"));
  ASSERT_TRUE(s.SaveToFile(path));
  QImage saved(path, "BMP");
  ASSERT_FALSE(saved.isNull());
  const QImage shown = Render(s);
  ASSERT_EQ(saved.size(), shown.size());
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      ASSERT_EQ(qRgb(qRed(saved.pixel(x, y)), qGreen(saved.pixel(x, y)), qBlue(saved.pixel(x, y))),
                shown.pixel(x, y) | 0xFF000000u)
          << x << "," << y;
  // A folder that does not exist: refused, nothing written.
  EXPECT_FALSE(s.SaveToFile(TempPath(QStringLiteral("missing/scale.bmp"))));
  EXPECT_FALSE(QFile::exists(TempPath(QStringLiteral("missing/scale.bmp"))));
}

TEST_F(ScaleTest, OutsideALayout_KeepsItsDistanceToAllSidesOfTheParent) {
  QWidget parent;
  parent.resize(100, 400);
  auto* s = new TQzm_Scale(&parent);
  s->setGeometry(10, 20, 24, 310);
  parent.show();
  rt.RunUntilIdle(10);
  parent.resize(120, 450);
  EXPECT_EQ(s->geometry(), QRect(10, 20, 44, 360));
}
