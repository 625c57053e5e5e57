#include "Histogram.h"

#include <cmath>

clHistogram::clHistogram() {
  ResizeClasses();
  SetClassMax(1);
  SetClassMin(0);
  FmaxPeakPercent = 0;
}

void clHistogram::SetClassMax(int v) {
  if (v <= fclassmin) return;
  fclassmax = v;
  ResizeClasses();
}

void clHistogram::SetClassMin(int v) {
  if (v >= fclassmax) return;
  fclassmin = v;
  ResizeClasses();
}

void clHistogram::ResizeClasses() {
  fXdimension = fclassmax - fclassmin + 1;
  fclassarray.resize(fXdimension, 0);
  fPercents.resize(fXdimension, 0.0);
}

void clHistogram::HalveClasses() {
  for (uint32_t& c : fclassarray) c >>= 1;
}

void clHistogram::AddValue(double value) {
  // Ties go to the even class (the default rounding mode); NaN never enters.
  const double c = std::nearbyint(value);
  if (!(c >= fclassmin && c <= fclassmax)) return;
  const int k = static_cast<int>(c) - fclassmin;
  if (fclassarray[k] >= kHalveAt) HalveClasses();
  ++fclassarray[k];
  ++fcounter;
  UpdatePercents();
}

void clHistogram::UpdatePercents() {
  double total = 0;
  for (uint32_t c : fclassarray) total += c;
  if (total <= 0) return;
  double peak = 0;
  int peakIdx = 0;
  for (int j = 0; j < fXdimension; ++j) {
    fPercents[j] = fclassarray[j] / total * 100.0;
    if (fPercents[j] > peak) {
      peak = fPercents[j];
      peakIdx = j;
    }
  }
  FmaxPeakPercent = peak;
  FMaxPeakPercentIdx = peakIdx;
}

void clHistogram::ResetValues() {
  std::fill(fclassarray.begin(), fclassarray.end(), 0u);
  std::fill(fPercents.begin(), fPercents.end(), 0.0);
  FmaxPeakPercent = 0;
  FMaxPeakPercentIdx = 0;
  fcounter = 0;
}
