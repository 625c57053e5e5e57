#pragma once
// The meter record (item type 11) as the device sends it, and the tables that
// turn its raw numbers into dB: the level scale, the gain table and the
// loudness value. No rounding here; each display rounds for itself.

#include <QByteArray>
#include <cstdint>

// Record sizes: 26 bytes, or 30 with the loudness limiter (firmware 3.2 and
// later on devices without the stereo/MPX generator).
inline constexpr int kMeterRecordSize = 26;
inline constexpr int kLoudnessMeterRecordSize = 30;
int MeterRecordSize(bool isMpx, bool conform32xx);

// Sources of the level pairs, in display order.
enum TMeterSource { msAnalog, msDigital, msNetwork, msOutput, kMeterSources };

struct TMeterRecord {
  int Input = 0;                      // 0 analog, 1 digital, 2 network or SDI
  int Levels[kMeterSources][2] = {};  // raw levels, left/right (0..2048 is the bar)
  uint8_t BandGain[6] = {};           // band limiter gain bytes (128 = unity)
  uint8_t AgcGain[2] = {};            // AGC gain bytes
  uint8_t Status = 0;                 // bit 0 clip, bit 1 gate, bit 7 bands invalid
  bool HasLoudness = false;           // 30-byte record
  uint8_t LimiterGain = 0;            // loudness limiter gain byte
  int LoudnessRaw = 0;                // short-term loudness, 16 bits unsigned

  bool Clip() const { return Status & 0x01; }
  bool Gate() const { return Status & 0x02; }
  bool BandsValid() const { return !(Status & 0x80); }
};

// record: 26 or 30 bytes as the device sent them (shorter reads as zero).
TMeterRecord DecodeMeterRecord(const QByteArray& record);

// The level table's input (0..2048, 2048 = top of the bar) in dB on the
// meter scale, where the top of the bar reads +12 dB.
double LevelDb(int raw);
// A gain byte (128 = unity) in units of 0.22 dB of the gain table, 0..113.
int GainUnits(int gainByte);
inline constexpr double kGainStepDb = 0.22;
inline constexpr int kUnityGainUnits = 113;
// Gain reduction of a limiter gain byte in dB (0 or negative).
double ReductionDb(int gainByte);
// The AGC gain of a gain byte in dB (0 .. 24.86).
double AgcDb(int gainByte);
// Short-term loudness in LKFS from the record's raw value.
double LoudnessLkfs(int raw);
