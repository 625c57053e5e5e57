// Guards the meter panels: a bar in the wrong place or with the wrong
// settings, a lamp that does not light, or a "Reset" that does not clear the
// histogram shows the engineer something else than the device reports.
#include <QAccessible>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <array>

#include "Histogram.h"
#include "MeterImage.h"
#include "MeterPositions.h"
#include "MeterRecord.h"
#include "Qzm_ProgressBarBox.h"
#include "THistogramView.h"
#include "TLoudnessPanel.h"
#include "TMeterDisplay.h"
#include "TMeterPanel.h"
#include "TMeterTicker.h"
#include "TQzm_Scale.h"
#include "TestSupport.h"

namespace {
TMeterPositions Positions(const std::array<uint8_t, 30>& r, int n) {
  return MeterPositions(DecodeMeterRecord(QByteArray(reinterpret_cast<const char*>(r.data()), n)));
}
// A reading of wandering levels: every input, AGC and output level pair
// (levelStep apart from one step to the next) and the six bands' gains.
void WanderingLevels(std::array<uint8_t, 30>& r, int step, int levelStep) {
  const int level = (step * levelStep) % 2048;
  for (int b = 0; b < 4; ++b) {
    r[1 + 2 * b] = uint8_t((level + 300 * b) & 0xFF);
    r[2 + 2 * b] = uint8_t(((level + 300 * b) % 2048) >> 8);
  }
  for (int b = 0; b < 6; ++b) r[17 + b] = uint8_t(40 + (step * 13 + 17 * b) % 88);
}
// The screen (a grab of top) shows w as a full paint of w shows it.
testing::AssertionResult ScreenShowsFullPaint(const QImage& screen, QWidget& top, QWidget& w) {
  const QImage full = Render(w);
  const QPoint at = w.mapTo(&top, QPoint(0, 0));
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x)
      if (PixelBgr(screen, at.x() + x, at.y() + y) != PixelBgr(full, x, y))
        return testing::AssertionFailure()
               << w.objectName().toStdString() << " " << x << "," << y << ": screen "
               << PixelBgr(screen, at.x() + x, at.y() + y) << ", full paint " << PixelBgr(full, x, y);
  return testing::AssertionSuccess();
}
TColor TextColor(QLabel* l) {
  return ToBgr(l->palette().color(QPalette::WindowText));
}
}  // namespace

class MeterPanelTest : public TLumoTest {};

TEST_F(MeterPanelTest, BarsAndScales_PlacedAndConfiguredLeftToRight) {
  TMeterPanel p;
  const struct {
    const char* name;
    TColor color;
    bool inverted, peak;
  } bars[] = {{"pbNetL", 0xF2BC00, true, true},  {"pbNetR", 0xF2BC00, true, true},
              {"pbAnaL", 0xF2BC00, true, true},  {"pbAnaR", 0xF2BC00, true, true},
              {"pbDigL", 0xF2BC00, true, true},  {"pbDigR", 0xF2BC00, true, true},
              {"pbAgcL", 0x61F200, true, false}, {"pbAgcH", 0x61F200, true, false},
              {"pbB1", 0x00F2F2, false, true},   {"pbB2", 0x00F2F2, false, true},
              {"pbB3", 0x00F2F2, false, true},   {"pbB4", 0x00F2F2, false, true},
              {"pbB5", 0x00F2F2, false, true},   {"pbB6", 0x00F2F2, false, true},
              {"pb_op_l", 0xF2BC00, true, true}, {"pb_op_r", 0xF2BC00, true, true}};
  int lastX = -1;
  for (const auto& b : bars) {
    Qzm_ProgressBarBox* bar = p.Bar(b.name);
    ASSERT_TRUE(bar) << b.name;
    EXPECT_EQ(bar->size(), QSize(11, 310)) << b.name;
    EXPECT_GT(bar->x(), lastX) << b.name;
    lastX = bar->x();
    EXPECT_EQ(bar->Color(), b.color) << b.name;
    EXPECT_EQ(bar->Inverted(), b.inverted) << b.name;
    EXPECT_EQ(bar->Peak(), b.peak) << b.name;
    EXPECT_EQ(bar->PeakHold(), b.peak ? 500 : 0) << b.name;
    EXPECT_EQ(bar->BackGround(), 0x353535u);
    EXPECT_EQ(bar->HiddenColor(), 0u);
    EXPECT_EQ(bar->BorderWidth(), 1);
    EXPECT_EQ(bar->YOffset(), 10);
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_FALSE(bar->AutoDecay());
  }
  const struct {
    const char* name;
    float min, max, step;
    int tick;
    const char* after;  // the bar just left of it
  } scales[] = {{"Qzm_Scale3", -38, 12, 6, 4, "pbDigR"},
                {"Qzm_Scale2", 0.01f, 25, 5, 5, "pbAgcH"},
                {"LimScale", -25, 0.0001f, 5, 5, "pbB6"},
                {"Qzm_Scale1", -38, 12, 6, 4, "pb_op_r"}};
  for (const auto& s : scales) {
    TQzm_Scale* sc = p.Scale(s.name);
    ASSERT_TRUE(sc) << s.name;
    EXPECT_EQ(sc->size(), QSize(24, 310)) << s.name;
    EXPECT_EQ(sc->x(), p.Bar(s.after)->x() + 11) << s.name;
    EXPECT_EQ(sc->y(), p.Bar(s.after)->y());
    EXPECT_EQ(sc->Min(), s.min);
    EXPECT_EQ(sc->Max(), s.max);
    EXPECT_EQ(sc->StepValue(), s.step);
    EXPECT_EQ(sc->TickSize(), s.tick);
    EXPECT_EQ(sc->ValueSpace(), 3);
    EXPECT_EQ(sc->YOffset(), 10);
  }
  EXPECT_EQ(p.Scale("Qzm_Scale3")->TickColor(), 0x383838u);
  EXPECT_EQ(p.Scale("Qzm_Scale3")->ValueColor(), 0xC0C0C0u);
  EXPECT_LE(p.Scale("Qzm_Scale1")->geometry().right(), TMeterPanel::kBarsWidth - 1);
  EXPECT_EQ(p.BarsPanel()->size(), QSize(274, 310));
  const char* lamps[][2] = {{"lbClip", "ANALOG CLIP"},
                            {"lbNetInput", "NET"},
                            {"lbAnaInput", "ANA"},
                            {"lbDigInput", "DIG"},
                            {"lbGated", "GATE"}};
  for (auto& l : lamps) {
    ASSERT_TRUE(p.Lamp(l[0])) << l[0];
    EXPECT_EQ(p.Lamp(l[0])->text(), QString::fromLatin1(l[1]));
  }
  for (const char* c : {"INPUTS", "AGC", "LIMITERS", "OUTPUT"}) {
    bool found = false;
    for (QLabel* l : p.findChildren<QLabel*>()) found |= l->text() == QLatin1String(c);
    EXPECT_TRUE(found) << c;
  }
}

TEST_F(MeterPanelTest, ShowMeters_MovesBarsAndLightsLamps) {
  TMeterPanel p;
  std::array<uint8_t, 30> r{};
  r[0] = 2;                                    // network on air
  r[11] = 0x00, r[12] = 0x04;                  // analog right 1024
  r[13] = 0x00, r[14] = 0x08;                  // output left 2048
  for (int b = 0; b < 6; ++b) r[17 + b] = 64;  // 24 each
  r[23] = 128, r[24] = 8;                      // AGC 100, 5
  r[25] = 0x03;                                // gate and clip
  p.ShowMeters(Positions(r, 26));
  EXPECT_EQ(p.Bar("pbAnaR")->Position(), 87);
  EXPECT_EQ(p.Bar("pb_op_l")->Position(), 100);
  EXPECT_EQ(p.Bar("pbNetL")->Position(), 0);
  EXPECT_EQ(p.Bar("pbB4")->Position(), 24);
  EXPECT_EQ(p.Bar("pbAgcL")->Position(), 100);
  EXPECT_EQ(p.Bar("pbAgcH")->Position(), 5);
  EXPECT_EQ(TextColor(p.Lamp("lbGated")), 0x00FF00u);  // lime
  EXPECT_EQ(TextColor(p.Lamp("lbClip")), 0x0000FFu);   // red
  EXPECT_EQ(TextColor(p.Lamp("lbNetInput")), 0x00FF00u);
  EXPECT_EQ(TextColor(p.Lamp("lbAnaInput")), 0x008000u);  // green: off
  EXPECT_EQ(TextColor(p.Lamp("lbDigInput")), 0x008000u);
  r[25] = 0x80;  // band values invalid; lamps off
  r[0] = 0;
  p.ShowMeters(Positions(r, 26));
  for (const char* b : {"pbB1", "pbB2", "pbB3", "pbB4", "pbB5", "pbB6"})
    EXPECT_EQ(p.Bar(b)->Position(), 0) << b;
  EXPECT_EQ(TextColor(p.Lamp("lbGated")), 0x008000u);
  EXPECT_EQ(TextColor(p.Lamp("lbClip")), 0x000080u);  // maroon
  EXPECT_EQ(TextColor(p.Lamp("lbAnaInput")), 0x00FF00u);
  EXPECT_EQ(TextColor(p.Lamp("lbNetInput")), 0x008000u);
  // Lit lamps stand out by a box behind them as well, unlit ones have none.
  for (const char* l : {"lbGated", "lbClip", "lbNetInput", "lbDigInput"})
    EXPECT_FALSE(p.Lamp(l)->autoFillBackground()) << l;
  EXPECT_TRUE(p.Lamp("lbAnaInput")->autoFillBackground());
  // The input captions do not touch.
  EXPECT_LT(p.Lamp("lbNetInput")->geometry().right() + 1, p.Lamp("lbAnaInput")->x());
  EXPECT_LT(p.Lamp("lbAnaInput")->geometry().right() + 1, p.Lamp("lbDigInput")->x());
}

TEST_F(MeterPanelTest, LoudnessPanel_CountsLoudnessAndResetClearsAtTheNextRecord) {
  clHistogram h;
  h.SetClassMin(-300);
  h.SetClassMax(-140);
  TLoudnessPanel p(h);
  p.ApplyHistogramRange();
  p.resize(420, 330);
  p.show();
  rt.RunUntilIdle(10);
  EXPECT_EQ(p.scLoudness()->Min(), -30.0f);
  EXPECT_EQ(p.scLoudness()->Max(), -14.0f);
  EXPECT_EQ(p.pbInistantLoudness()->PeakHold(), 5000);
  EXPECT_TRUE(p.pbInistantLoudness()->Peak());
  EXPECT_FALSE(p.pbLoudnessLimiterLevel()->Peak());
  EXPECT_EQ(p.pbLoudnessLimiterLevel()->Color(), 0x202CFFu);
  EXPECT_EQ(p.pbLoudnessLimiterLevel()->YOffset(), 8);

  std::array<uint8_t, 30> r{};
  r[25] = 64;  // limiter 24
  r[27] = 62;  // -23.03 LKFS
  p.ShowMeters(Positions(r, 30));
  EXPECT_EQ(p.pbLoudnessLimiterLevel()->Position(), 24);
  EXPECT_EQ(p.pbInistantLoudness()->Position(), 43);
  EXPECT_EQ(h.SamplesCounter(), 1u);
  EXPECT_EQ(h.Count(70), 1u);  // -230
  r[27] = 0xF0, r[28] = 0x04;  // 1264: -10 LKFS, out of the histogram, bar clamped
  p.ShowMeters(Positions(r, 30));
  EXPECT_EQ(p.pbInistantLoudness()->Position(), 100);
  EXPECT_EQ(h.SamplesCounter(), 1u);
  // A 26-byte record carries no loudness.
  p.ShowMeters(Positions(r, 26));
  EXPECT_EQ(p.pbInistantLoudness()->Position(), 100);

  const QImage before = p.imHistogram()->Picture().copy();
  auto* reset = p.findChild<QPushButton*>(QStringLiteral("btResetHisto"));
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->text(), QStringLiteral("Reset"));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(h.SamplesCounter(), 0u);
  EXPECT_EQ(p.imHistogram()->Picture(), before) << "the picture changes at the next record";
  p.ShowMeters(Positions(r, 30));  // still out of range: black with the grid only
  const QImage& after = p.imHistogram()->Picture();
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      ASSERT_NE(PixelBgr(after, x, y), 0xFFFF00u) << x << "," << y;
}

TEST_F(MeterPanelTest, Display_PlacesPanelsAndFeedsThemFromRecords) {
  QWidget meters, loudness;
  TMeterDisplay d(&meters, &loudness);
  EXPECT_EQ(d.MeterPanel()->parentWidget(), &meters);
  EXPECT_EQ(d.LoudnessPanel()->parentWidget(), &loudness);
  EXPECT_EQ(d.Histogram().ClassMin(), -300);
  EXPECT_EQ(d.Histogram().ClassMax(), -140);
  EXPECT_EQ(d.LoudnessPanel()->scLoudness()->Min(), -30.0f);
  EXPECT_EQ(d.LoudnessPanel()->scLoudness()->Max(), -14.0f);

  std::array<uint8_t, 30> r{};
  r[0] = 1;
  r[27] = 62;  // -23.03 LKFS
  r[29] = 0x01;
  d.MeterReply(QByteArray(reinterpret_cast<const char*>(r.data()), 30));
  EXPECT_EQ(d.Histogram().SamplesCounter(), 1u);
  EXPECT_EQ(TextColor(d.MeterPanel()->Lamp("lbClip")), 0x0000FFu);
  EXPECT_EQ(TextColor(d.MeterPanel()->Lamp("lbDigInput")), 0x00FF00u);
  // A 26-byte record: byte 25 holds the flags, nothing is counted.
  r[25] = 0x02;
  d.MeterReply(QByteArray(reinterpret_cast<const char*>(r.data()), 26));
  EXPECT_EQ(d.Histogram().SamplesCounter(), 1u);
  EXPECT_EQ(TextColor(d.MeterPanel()->Lamp("lbGated")), 0x00FF00u);
  EXPECT_EQ(TextColor(d.MeterPanel()->Lamp("lbClip")), 0x000080u);
}

// The panel paints its bars in one paint event per frame. Levels and falling
// markers as the replies bring them: at every frame the screen holds what a
// full paint of the panel shows, and the bars themselves are never painted.
TEST_F(MeterPanelTest, BarsPaintedByPanel_ScreenMatchesFullPaintAtEveryFrame) {
  struct TPaints : QObject {
    int panel = 0, bars = 0;
    QObject* canvas = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++(o == canvas ? panel : bars);
      return false;
    }
  } paints;
  TMeterPanel p;
  p.show();
  rt.RunUntilIdle(10);
  paints.canvas = p.BarsPanel();
  p.BarsPanel()->installEventFilter(&paints);
  for (const char* name : {"pbNetL", "pbAnaR", "pbAgcL", "pbB2", "pbB5", "pb_op_r"})
    p.Bar(name)->installEventFilter(&paints);
  std::array<uint8_t, 30> r{};
  for (int step = 0; step < 40; ++step) {
    // Every 210 ms a reading: the levels wander, the bands' gains too.
    WanderingLevels(r, step, 37);
    r[23] = uint8_t(60 + step % 60), r[24] = uint8_t(100 - step % 50);
    p.ShowMeters(Positions(r, 26));
    const int framesBefore = paints.panel;
    int renders = 0;  // a full paint for the comparison is a paint event too
    for (int t = 0; t < 210 / TMeterTicker::kIntervalMs; ++t) {
      const int painted = paints.panel;
      rt.Advance(TMeterTicker::kIntervalMs);
      if (paints.panel == painted) continue;  // compared at the frames
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(p.winId()).toImage();
      ++renders;
      ASSERT_TRUE(ScreenShowsFullPaint(screen, p, *p.BarsPanel()))
          << "at step " << step << " tick " << t;
    }
    // One paint a frame, however many bars changed.
    EXPECT_LE(paints.panel - framesBefore - renders,
              210 / TMeterTicker::kIntervalMs / TMeterTicker::kFrameTicks + 1);
  }
  EXPECT_GT(paints.panel, 40);
  EXPECT_EQ(paints.bars, 0);
}

// The loudness tab: the meter column, the loudness bars and the histogram
// change in the same frames and are repainted together. At every frame the
// screen holds what a full paint of each shows.
TEST_F(MeterPanelTest, LoudnessTab_ScreenMatchesFullPaintOfEachPanelAtEveryFrame) {
  QWidget top;
  auto* row = new QHBoxLayout(&top);
  auto* meters = new QWidget;
  auto* loudness = new QWidget;
  row->addWidget(meters);
  row->addWidget(loudness);
  TMeterDisplay d(meters, loudness);
  top.resize(900, 420);
  top.show();
  rt.RunUntilIdle(10);
  QWidget* loudnessBars = d.LoudnessPanel()->findChild<QWidget*>(QStringLiteral("pnLoudnessBars"));
  ASSERT_TRUE(loudnessBars);
  const std::vector<QWidget*> shown = {d.MeterPanel()->BarsPanel(), loudnessBars,
                                       d.LoudnessPanel()->imHistogram()};
  struct TPaints : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      n += e->type() == QEvent::Paint;
      return false;
    }
  } paints;
  for (QWidget* w : shown) w->installEventFilter(&paints);
  std::array<uint8_t, 30> r{};
  int compared = 0;
  for (int step = 0; step < 30; ++step) {
    WanderingLevels(r, step, 53);
    r[25] = uint8_t(20 + step * 7 % 60);          // the loudness limiter
    r[27] = uint8_t(step % 5 == 0 ? 30 : 90 - step);  // the loudness: rises, then falls
    d.MeterReply(QByteArray(reinterpret_cast<const char*>(r.data()), 30));
    for (int t = 0; t < 210 / TMeterTicker::kIntervalMs; ++t) {
      const int painted = paints.n;
      rt.Advance(TMeterTicker::kIntervalMs);
      if (paints.n == painted) continue;
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(top.winId()).toImage();
      for (QWidget* w : shown)
        ASSERT_TRUE(ScreenShowsFullPaint(screen, top, *w)) << "at step " << step << " tick " << t;
      ++compared;
      paints.n = 0;
    }
  }
  // Half the frames at least: most of them change something.
  EXPECT_GT(compared, 30 * 210 / TMeterTicker::kIntervalMs / TMeterTicker::kFrameTicks / 2);
}

// Painted by their panels, the bars are still meters to assistive
// technology: named, shown with their panel, their level read when asked.
TEST_F(MeterPanelTest, BarsPaintedByPanel_AccessibleWithNameAndLevel) {
  clHistogram h;
  QWidget window;
  TMeterDisplay d(&window, &window);
  window.show();
  rt.RunUntilIdle(10);
  std::array<uint8_t, 30> r{};
  r[11] = 0x00, r[12] = 0x04;  // analog right 1024: 87
  r[25] = 64, r[27] = 62;      // limiter 24, loudness 43
  d.MeterReply(QByteArray(reinterpret_cast<const char*>(r.data()), 30));
  QList<Qzm_ProgressBarBox*> bars = d.MeterPanel()->findChildren<Qzm_ProgressBarBox*>();
  bars << d.LoudnessPanel()->findChildren<Qzm_ProgressBarBox*>();
  ASSERT_EQ(bars.size(), 18);
  QStringList names;
  for (Qzm_ProgressBarBox* b : bars) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(a) << b->objectName().toStdString();
    EXPECT_EQ(a->role(), QAccessible::ProgressBar);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << b->objectName().toStdString();
    names << a->text(QAccessible::Name);
    EXPECT_FALSE(a->state().invisible) << b->objectName().toStdString();
    ASSERT_TRUE(a->valueInterface());
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), b->Position());
    EXPECT_EQ(a->text(QAccessible::Value), QString::number(b->Position()));
  }
  names.removeDuplicates();
  EXPECT_EQ(names.size(), 18) << "each meter its own name";
  auto value = [](QWidget* b) {
    return QAccessible::queryAccessibleInterface(b)->valueInterface()->currentValue().toInt();
  };
  EXPECT_EQ(value(d.MeterPanel()->Bar("pbAnaR")), 87);
  EXPECT_EQ(value(d.LoudnessPanel()->pbInistantLoudness()), 43);
  window.hide();
  EXPECT_TRUE(
      QAccessible::queryAccessibleInterface(d.MeterPanel()->Bar("pbB1"))->state().invisible);
}
