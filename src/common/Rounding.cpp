#include "Rounding.h"

#include <cmath>

int RoundHalfEven(double x) {
  // Snap away binary representation noise first, so a typed 1.15 (stored as
  // 1.149999...) times 10 is seen as the tie 11.5 it stands for.
  const double snapped = std::nearbyint(x * 1e6) / 1e6;
  return static_cast<int>(std::nearbyint(snapped));  // default mode: ties to even
}
