// Guards the simulated meters: the window and the CLI are demonstrated and
// measured against them, so they must move like a programme does, light the
// clip and gate lamps now and then, and be repeatable for a given time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TSimDevice.h"
#include "TSimMeters.h"

namespace {
int U8(const QByteArray& r, int o) {
  return static_cast<uint8_t>(r[o]);
}
int U16(const QByteArray& r, int o) {
  return U8(r, o) | (U8(r, o + 1) << 8);
}
double Lkfs(const QByteArray& r) {
  return 10.0 * std::log10((U16(r, 27) + 1) / 1265.0) - 10.0;
}
}  // namespace

TEST(SimMeters, SameTime_SameRecord) {
  for (int size : {26, 30}) {
    const QByteArray a = SimMeterRecord(123456, size, 0);
    EXPECT_EQ(a.size(), size);
    EXPECT_EQ(SimMeterRecord(123456, size, 0), a);
    EXPECT_NE(SimMeterRecord(123456 + 210, size, 0), a);
  }
}

TEST(SimMeters, TenMinutesOfPolls_MoveLikeAProgramme) {
  const int polls = 10 * 60 * 1000 / 210;
  int inHistogram = 0, clips = 0, gates = 0, agcMoves = 0, limiterActive = 0;
  double lo = 0, hi = -100;
  int levelMin = 2048, levelMax = 0, offAirMax = 0, bandMin = 128;
  QByteArray prev;
  for (int i = 0; i < polls; ++i) {
    const QByteArray r = SimMeterRecord(int64_t(i) * 210, 30, 0);
    const double l = Lkfs(r);
    lo = std::min(lo, l);
    hi = std::max(hi, l);
    inHistogram += l >= -30.05 && l <= -13.95;
    clips += U8(r, 29) & 0x01;
    gates += (U8(r, 29) >> 1) & 0x01;
    limiterActive += U8(r, 25) < 128;
    const int anaL = static_cast<int16_t>(U16(r, 9));
    levelMin = std::min(levelMin, anaL);
    levelMax = std::max(levelMax, anaL);
    offAirMax = std::max({offAirMax, U16(r, 1), U16(r, 3), U16(r, 5), U16(r, 7)});
    for (int b = 0; b < 6; ++b) bandMin = std::min(bandMin, U8(r, 17 + b));
    if (!prev.isEmpty()) agcMoves += U8(r, 23) != U8(prev, 23);
    EXPECT_EQ(U8(r, 29) & 0x80, 0);
    prev = r;
  }
  EXPECT_GT(inHistogram, polls * 8 / 10) << "mostly inside -30..-14 LKFS";
  EXPECT_GT(hi - lo, 10.0);
  EXPECT_GT(clips, 0);
  EXPECT_LT(clips, polls / 10);
  EXPECT_GT(gates, 0);
  EXPECT_LT(gates, polls / 10);
  EXPECT_GT(limiterActive, 0);
  EXPECT_GT(agcMoves, polls / 4);
  EXPECT_LT(levelMin, 100);   // silent in a pause
  EXPECT_GT(levelMax, 1000);  // and loud elsewhere
  EXPECT_LT(offAirMax, 20) << "inputs not on air only show noise";
  EXPECT_LT(bandMin, 110);
}

TEST(SimMeters, Device_UsesItsClockAndTheInputOnAir) {
  TSimDevice a, b;
  int64_t now = 5000;
  a.Clock = b.Clock = [&now] { return now; };
  a.Setup[46] = b.Setup[46] = 1;  // digital on air
  a.Feed("[010BFFFFFFFF73]");     // an extra poll does not change the picture
  EXPECT_EQ(a.MeterRecord(), b.MeterRecord());
  const QByteArray r = a.MeterRecord();
  EXPECT_EQ(U8(r, 0), 1);
  EXPECT_GT(U16(r, 5) + U16(r, 7), U16(r, 9) + U16(r, 11));
  now += 1000;
  EXPECT_NE(a.MeterRecord(), r);
}
