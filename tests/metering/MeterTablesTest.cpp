// Guards the numbers the meters show: a wrong table entry or conversion puts
// every bar, the loudness reading and the histogram off without any error.
#include <gtest/gtest.h>

#include <cmath>

#include "MeterPositions.h"
#include "MeterRecord.h"
#include "MeterTables.h"

TEST(MeterTables, LevelTable_EndsAndInnerPoints) {
  const struct {
    int index, expected;
  } cases[] = {{2048, 100}, {1024, 87}, {100, 47}, {8, 4}, {7, 2}, {6, 0}, {0, 0}, {512, 75}};
  for (const auto& c : cases) EXPECT_EQ(LevelTable()[c.index], c.expected) << c.index;
  // Never falls as the level rises (one step is half a dB).
  for (int i = 1; i <= 2048; ++i) ASSERT_LE(LevelTable()[i - 1], LevelTable()[i]) << i;
}

TEST(MeterTables, GainTable_EndsAndFirstSteps) {
  const struct {
    int index, expected;
  } cases[] = {{0, 0},     {6, 0},     {7, 1},     {8, 6},    {64, 86},
               {125, 112}, {126, 112}, {127, 113}, {128, 113}};
  for (const auto& c : cases) EXPECT_EQ(GainUnits(c.index), c.expected) << c.index;
}

TEST(MeterPositions, BandAgcAndLevelPositions) {
  const struct {
    int byte, band, agc;
  } gains[] = {{128, 0, 100}, {64, 24, 76}, {0, 100, 0}, {8, 95, 5}, {200, 0, 100}, {255, 0, 100}};
  for (const auto& c : gains) {
    EXPECT_EQ(ReductionPosition(c.byte), c.band) << c.byte;
    EXPECT_EQ(GainPosition(c.byte), c.agc) << c.byte;
  }
  const struct {
    int value, pos;
  } levels[] = {{2048, 100}, {1024, 87}, {0, 0}, {-1, 0}, {-32768, 0}, {2049, 100}, {32767, 100}};
  for (const auto& c : levels) EXPECT_EQ(LevelPosition(c.value), c.pos) << c.value;
}

TEST(MeterPositions, LoudnessRawToLkfsAndBar) {
  const struct {
    int raw;
    double lkfs;
    int pos;  // before the bar clamps it
  } cases[] = {{1264, -10.0, 125}, {62, -23.0275, 43},   {63, -22.9591, 44},
               {0, -41.0209, -68}, {65535, 7.1439, 232}, {126, -19.9829, 62}};
  for (const auto& c : cases) {
    EXPECT_NEAR(LoudnessLkfs(c.raw), c.lkfs, 1e-4) << c.raw;
    EXPECT_EQ(LoudnessPosition(LoudnessLkfs(c.raw)), c.pos) << c.raw;
  }
  // The bar's ends: -30 LKFS empty, -14 full.
  EXPECT_EQ(LoudnessPosition(-30.0), 0);
  EXPECT_EQ(LoudnessPosition(-14.0), 100);
  // -23 LKFS lies between raw 62 and 63.
  EXPECT_LT(LoudnessLkfs(62), -23.0);
  EXPECT_GT(LoudnessLkfs(63), -23.0);
}

namespace {
QByteArray Record(int flags, bool big) {
  QByteArray r(big ? 30 : 26, '\0');
  r[0] = 1;
  // Distinct levels per field so a swapped offset shows: net L/R, dig L/R,
  // ana L/R, out L/R.
  const int values[8] = {2048, 1024, 512, 100, 8, 0, 0xFFFF /* -1 */, 2048};
  for (int k = 0; k < 8; ++k) {
    r[1 + 2 * k] = char(values[k] & 0xFF);
    r[2 + 2 * k] = char((values[k] >> 8) & 0xFF);
  }
  for (int b = 0; b < 6; ++b) r[17 + b] = char(b == 0 ? 0 : 128);
  r[23] = char(128);
  r[24] = 8;
  if (big) {
    r[25] = 64;
    r[27] = 62;
    r[28] = 0;
    r[29] = char(flags);
  } else {
    r[25] = char(flags);
  }
  return r;
}
}  // namespace

TEST(MeterPositions, Record26_FlagsInByte25) {
  const auto r = Record(0x03, false);
  const TMeterPositions m = MeterPositions(DecodeMeterRecord(r));
  EXPECT_EQ(m.Input, 1);
  EXPECT_TRUE(m.Gate);
  EXPECT_TRUE(m.Clip);
  EXPECT_FALSE(m.HasLoudness);
  EXPECT_EQ(m.NetL, 100);
  EXPECT_EQ(m.NetR, 87);
  EXPECT_EQ(m.DigL, 75);
  EXPECT_EQ(m.DigR, 47);
  EXPECT_EQ(m.AnaL, 4);
  EXPECT_EQ(m.AnaR, 0);
  EXPECT_EQ(m.OutL, 0);
  EXPECT_EQ(m.OutR, 100);
  EXPECT_EQ(m.Bands[0], 100);
  EXPECT_EQ(m.Bands[5], 0);
  EXPECT_EQ(m.Agc[0], 100);
  EXPECT_EQ(m.Agc[1], 5);
}

TEST(MeterPositions, InvalidBandsFlag_ZeroesAllBands) {
  for (bool big : {false, true}) {
    const auto r = Record(0x80, big);
    const TMeterPositions m = MeterPositions(DecodeMeterRecord(r));
    for (int b = 0; b < 6; ++b) EXPECT_EQ(m.Bands[b], 0) << b;
    EXPECT_FALSE(m.Gate);
    EXPECT_FALSE(m.Clip);
  }
}

TEST(MeterPositions, Record30_LimiterLoudnessAndFlagsInByte29) {
  const auto r = Record(0x02, true);
  const TMeterPositions m = MeterPositions(DecodeMeterRecord(r));
  EXPECT_TRUE(m.HasLoudness);
  EXPECT_TRUE(m.Gate);
  EXPECT_FALSE(m.Clip);
  EXPECT_EQ(m.LoudnessLimiter, 24);  // byte 25 is the limiter gain here, not flags
  EXPECT_NEAR(m.LoudnessLkfs, -23.0275, 1e-4);
  EXPECT_EQ(m.Loudness, 43);
}
