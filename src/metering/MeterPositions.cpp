#include "MeterPositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "MeterRecord.h"
#include "MeterTables.h"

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
  return 100 - GainUnits(gainByte) * 100 / kUnityGainUnits;
}

int GainPosition(int gainByte) {
  return GainUnits(gainByte) * 100 / kUnityGainUnits;
}

TMeterPositions MeterPositions(const TMeterRecord& r) {
  TMeterPositions m;
  m.Input = r.Input;
  m.Flags = r.Status;
  if (r.HasLoudness) {
    m.HasLoudness = true;
    m.LoudnessLimiter = ReductionPosition(r.LimiterGain);
    m.LoudnessLkfs = LoudnessLkfs(r.LoudnessRaw);
    m.Loudness = LoudnessPosition(m.LoudnessLkfs);
  }
  for (int k = 0; k < 6; ++k) m.Bands[k] = r.BandsValid() ? ReductionPosition(r.BandGain[k]) : 0;
  m.Agc[0] = GainPosition(r.AgcGain[0]);
  m.Agc[1] = GainPosition(r.AgcGain[1]);
  m.NetL = LevelPosition(r.Levels[msNetwork][0]);
  m.NetR = LevelPosition(r.Levels[msNetwork][1]);
  m.DigL = LevelPosition(r.Levels[msDigital][0]);
  m.DigR = LevelPosition(r.Levels[msDigital][1]);
  m.AnaL = LevelPosition(r.Levels[msAnalog][0]);
  m.AnaR = LevelPosition(r.Levels[msAnalog][1]);
  m.OutL = LevelPosition(r.Levels[msOutput][0]);
  m.OutR = LevelPosition(r.Levels[msOutput][1]);
  m.Clip = r.Clip();
  m.Gate = r.Gate();
  return m;
}
