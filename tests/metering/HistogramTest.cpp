// Guards the loudness histogram: a class off by one rounding, a lost count
// or an overflow after weeks of running would show a wrong distribution.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Histogram.h"

// Lets the tests preload class counts near the halving limit.
struct THistogramAccess {
  static void SetCount(clHistogram& h, int index, uint32_t n) { h.fclassarray.at(index) = n; }
};

namespace {
clHistogram Loudness() {
  clHistogram h;
  h.SetClassMin(-300);
  h.SetClassMax(-140);
  return h;
}
}  // namespace

TEST(Histogram, Create_TwoClassesThenLoudnessRange) {
  clHistogram h;
  EXPECT_EQ(h.ClassMin(), 0);
  EXPECT_EQ(h.ClassMax(), 1);
  EXPECT_EQ(h.XDimension(), 2);
  EXPECT_EQ(h.YMaxPeakPercent(), 0);
  const clHistogram l = Loudness();
  EXPECT_EQ(l.XDimension(), 161);
  EXPECT_EQ(l.SamplesCounter(), 0u);
}

TEST(Histogram, RangeSetters_RefuseAnEmptyRange) {
  clHistogram h = Loudness();
  h.SetClassMax(-300);  // not above min
  h.SetClassMin(-140);  // not below max
  h.SetClassMin(-100);
  EXPECT_EQ(h.ClassMin(), -300);
  EXPECT_EQ(h.ClassMax(), -140);
  EXPECT_EQ(h.XDimension(), 161);
}

TEST(Histogram, AddValue_RoundsHalfToEvenAndIgnoresOutOfRange) {
  const struct {
    double value;
    int cls;  // 0: ignored
  } cases[] = {{-230.5, -230},
               {-231.5, -232},
               {-230.4, -230},
               {-230.6, -231},
               {-300.0, -300},
               {-300.5, -300},
               {-300.6, 0},
               {-301.0, 0},
               {-140.0, -140},
               {-139.5, -140},
               {-139.4, 0},
               {-100.0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 0},
               {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) {
    clHistogram h = Loudness();
    h.AddValue(c.value);
    if (c.cls == 0) {
      EXPECT_EQ(h.SamplesCounter(), 0u) << c.value;
      continue;
    }
    EXPECT_EQ(h.SamplesCounter(), 1u) << c.value;
    EXPECT_EQ(h.Count(c.cls + 300), 1u) << c.value;
    // A single value is the whole distribution.
    EXPECT_DOUBLE_EQ(h.Percent(c.cls + 300), 100.0) << c.value;
    EXPECT_DOUBLE_EQ(h.YMaxPeakPercent(), 100.0);
    EXPECT_EQ(h.MaxPeakPercentIdx(), c.cls + 300);
  }
}

TEST(Histogram, Percentages_PeakKeepsTheLowerIndexOnATie) {
  clHistogram h = Loudness();
  h.AddValue(-200);
  h.AddValue(-250);
  EXPECT_DOUBLE_EQ(h.Percent(100), 50.0);
  EXPECT_DOUBLE_EQ(h.Percent(50), 50.0);
  EXPECT_EQ(h.MaxPeakPercentIdx(), 50);
  for (int i = 0; i < 2; ++i) h.AddValue(-200);
  EXPECT_DOUBLE_EQ(h.Percent(100), 75.0);
  EXPECT_DOUBLE_EQ(h.YMaxPeakPercent(), 75.0);
  EXPECT_EQ(h.MaxPeakPercentIdx(), 100);
}

TEST(Histogram, ClassReaching2Pow28_AllClassesHalvedBeforeCounting) {
  clHistogram h = Loudness();
  THistogramAccess::SetCount(h, 0, clHistogram::kHalveAt - 1);
  THistogramAccess::SetCount(h, 10, 7);
  h.AddValue(-300);  // reaches 2^28: no halving yet
  EXPECT_EQ(h.Count(0), clHistogram::kHalveAt);
  EXPECT_EQ(h.Count(10), 7u);
  h.AddValue(-300);  // at 2^28 already: halve first, then count
  EXPECT_EQ(h.Count(0), clHistogram::kHalveAt / 2 + 1);
  EXPECT_EQ(h.Count(10), 3u);
  EXPECT_EQ(h.SamplesCounter(), 2u);  // the sample counter is not halved
  const double total = clHistogram::kHalveAt / 2 + 1 + 3;
  EXPECT_DOUBLE_EQ(h.Percent(10), 3 / total * 100);
  // Counting on never overflows the class.
  THistogramAccess::SetCount(h, 0, 0xFFFFFFFFu);
  h.AddValue(-300);
  EXPECT_EQ(h.Count(0), 0x7FFFFFFFu + 1);
}

TEST(Histogram, ResetValues_ClearsCountsPercentagesAndPeak) {
  clHistogram h = Loudness();
  h.AddValue(-230);
  h.ResetValues();
  EXPECT_EQ(h.SamplesCounter(), 0u);
  EXPECT_EQ(h.Count(70), 0u);
  EXPECT_EQ(h.Percent(70), 0.0);
  EXPECT_EQ(h.YMaxPeakPercent(), 0.0);
  EXPECT_EQ(h.MaxPeakPercentIdx(), 0);
  EXPECT_EQ(h.XDimension(), 161);
}

TEST(Histogram, Resize_KeepsCountsByIndex) {
  clHistogram h = Loudness();
  h.AddValue(-300);
  h.SetClassMax(-100);  // wider: new classes at the end start empty
  EXPECT_EQ(h.XDimension(), 201);
  EXPECT_EQ(h.Count(0), 1u);
  EXPECT_EQ(h.Count(200), 0u);
}
