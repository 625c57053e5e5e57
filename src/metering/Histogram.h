#pragma once
// Distribution of the short-term loudness: one count per class of 0.1 LKFS
// (values in tenths), with the share of each class in percent. Counts are
// halved before one passes 2^28, so they never overflow however long the
// program runs.

#include <cstdint>
#include <vector>

class clHistogram {
 public:
  // Two classes (0 and 1) until the owner sets the range.
  clHistogram();

  // value: in tenths; rounded half to even; outside ClassMin..ClassMax ignored.
  void AddValue(double value);
  void ResetValues();

  int ClassMax() const { return fclassmax; }
  // Stored only when above ClassMin; the class arrays keep their values by index.
  void SetClassMax(int v);
  int ClassMin() const { return fclassmin; }
  // Stored only when below ClassMax.
  void SetClassMin(int v);
  int XDimension() const { return fXdimension; }
  double YMaxPeakPercent() const { return FmaxPeakPercent; }
  int MaxPeakPercentIdx() const { return FMaxPeakPercentIdx; }
  uint64_t SamplesCounter() const { return fcounter; }
  uint32_t Count(int index) const { return fclassarray.at(index); }
  double Percent(int index) const { return fPercents.at(index); }

  static constexpr uint32_t kHalveAt = 1u << 28;

 private:
  friend struct THistogramAccess;  // tests preload counts
  void HalveClasses();
  void ResizeClasses();
  void UpdatePercents();

  std::vector<uint32_t> fclassarray;
  std::vector<double> fPercents;
  uint64_t fcounter = 0;
  int fclassmax = 0;
  int fclassmin = 0;
  int fXdimension = 1;
  double FmaxPeakPercent = 0;
  int FMaxPeakPercentIdx = 0;
};
