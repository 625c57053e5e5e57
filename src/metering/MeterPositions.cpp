#include "MeterPositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MeterTables.h"

namespace {
int U8(const uint8_t* b, int o) {
  return b[o];
}
int S16(const uint8_t* b, int o) {
  return static_cast<int16_t>(b[o] | (b[o + 1] << 8));
}
int U16(const uint8_t* b, int o) {
  return b[o] | (b[o + 1] << 8);
}
int GainUnits(int gainByte) {
  // A gain above unity is shown as unity.
  return GainTable()[std::clamp(gainByte, 0, 128)];
}
}  // namespace

double LoudnessLkfs(int raw) {
  return 10.0 * std::log10((raw + 1) / 1265.0) - 10.0;
}

int LoudnessPosition(double lkfs) {
  const double p = (lkfs + 14.0) / 16.0 * 100.0 + 100.0;
  // The bar clamps whatever it gets; keep the truncation inside int range.
  if (!(p > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (!(p < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(p));
}

int LevelPosition(int value) {
  return LevelTable()[std::clamp(value, 0, 2048)];
}

int ReductionPosition(int gainByte) {
  return 100 - GainUnits(gainByte) * 100 / 113;
}

int GainPosition(int gainByte) {
  return GainUnits(gainByte) * 100 / 113;
}

TMeterPositions MeterPositions(const uint8_t* b, int n) {
  TMeterPositions m;
  const bool big = n >= 30;
  m.Input = U8(b, 0);
  m.Flags = big ? U8(b, 29) : U8(b, 25);
  if (big) {
    m.HasLoudness = true;
    m.LoudnessLimiter = ReductionPosition(U8(b, 25));
    m.LoudnessLkfs = LoudnessLkfs(U16(b, 27));
    m.Loudness = LoudnessPosition(m.LoudnessLkfs);
  }
  const bool bandsInvalid = m.Flags & 0x80;
  for (int k = 0; k < 6; ++k) m.Bands[k] = bandsInvalid ? 0 : ReductionPosition(U8(b, 17 + k));
  m.Agc[0] = GainPosition(U8(b, 23));
  m.Agc[1] = GainPosition(U8(b, 24));
  m.NetL = LevelPosition(S16(b, 1));
  m.NetR = LevelPosition(S16(b, 3));
  m.DigL = LevelPosition(S16(b, 5));
  m.DigR = LevelPosition(S16(b, 7));
  m.AnaL = LevelPosition(S16(b, 9));
  m.AnaR = LevelPosition(S16(b, 11));
  m.OutL = LevelPosition(S16(b, 13));
  m.OutR = LevelPosition(S16(b, 15));
  m.Clip = m.Flags & 0x01;
  m.Gate = m.Flags & 0x02;
  return m;
}
