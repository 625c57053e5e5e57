#pragma once
// A meter record as one output line: levels in dB, gain reductions, the
// input on air, the lamps and (30-byte records) the loudness in LKFS.

#include <QByteArray>
#include <QString>

struct TMeterValues {
  int Input = 0;             // 0 analog, 1 digital, 2 network or SDI
  double Levels[4][2] = {};  // analog, digital, network, output; left/right, dB
  double Agc[2] = {};        // dB, as the AGC bars read
  bool BandsValid = true;    // status bit 7 clear
  double Bands[6] = {};      // band limiter gain reduction, dB (0 or negative)
  bool Gate = false, Clip = false;
  bool HasLoudness = false;  // 30-byte record
  double LimiterDb = 0;      // loudness limiter gain reduction, dB
  double LoudnessLkfs = 0;   // short-term loudness
};

// record: 26 or 30 bytes as the device sent them.
TMeterValues DecodeMeters(const QByteArray& record);
QString MetersText(const TMeterValues& v);
QString MetersJson(const TMeterValues& v);
// The level table's input (0..2048, 2048 = top of the bar) in dB on the
// meter scale, where the top of the bar reads +12 dB.
double LevelDb(int raw);
// A gain byte (128 = unity) in units of 0.22 dB of the gain table, 0..113.
int GainUnits(int gainByte);
