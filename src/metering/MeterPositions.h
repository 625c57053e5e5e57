#pragma once
// What one meter record shows: the bar positions, the lamps and the loudness.
// A record is 30 bytes from a non-MPX device with firmware 3.2 or later (it
// carries the loudness limiter and the short-term loudness), else 26 bytes.

#include <cstdint>

struct TMeterRecord;

struct TMeterPositions {
  int Input = 0;  // byte 0: 0 analog, 1 digital, 2 network or SDI
  // Level bars, 0..100.
  int NetL = 0, NetR = 0, DigL = 0, DigR = 0, AnaL = 0, AnaR = 0, OutL = 0, OutR = 0;
  int Agc[2] = {};           // AGC gain, 0..100 (full bar at unity gain)
  int Bands[6] = {};         // band limiter gain reduction, 0..100 (empty bar at unity gain)
  int Flags = 0;             // status byte
  bool Clip = false;         // flags bit 0: analog input clipping
  bool Gate = false;         // flags bit 1: gate active
  bool HasLoudness = false;  // 30-byte record
  int LoudnessLimiter = 0;   // limiter gain reduction, 0..100
  double LoudnessLkfs = 0;   // short-term loudness, unrounded
  int Loudness = 0;          // loudness bar, -30 LKFS at 0 .. -14 at 100 (not clamped)
};

TMeterPositions MeterPositions(const TMeterRecord& r);
// The loudness bar position for L LKFS: trunc((L + 14) / 16 * 100 + 100).
int LoudnessPosition(double lkfs);
// A level value as a bar position (values outside 0..2048 are clamped).
int LevelPosition(int value);
// A band limiter gain byte as a bar of gain reduction: 100 - gain * 100 div 113.
int ReductionPosition(int gainByte);
// An AGC gain byte as a bar of gain: gain * 100 div 113.
int GainPosition(int gainByte);
