#pragma once
// A meter record as one output line: levels in dB, gain reductions, the
// input on air, the lamps and (30-byte records) the loudness in LKFS.

#include <QByteArray>
#include <QString>

#include "MeterRecord.h"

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

// record: 26 or 30 bytes as the device sent them; values rounded to 0.1 dB.
TMeterValues DecodeMeters(const QByteArray& record);
QString MetersText(const TMeterValues& v);
QString MetersJson(const TMeterValues& v);
