#include "MeterTables.h"

#include <algorithm>
#include <cmath>

const std::array<int, 2049>& LevelTable() {
  static const std::array<int, 2049> table = [] {
    std::array<int, 2049> t{};
    for (int i = 0; i <= 2048; ++i)
      t[i] =
          std::max(0, static_cast<int>(std::floor(100.0 + 40.0 * std::log10((i + 0.5) / 2048.0))));
    return t;
  }();
  return table;
}

const std::array<int, 129>& GainTable() {
  static constexpr std::array<int, 129> table = {
      0,   0,   0,   0,   0,   0,   0,   1,   6,   10,  14,  18,  21,  24,  27,  30,  32,  34,  37,
      39,  41,  42,  44,  46,  48,  49,  51,  52,  54,  55,  56,  57,  59,  60,  61,  62,  63,  64,
      65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  74,  75,  76,  77,  78,  78,  79,  80,  80,
      81,  82,  82,  83,  84,  84,  85,  86,  86,  87,  87,  88,  89,  89,  90,  90,  91,  91,  92,
      92,  93,  93,  94,  94,  95,  95,  96,  96,  97,  97,  98,  98,  98,  99,  99,  100, 100, 101,
      101, 101, 102, 102, 103, 103, 103, 104, 104, 105, 105, 105, 106, 106, 106, 107, 107, 107, 108,
      108, 108, 109, 109, 109, 110, 110, 110, 111, 111, 111, 112, 112, 113, 113};
  return table;
}
