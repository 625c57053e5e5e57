#include "TSimMeters.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Repeatable noise in -1..1 for a time slot and a channel.
double Noise(int64_t slot, int channel) {
  uint64_t x =
      static_cast<uint64_t>(slot) * 0x9E3779B97F4A7C15ull + channel * 0xBF58476D1CE4E5B9ull;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 29;
  return (x % 20001) / 10000.0 - 1.0;
}

double Wave(double t, double period, double phase) {
  return std::sin(kTwoPi * t / period + phase);
}

// A pause of 3 s in every 47 s: the programme falls silent.
bool Pause(double t) {
  return std::fmod(t, 47.0) < 3.0;
}

// Short-term loudness of the programme, LKFS.
double Loudness(double t, int64_t slot) {
  if (Pause(t)) return -42.0 + Noise(slot, 1);
  return -23.0 + 3.5 * Wave(t, 37.0, 0.0) + 2.0 * Wave(t, 11.0, 1.3) + 1.2 * Wave(t, 3.1, 0.4) +
         0.8 * Noise(slot, 0);
}

// dBFS to the level value of the record (2048 = full scale).
int Level(double db) {
  return std::clamp(static_cast<int>(std::lround(2048.0 * std::pow(10.0, db / 20.0))), 0, 2048);
}

void Put16(QByteArray& r, int off, int v) {
  r[off] = static_cast<char>(v & 0xFF);
  r[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

char Byte(int v) {
  return static_cast<char>(std::clamp(v, 0, 255));
}
}  // namespace

QByteArray SimMeterRecord(int64_t ms, int size, int input) {
  const double t = ms / 1000.0;
  const int64_t slot = ms / 100;  // new noise ten times a second
  const double lkfs = Loudness(t, slot);
  const bool pause = Pause(t);
  if (input < 0 || input > 2) input = 0;
  QByteArray r(size, '\0');
  r[0] = static_cast<char>(input);

  // Input levels: the programme with its syllables on the input on air, a
  // noise floor on the others. Record order: network, digital, analog.
  double peakDb = -100;
  for (int src = 0; src < 3; ++src) {
    const int onAir = src == 0 ? 2 : src == 1 ? 1 : 0;
    for (int ch = 0; ch < 2; ++ch) {
      double db;
      if (onAir == input) {
        db = lkfs + 8.0 + 4.0 * Wave(t, 0.37 + 0.05 * ch, ch) + 1.5 * Noise(slot, 10 + ch);
        if (!pause && Noise(slot / 3, 20) > 0.9) db += 7.0;  // a loud moment now and then
        peakDb = std::max(peakDb, db);
      } else {
        db = -75.0 + 6.0 * Noise(slot, 30 + 2 * src + ch);
      }
      Put16(r, 1 + 4 * src + 2 * ch, Level(db));
    }
  }
  // Output: processed, dense and steady; silent in a pause.
  for (int ch = 0; ch < 2; ++ch) {
    const double db = pause
                          ? -60.0 + 3.0 * Noise(slot, 40 + ch)
                          : -2.5 + 1.2 * Wave(t, 0.29 + 0.03 * ch, ch) + 0.6 * Noise(slot, 42 + ch);
    Put16(r, 13 + 2 * ch, Level(db));
  }
  // Band limiters: more reduction the louder the programme.
  const double drive = pause ? 0.0 : std::clamp((lkfs + 30.0) / 16.0, 0.0, 1.0);
  for (int b = 0; b < 6; ++b) {
    const double red =
        drive * (18.0 + 14.0 * Wave(t, 0.8 + 0.35 * b, b)) + 3.0 * Noise(slot, 50 + b);
    r[17 + b] = Byte(128 - static_cast<int>(std::max(0.0, red)));
  }
  // AGC: rides slowly against the loudness.
  const double agc = 100.0 - 3.0 * (lkfs + 23.0) + 4.0 * Wave(t, 23.0, 0.5);
  r[23] = Byte(static_cast<int>(std::clamp(agc, 70.0, 128.0)));
  r[24] = Byte(static_cast<int>(std::clamp(agc - 6.0 + 3.0 * Wave(t, 17.0, 2.0), 70.0, 128.0)));

  int flags = 0;
  if (input == 0 && peakDb > -0.5) flags |= 0x01;  // analog clipping
  if (pause) flags |= 0x02;                        // gate
  if (size >= 30) {
    // The loudness limiter works above -20 LKFS.
    r[25] = Byte(128 - static_cast<int>(std::clamp((lkfs + 20.0) * 10.0, 0.0, 50.0)));
    r[26] = static_cast<char>(0x80 + 26);
    const double raw = 1265.0 * std::pow(10.0, (lkfs + 10.0) / 10.0) - 1.0;
    Put16(r, 27, std::clamp(static_cast<int>(std::lround(raw)), 0, 65535));
    r[29] = static_cast<char>(flags);
  } else {
    r[25] = static_cast<char>(flags);
  }
  return r;
}
