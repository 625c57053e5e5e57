#pragma once
// The meters of the loudness limiter: its gain reduction, the short-term
// loudness with a held peak, and the histogram of the loudness since start
// (or the last "Reset") above its LKFS scale.

#include <QWidget>
#include <cstdint>
#include <memory>

class QPushButton;
class Qzm_ProgressBarBox;
class TQzm_Scale;
class THistogramView;
class TMeterTicker;
class TRuntimeTimer;
class clHistogram;
class QLabel;
struct TMeterPositions;

class TLoudnessPanel : public QWidget {
  Q_OBJECT
 public:
  // h: the histogram this panel shows and counts into; it outlives the panel.
  explicit TLoudnessPanel(clHistogram& h, QWidget* parent = nullptr);
  ~TLoudnessPanel() override;

  // The histogram's class range (tenths of LKFS) onto the LKFS scale.
  void ApplyHistogramRange();
  // A 30-byte record: bars, then the loudness counted and the picture redrawn.
  // Records without loudness change nothing.
  void ShowMeters(const TMeterPositions& m);
  // "Reset": the histogram starts again; the picture follows at the next record.
  void btResetHistoClick();
  // "top line: P % of the readings": the share the top grid line stands
  // for (the grid lines are tenths of it).
  static QString CountsText(const clHistogram& h);

  Qzm_ProgressBarBox* pbLoudnessLimiterLevel() const { return FLimiter; }
  Qzm_ProgressBarBox* pbInistantLoudness() const { return FLoudness; }
  THistogramView* imHistogram() const { return FView; }
  TQzm_Scale* scLoudness() const { return FScale; }

 protected:
  void showEvent(QShowEvent* e) override;

 Q_SIGNALS:
  // "Reset" emptied the histogram.
  void histogramReset();

 private:
  // now: at once (a "Reset"), not after the rest of the count line's second.
  void ShowCounts(bool now = false);
  void PutCounts();
  QLabel* FCounts = nullptr;
  QString FCountsText;  // shown, or to be shown
  int64_t FCountsPutAt = 0;
  bool FCountsPut = false;                      // FCountsPutAt holds a time
  std::unique_ptr<TRuntimeTimer> FCountsTimer;  // the text held back, once
  std::shared_ptr<TMeterTicker> FTicker;
  clHistogram& FHistogram;
  Qzm_ProgressBarBox* FLimiter;
  Qzm_ProgressBarBox* FLoudness;
  THistogramView* FView;
  TQzm_Scale* FScale;
};
