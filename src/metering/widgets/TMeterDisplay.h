#pragma once
// The window's meters in one place: the meter panel, the loudness panel and
// the loudness histogram they share, fed with each meter record the device
// sends. The histogram counts from start (or "Reset") for the whole run,
// whether or not the loudness tab is shown.

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include "Histogram.h"
#include "TLoudnessPanel.h"
#include "TMeterPanel.h"

class TMeterDisplay : public QObject {
  Q_OBJECT
 public:
  // Loudness classes in tenths of LKFS: -30.0 to -14.0.
  static constexpr int kClassMin = -300, kClassMax = -140;

  // Builds the panels into the given containers (each may be null: that
  // panel is made without a parent).
  TMeterDisplay(QWidget* meterContainer, QWidget* loudnessContainer, QObject* parent = nullptr);
  ~TMeterDisplay() override;

  // One meter record (26 or 30 bytes): bars, lamps, and with 30 bytes the
  // loudness bars and the histogram.
  void MeterReply(const QByteArray& record);

  clHistogram& Histogram() { return FHistogram; }
  TMeterPanel* MeterPanel() const { return FMeters; }
  TLoudnessPanel* LoudnessPanel() const { return FLoudness; }

 private:
  clHistogram FHistogram;
  QPointer<TMeterPanel> FMeters;
  QPointer<TLoudnessPanel> FLoudness;
};
