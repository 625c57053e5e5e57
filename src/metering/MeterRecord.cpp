#include "MeterRecord.h"

#include <algorithm>
#include <cmath>

namespace {
// Gain byte -> units of 0.22 dB; 128 is unity gain (113 units).
constexpr int kGainTable[129] = {
    0,   0,   0,   0,   0,   0,   0,   1,   6,   10,  14,  18,  21,  24,  27,  30,  32,  34,  37,
    39,  41,  42,  44,  46,  48,  49,  51,  52,  54,  55,  56,  57,  59,  60,  61,  62,  63,  64,
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  74,  75,  76,  77,  78,  78,  79,  80,  80,
    81,  82,  82,  83,  84,  84,  85,  86,  86,  87,  87,  88,  89,  89,  90,  90,  91,  91,  92,
    92,  93,  93,  94,  94,  95,  95,  96,  96,  97,  97,  98,  98,  98,  99,  99,  100, 100, 101,
    101, 101, 102, 102, 103, 103, 103, 104, 104, 105, 105, 105, 106, 106, 106, 107, 107, 107, 108,
    108, 108, 109, 109, 109, 110, 110, 110, 111, 111, 111, 112, 112, 113, 113};

int U8(const QByteArray& r, int o) {
  return o < r.size() ? static_cast<uint8_t>(r[o]) : 0;
}
int S16(const QByteArray& r, int o) {
  return static_cast<int16_t>(U8(r, o) | (U8(r, o + 1) << 8));
}
}  // namespace

int MeterRecordSize(bool isMpx, bool conform32xx) {
  return (!isMpx && conform32xx) ? kLoudnessMeterRecordSize : kMeterRecordSize;
}

TMeterRecord DecodeMeterRecord(const QByteArray& r) {
  TMeterRecord m;
  m.HasLoudness = r.size() >= kLoudnessMeterRecordSize;
  m.Input = U8(r, 0);
  // Record order: network, digital, analog inputs, then the output.
  constexpr int kOffsets[kMeterSources] = {9, 5, 1, 13};
  for (int s = 0; s < kMeterSources; ++s)
    for (int c = 0; c < 2; ++c) m.Levels[s][c] = S16(r, kOffsets[s] + 2 * c);
  for (int b = 0; b < 6; ++b) m.BandGain[b] = static_cast<uint8_t>(U8(r, 17 + b));
  for (int a = 0; a < 2; ++a) m.AgcGain[a] = static_cast<uint8_t>(U8(r, 23 + a));
  m.Status = static_cast<uint8_t>(m.HasLoudness ? U8(r, 29) : U8(r, 25));
  if (m.HasLoudness) {
    m.LimiterGain = static_cast<uint8_t>(U8(r, 25));
    m.LoudnessRaw = U8(r, 27) | (U8(r, 28) << 8);
  }
  return m;
}

double LevelDb(int raw) {
  raw = std::clamp(raw, 0, 2048);
  return 12.0 + 20.0 * std::log10((raw + 0.5) / 2048.0);
}

int GainUnits(int gainByte) {
  return kGainTable[std::clamp(gainByte, 0, 128)];
}

double ReductionDb(int gainByte) {
  return -(kUnityGainUnits - GainUnits(gainByte)) * kGainStepDb;
}

double AgcDb(int gainByte) {
  return GainUnits(gainByte) * kGainStepDb;
}

double LoudnessLkfs(int raw) {
  return 10.0 * std::log10((raw + 1) / 1265.0) - 10.0;
}
