#pragma once
// A meter reply in dB, rounded to 0.1 dB as every text front end shows it:
// the command line prints it, the exporter serves it.

#include <QByteArray>

#include "MeterRecord.h"

struct TMeterValues {
  int Input = 0;             // 0 analog, 1 digital, 2 network or SDI
  double Levels[4][2] = {};  // analog, digital, network, output; left/right, dB
  double Agc[2] = {};        // dB, as the AGC bars read
  bool BandsValid = false;   // status bit 7 clear
  double Bands[6] = {};      // band limiter gain reduction, dB (0 or negative)
  bool Gate = false, Clip = false;
  bool HasLoudness = false;  // 30-byte record
  double LimiterDb = 0;      // loudness limiter gain reduction, dB
  double LoudnessLkfs = 0;   // short-term loudness (LKFS and LUFS are the same unit)
};

TMeterValues MeterValues(const TMeterRecord& m);
// record: 26 or 30 bytes as the device sent them.
TMeterValues DecodeMeters(const QByteArray& record);
