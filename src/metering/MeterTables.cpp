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
