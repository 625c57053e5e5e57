#include "TMeterDisplay.h"

#include <QLayout>
#include <QVBoxLayout>

#include "MeterPositions.h"
#include "MeterRecord.h"
#include "TLoudnessPanel.h"
#include "TMeterPanel.h"

namespace {
// Puts w into container: into its layout when it has one, else in a new one.
void Place(QWidget* container, QWidget* w, Qt::Alignment align) {
  if (!container) return;
  QLayout* l = container->layout();
  if (!l) {
    l = new QVBoxLayout(container);
    l->setContentsMargins(0, 0, 0, 0);
  }
  l->addWidget(w);
  l->setAlignment(w, align);
}
}  // namespace

TMeterDisplay::TMeterDisplay(QWidget* meterContainer, QWidget* loudnessContainer, QObject* parent)
    : QObject(parent) {
  FHistogram.SetClassMin(kClassMin);
  FHistogram.SetClassMax(kClassMax);
  FMeters = new TMeterPanel(meterContainer);
  Place(meterContainer, FMeters, Qt::AlignTop | Qt::AlignHCenter);
  FLoudness = new TLoudnessPanel(FHistogram, loudnessContainer);
  Place(loudnessContainer, FLoudness, {});
  FLoudness->ApplyHistogramRange();
}

TMeterDisplay::~TMeterDisplay() {
  // The loudness panel draws from our histogram: it goes with us. The meter
  // panel stays with its container, if it has one.
  delete FLoudness;
  if (FMeters && !FMeters->parent()) delete FMeters;
}

void TMeterDisplay::MeterReply(const QByteArray& record) {
  const TMeterPositions m = MeterPositions(DecodeMeterRecord(record));
  if (FLoudness) FLoudness->ShowMeters(m);
  if (FMeters) FMeters->ShowMeters(m);
}
