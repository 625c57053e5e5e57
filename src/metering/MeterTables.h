#pragma once
// The constant conversions of the meter record: a level value (0..2048) to a
// bar position in half-dB steps, and a gain byte (128 = unity) to units of
// 0.22 dB.

#include <array>

// Entry i = max(0, floor(100 + 40 * log10((i + 0.5) / 2048))).
const std::array<int, 2049>& LevelTable();
// 0..113; 128 (unity gain) gives 113.
const std::array<int, 129>& GainTable();
