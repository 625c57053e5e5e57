#include "MeterValues.h"

#include <cmath>

namespace {
double Round1(double x) {
  return std::round(x * 10.0) / 10.0;
}
}  // namespace

TMeterValues MeterValues(const TMeterRecord& m) {
  TMeterValues v;
  v.Input = m.Input;
  for (int s = 0; s < kMeterSources; ++s)
    for (int c = 0; c < 2; ++c) v.Levels[s][c] = Round1(LevelDb(m.Levels[s][c]));
  v.BandsValid = m.BandsValid();
  for (int b = 0; b < 6; ++b) v.Bands[b] = v.BandsValid ? Round1(ReductionDb(m.BandGain[b])) : 0;
  for (int a = 0; a < 2; ++a) v.Agc[a] = Round1(AgcDb(m.AgcGain[a]));
  v.Clip = m.Clip();
  v.Gate = m.Gate();
  if (m.HasLoudness) {
    v.HasLoudness = true;
    v.LimiterDb = Round1(ReductionDb(m.LimiterGain));
    v.LoudnessLkfs = Round1(LoudnessLkfs(m.LoudnessRaw));
  }
  return v;
}

TMeterValues DecodeMeters(const QByteArray& record) {
  return MeterValues(DecodeMeterRecord(record));
}
