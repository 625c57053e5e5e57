#pragma once
// A level value (0..2048) as a bar position in half-dB steps; the gain
// table is GainUnits() of MeterRecord.h.

#include <array>

// Entry i = max(0, floor(100 + 40 * log10((i + 0.5) / 2048))).
const std::array<int, 2049>& LevelTable();
