// Guards the level bar: a fill of the wrong length, a peak marker that does
// not hold or fall at the right pace, or repaints that never stop would show
// wrong levels or cost CPU all day.
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>

#include "MeterImage.h"
#include "Qzm_ProgressBarBox.h"
#include "TMeterTicker.h"
#include "TestSupport.h"

namespace {
constexpr TColor kFill = 0xF2BC00, kEmpty = 0x353535, kFrame = 0x000000;

class BarTest : public TLumoTest {
 protected:
  // A meter bar as the processor page has them.
  void MakeMeterBar(Qzm_ProgressBarBox& b, bool inverted, bool peak) {
    b.resize(11, 310);
    b.SetBackGround(kEmpty);
    b.SetYOffset(10);
    b.SetInverted(inverted);
    b.SetPeak(peak);
    b.SetPeakHold(500);
  }
  // Rows of column x, top to bottom, as colours.
  static std::vector<TColor> Column(const QImage& img, int x) {
    std::vector<TColor> c;
    for (int y = 0; y < img.height(); ++y) c.push_back(PixelBgr(img, x, y));
    return c;
  }
  // Advance the virtual clock by one bar tick.
  void Tick() { rt.Advance(TMeterTicker::kIntervalMs); }
};

// Counts paint events of a shown widget.
struct TPaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};
}  // namespace

TEST_F(BarTest, NewBar_StartValues) {
  Qzm_ProgressBarBox b;
  EXPECT_EQ(b.size(), QSize(128, 8));
  EXPECT_EQ(b.Color(), 0xF2BC00u);
  EXPECT_EQ(b.BackGround(), 0u);
  EXPECT_EQ(b.HiddenColor(), 0u);
  EXPECT_FALSE(b.Hidden());
  EXPECT_EQ(b.Min(), 0);
  EXPECT_EQ(b.Max(), 100);
  EXPECT_EQ(b.Position(), 50);
  EXPECT_FALSE(b.Inverted());
  EXPECT_FALSE(b.Peak());
  EXPECT_EQ(b.PeakHold(), 0);
  EXPECT_FALSE(b.AutoDecay());
  EXPECT_EQ(b.AutoDecayHoldTime(), 0);
  EXPECT_EQ(b.AutoDecaySpeed(), 0);
  EXPECT_EQ(b.YOffset(), 0);
  EXPECT_EQ(b.BorderWidth(), 1);
  EXPECT_EQ(b.TimerIntervalmS(), 20);
  EXPECT_EQ(b.CurrDelta(), 0);
  EXPECT_FALSE(b.TimerRunning());
}

TEST_F(BarTest, VerticalFill_LengthFollowsPositionOverRange) {
  const struct {
    bool inverted;
    int min, max, pos, fill;
  } cases[] = {
      {true, 0, 100, 100, 290},
      {true, 0, 100, 0, 0},
      {false, 0, 100, 100, 290},
      {false, 0, 100, 50, 145},
      {true, 0, 100, 1, 3},  // 2.9 -> 3
      // Min is not subtracted from the position; halves go to even.
      {true, 20, 100, 60, 218},  // 217.5
      {false, 20, 100, 20, 72},  // 72.5
  };
  for (const auto& c : cases) {
    Qzm_ProgressBarBox b;
    MakeMeterBar(b, c.inverted, false);
    b.SetMin(c.min);
    b.SetMax(c.max);
    b.SetPosition(c.pos);
    const QImage img = Render(b);
    EXPECT_EQ(b.CurrDelta(), c.fill) << c.pos << " inverted " << c.inverted;
    // Count the filled rows of the middle column and check where they are.
    const std::vector<TColor> col = Column(img, 5);
    for (int y = 0; y < 310; ++y) {
      TColor want;
      if (y < 10 || y >= 300)
        want = kFrame;  // end blocks
      else if (c.inverted)
        want = y >= 300 - c.fill ? kFill : kEmpty;
      else
        want = y < 10 + c.fill ? kFill : kEmpty;
      ASSERT_EQ(col[y], want) << "row " << y << " pos " << c.pos << " inverted " << c.inverted;
    }
    // Frame columns at both sides, the fill between them.
    EXPECT_EQ(PixelBgr(img, 0, 150), kFrame);
    EXPECT_EQ(PixelBgr(img, 10, 150), kFrame);
    for (int x = 1; x <= 9; ++x) EXPECT_EQ(PixelBgr(img, x, 150), col[150]) << x;
  }
}

TEST_F(BarTest, HorizontalFill_FromLeftOrRight) {
  for (bool inverted : {false, true}) {
    Qzm_ProgressBarBox b;  // 128 x 8: horizontal
    b.SetBackGround(kEmpty);
    b.SetYOffset(4);
    b.SetInverted(inverted);
    b.SetPosition(25);  // L = 120 -> 30 pixels
    const QImage img = Render(b);
    EXPECT_EQ(b.CurrDelta(), 30);
    for (int x = 0; x < 128; ++x) {
      TColor want = kFrame;
      if (x >= 4 && x < 124) {
        const bool filled = inverted ? x >= 124 - 30 : x < 4 + 30;
        want = filled ? kFill : kEmpty;
      }
      ASSERT_EQ(PixelBgr(img, x, 3), want) << x << " inverted " << inverted;
    }
  }
}

TEST_F(BarTest, Hidden_PaintsOnlyTheHiddenColour) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, true);
  b.SetHiddenColor(0x123456);
  b.SetHidden(true);
  const QImage img = Render(b);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      ASSERT_EQ(PixelBgr(img, x, y), 0x123456u) << x << "," << y;
}

TEST_F(BarTest, Position_ClampedToRangeAndRepaintedOnlyOnChange) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, false);
  b.show();
  rt.RunUntilIdle(100);
  TPaintCounter counter;
  b.installEventFilter(&counter);
  b.SetPosition(150);
  EXPECT_EQ(b.Position(), 100);
  b.SetPosition(-5);
  EXPECT_EQ(b.Position(), 0);
  rt.RunUntilIdle(100);
  EXPECT_EQ(counter.paints, 1);  // both changes in one paint
  b.SetPosition(0);              // the same value
  b.SetPosition(-9);             // clamps to the same value
  b.SetColor(b.Color());
  b.SetYOffset(b.YOffset());
  b.SetMax(b.Max());
  rt.RunUntilIdle(100);
  EXPECT_EQ(counter.paints, 1);
  b.SetMax(50);  // Max does not re-clamp the position
  b.SetPosition(80);
  EXPECT_EQ(b.Position(), 50);
  b.SetMin(70);
  EXPECT_EQ(b.Position(), 50);
}

TEST_F(BarTest, PeakMarker_HeldThenFallsOnePixelPerTick) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, true);
  EXPECT_EQ(b.HoldTime(), 25);  // 500 ms of 20 ms ticks
  b.SetPosition(100);
  Render(b);
  EXPECT_EQ(b.OldDelta(), 290);
  b.SetPosition(0);
  // The marker of an inverted bar sits at row Y + L - O, 2 pixels thick.
  auto markerRows = [&](const QImage& img) {
    std::vector<int> rows;
    for (int y = 10; y < 300; ++y)
      if (PixelBgr(img, 5, y) == kFill) rows.push_back(y);
    return rows;
  };
  EXPECT_EQ(markerRows(Render(b)), (std::vector<int>{10}));  // at the top end
  for (int t = 0; t < 25; ++t) Tick();
  EXPECT_EQ(b.OldDelta(), 290) << "still held after 25 ticks";
  Tick();
  EXPECT_EQ(b.OldDelta(), 289);
  EXPECT_EQ(markerRows(Render(b)), (std::vector<int>{10, 11}));
  for (int t = 0; t < 100; ++t) Tick();
  EXPECT_EQ(b.OldDelta(), 189);
  EXPECT_EQ(markerRows(Render(b)), (std::vector<int>{110, 111}));
  // A rise above the falling marker lifts it and holds it again.
  b.SetPosition(80);  // 232 pixels
  Render(b);
  EXPECT_EQ(b.OldDelta(), 232);
  EXPECT_EQ(b.HoldTmr(), 25);
}

TEST_F(BarTest, PeakFallenToZero_TickStopsUntilTheNextRise) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, false, true);
  b.SetPeakHold(100);  // 5 ticks
  b.SetPosition(10);   // 29 pixels
  Render(b);
  b.SetPosition(0);
  Render(b);
  EXPECT_TRUE(b.TimerRunning());
  for (int t = 0; t < 5 + 29; ++t) Tick();
  EXPECT_EQ(b.OldDelta(), 0);
  Tick();
  EXPECT_FALSE(b.TimerRunning());
  // The marker's last step is shown with the next frame; then nothing wakes.
  for (int t = 0; t < TMeterTicker::kFrameTicks; ++t) Tick();
  EXPECT_FALSE(TMeterTicker::Shared()->Active()) << "no ticks while nothing falls";
  b.SetPosition(5);
  Render(b);
  EXPECT_TRUE(b.TimerRunning());
}

TEST_F(BarTest, FallWithoutMarker_RepaintsNothing) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, false);
  b.show();
  b.SetPosition(100);
  rt.RunUntilIdle(10);
  b.SetPosition(0);
  rt.RunUntilIdle(10);
  // The new level itself is shown with the next frame.
  for (int t = 0; t < TMeterTicker::kFrameTicks; ++t) Tick();
  rt.RunUntilIdle(10);
  TPaintCounter counter;
  b.installEventFilter(&counter);
  for (int t = 0; t < 50; ++t) Tick();
  EXPECT_LT(b.OldDelta(), 290);  // the peak state falls ...
  EXPECT_EQ(counter.paints, 0);  // ... but nothing on screen changes
}

TEST_F(BarTest, AutoDecay_OnlyRisesThroughPositionThenFallsByItself) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, false);
  b.SetAutoDecay(true);
  b.SetAutoDecayHoldTime(100);  // 5 ticks
  b.SetAutoDecaySpeed(40);      // a step every 3rd tick (reload 2, then the step)
  b.SetMin(45);
  b.SetPosition(60);
  b.SetPosition(50);  // lower: ignored
  EXPECT_EQ(b.Position(), 60);
  Render(b);  // the rise starts the ticks
  for (int t = 0; t < 5; ++t) Tick();
  EXPECT_EQ(b.Position(), 60) << "held";
  Tick();
  EXPECT_EQ(b.Position(), 59);
  for (int t = 0; t < 3; ++t) Tick();
  EXPECT_EQ(b.Position(), 58);
  for (int t = 0; t < 300; ++t) Tick();
  EXPECT_EQ(b.Position(), 45) << "decay stops at Min";
  EXPECT_TRUE(b.TimerRunning()) << "auto decay keeps the tick";
}

TEST_F(BarTest, SharedTick_OneTimerForAllBars) {
  Qzm_ProgressBarBox a, c;
  MakeMeterBar(a, true, true);
  MakeMeterBar(c, false, true);
  a.SetPosition(100);
  c.SetPosition(100);
  Render(a);
  Render(c);
  a.SetPosition(0);
  c.SetPosition(0);
  const size_t before = rt.PendingEvents();
  EXPECT_LE(before, 1u) << "one timer event for both bars";
  for (int t = 0; t < 30; ++t) Tick();
  EXPECT_EQ(a.OldDelta(), 285);  // 25 ticks held, 5 fallen
  EXPECT_EQ(c.OldDelta(), 285);
}

TEST_F(BarTest, FallingMarker_StepsEveryTickPaintedAndWokenAtFrames) {
  Qzm_ProgressBarBox b;
  MakeMeterBar(b, true, true);
  b.SetPeakHold(0);
  b.show();
  b.SetPosition(100);
  rt.RunUntilIdle(5);
  b.SetPosition(0);
  rt.RunUntilIdle(5);
  TPaintCounter counter;
  b.installEventFilter(&counter);
  const int start = b.OldDelta();
  int wakes = 0;
  for (int t = 1; t <= 20; ++t) {
    const int64_t due = rt.NextDue();
    if (due >= 0 && due <= rt.TickCount() + TMeterTicker::kIntervalMs) ++wakes;
    Tick();
    rt.RunUntilIdle(5);
    // The state is that of each tick, whether or not the timer woke for it.
    ASSERT_EQ(start - b.OldDelta(), t);
  }
  EXPECT_EQ(counter.paints, 20 / TMeterTicker::kFrameTicks);
  EXPECT_EQ(wakes, 20 / TMeterTicker::kFrameTicks) << "the ticks between two frames are run at the frame";
  // What is shown matches the state at each frame.
  std::vector<int> rows;
  const QImage img = b.grab().toImage();
  for (int y = 10; y < 300; ++y)
    if (PixelBgr(img, 5, y) == kFill) rows.push_back(y);
  EXPECT_EQ(rows, (std::vector<int>{300 - b.OldDelta() - 1, 300 - b.OldDelta()}));
}

TEST_F(BarTest, HeldPeaks_TimerSleepsYetFallsOnTheSameTicks) {
  Qzm_ProgressBarBox a, c;
  MakeMeterBar(a, true, true);
  MakeMeterBar(c, true, true);
  int wakes = 0;
  auto tick = [&] {
    const int64_t due = rt.NextDue();
    if (due >= 0 && due <= rt.TickCount() + TMeterTicker::kIntervalMs) ++wakes;
    Tick();
  };
  a.SetPosition(50);  // 145 pixels, held 25 ticks
  Render(a);
  for (int t = 0; t < 10; ++t) tick();
  c.SetPosition(50);  // joins the sleeping timer at tick 10
  Render(c);
  for (int t = 0; t < 10; ++t) tick();
  a.SetPosition(100);  // a higher peak at tick 20 is held afresh
  Render(a);
  a.SetPosition(0);
  c.SetPosition(0);
  for (int t = 0; t < 15; ++t) tick();
  EXPECT_EQ(c.OldDelta(), 145) << "tick 35: still held";
  EXPECT_LE(wakes, 5) << "35 ticks of holds";
  tick();
  EXPECT_EQ(c.OldDelta(), 144);
  for (int t = 0; t < 9; ++t) tick();
  EXPECT_EQ(a.OldDelta(), 290) << "tick 45: still held";
  tick();
  EXPECT_EQ(a.OldDelta(), 289);
}

// A new level repaints only the span it changes, with the markers' next
// frame; what is on screen stays exactly what a full paint shows.
TEST_F(BarTest, NewLevels_RepaintOnlyTheirSpanAndTheScreenStaysRight) {
  struct TRegions : QObject {
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        painted += static_cast<QPaintEvent*>(e)->region();
        ++paints;
      }
      return false;
    }
  };
  for (const bool inverted : {true, false})
    for (const bool horizontal : {false, true}) {
      SCOPED_TRACE(testing::Message() << "inverted " << inverted << " horizontal " << horizontal);
      Qzm_ProgressBarBox b;
      MakeMeterBar(b, inverted, true);
      if (horizontal) b.resize(310, 11);
      b.SetPeakHold(60);  // 3 ticks: the markers fall while levels arrive
      b.show();
      b.SetPosition(100);
      for (int t = 0; t < TMeterTicker::kFrameTicks; ++t) Tick();  // to a frame
      rt.RunUntilIdle(10);
      TRegions seen;
      b.installEventFilter(&seen);
      // Levels as a meter reply brings them, a few ticks apart: falls, a rise
      // above the falling marker, a rise below it, the same level.
      const int levels[] = {60, 30, 90, 85, 20, 20, 70, 10};
      for (const int level : levels) {
        b.SetPosition(level);
        EXPECT_EQ(seen.paints, 0) << "painted before the frame, at level " << level;
        // Compared at a frame: the screen shows the state of that tick.
        for (int t = 0; t < 2 * TMeterTicker::kFrameTicks; ++t) {
          Tick();
          rt.RunUntilIdle(1);
        }
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(b.winId()).toImage();
        const QImage full = Render(b);
        ASSERT_EQ(screen.size(), full.size());
        for (int y = 0; y < full.height(); ++y)
          for (int x = 0; x < full.width(); ++x)
            ASSERT_EQ(PixelBgr(screen, x, y), PixelBgr(full, x, y))
                << x << "," << y << " after level " << level;
        seen.paints = 0;
      }
      // Far less than the whole bar was repainted for each level.
      b.SetPosition(55);
      seen.painted = QRegion();
      Tick();
      Tick();
      rt.RunUntilIdle(1);
      int along = 0;  // pixels along the bar, of the level's span and a marker's strip
      for (const QRect& r : seen.painted) along += horizontal ? r.width() : r.height();
      EXPECT_LT(along, 150) << "level 10 -> 55 is a span of 131 px of 310";
    }
}
