#include "TLoudnessPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "Histogram.h"
#include "MeterPositions.h"
#include "Qzm_ProgressBarBox.h"
#include "THistogramView.h"
#include "TMeterCanvas.h"
#include "TMeterTicker.h"
#include "TQzm_Scale.h"
#include "TRuntime.h"

namespace {
constexpr int kBarW = 11, kScaleW = 24;
// The count line changes at most once in this many ms: early on nearly every
// reading (five a second) changes it, faster than it can be read, and each
// change repaints the page behind the label and, with assistive technology
// on, is announced as a new name over the accessibility bus.
constexpr int kCountsIntervalMs = 1000;

QFont SmallFont(const QFont& base, bool bold) {
  QFont f = base;
  f.setPixelSize(9);
  f.setBold(bold);
  return f;
}

Qzm_ProgressBarBox* NewBar(QWidget* parent, const char* name, TColor color, bool inverted) {
  auto* b = new Qzm_ProgressBarBox(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedWidth(kBarW);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  b->SetBackGround(0x353535);
  b->SetHiddenColor(0);
  b->SetYOffset(8);
  b->SetColor(color);
  b->SetInverted(inverted);
  return b;
}

TQzm_Scale* NewScale(QWidget* parent, const char* name, float min, float max, float step) {
  auto* s = new TQzm_Scale(parent);
  s->setObjectName(QLatin1String(name));
  s->setFont(SmallFont(parent->font(), false));
  s->setFixedWidth(kScaleW);
  s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  s->SetYOffset(8);
  s->SetMin(min);
  s->SetMax(max);
  s->SetStepValue(step);
  s->SetTickSize(5);
  s->SetValueSpace(3);
  return s;
}
}  // namespace

TLoudnessPanel::TLoudnessPanel(clHistogram& h, QWidget* parent)
    : QWidget(parent), FHistogram(h), FTicker(TMeterTicker::Shared()) {
  setObjectName(QStringLiteral("LoudnessPanel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);

  // The bar group: limiter gain reduction and short-term loudness.
  auto* group = new TMeterCanvas(this);
  group->setObjectName(QStringLiteral("pnLoudnessBars"));
  group->setFixedWidth(81);
  group->setAutoFillBackground(true);
  QPalette pal = group->palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  group->setPalette(pal);
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(1, 2, 1, 2);
  grid->setHorizontalSpacing(1);
  grid->setVerticalSpacing(2);
  auto caption = [&](const QString& text, int col) {
    auto* l = new QLabel(text, group);
    l->setFont(SmallFont(font(), true));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    grid->addWidget(l, 0, col, 1, 2);
  };
  caption(QStringLiteral("LIMITER"), 0);
  caption(QStringLiteral("OUT dB LKFS"), 2);
  FLimiter = NewBar(group, "pbLoudnessLimiterLevel", 0x202CFF, false);
  FLoudness = NewBar(group, "pbInistantLoudness", 0xF2BC00, true);
  FLoudness->SetPeak(true);
  FLoudness->SetPeakHold(5000);
  FLimiter->setAccessibleName(QStringLiteral("Loudness limiter gain reduction"));
  FLoudness->setAccessibleName(QStringLiteral("Short-term loudness"));
  group->Adopt(FLimiter);
  group->Adopt(FLoudness);
  grid->addWidget(FLimiter, 1, 0);
  // Whole 5 dB steps: "-12.5" would not fit beside the bar.
  grid->addWidget(NewScale(group, "Qzm_Scale5", -25, 0.0001f, 5), 1, 1);
  grid->addWidget(FLoudness, 1, 2);
  grid->addWidget(NewScale(group, "Qzm_Scale4", -30, -14, 1), 1, 3);
  grid->setRowStretch(1, 1);
  row->addWidget(group);

  // The histogram above its scale, and "Reset" under them.
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  FView = new THistogramView(FHistogram, this);
  FView->setMinimumSize(160, 100);
  FView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  col->addWidget(FView, 1);
  FScale = new TQzm_Scale(this);
  FScale->setObjectName(QStringLiteral("scLoudness"));
  FScale->setFont(SmallFont(font(), false));
  FScale->setFixedHeight(20);
  FScale->SetHorizontal(true);
  FScale->SetYOffset(1);
  FScale->SetTickSize(5);
  FScale->SetStepValue(2);
  col->addWidget(FScale);
  auto* reset = new QPushButton(QStringLiteral("Reset"), this);
  reset->setObjectName(QStringLiteral("btResetHisto"));
  reset->setToolTip(QStringLiteral("Start the loudness histogram again"));
  connect(reset, &QPushButton::clicked, this, [this] { btResetHistoClick(); });
  auto* buttons = new QHBoxLayout;
  // The vertical scale: how many readings the top line stands for (the grid
  // lines are tenths of it).
  FCounts = new QLabel(this);
  FCounts->setObjectName(QStringLiteral("lbHistoCounts"));
  // Sized once for the longest text: a new text then repaints the label
  // alone instead of laying out the page again five times a second.
  FCounts->setFixedSize(
      FCounts->fontMetrics().horizontalAdvance(QStringLiteral("top line: 100 % of the readings ")),
      FCounts->sizeHint().height());
  // The text on its own line: beside "Reset" it would make the page wider
  // than the window at its smallest.
  col->addSpacing(4);
  col->addWidget(FCounts);
  buttons->addStretch(1);
  buttons->addWidget(reset);
  col->addLayout(buttons);
  row->addLayout(col, 1);
  FCountsTimer = FTicker->Runtime().CreateTimer();
  FCountsTimer->OnTimer = [this] {
    FCountsTimer->SetEnabled(false);
    PutCounts();
  };
  ApplyHistogramRange();
}

void TLoudnessPanel::ApplyHistogramRange() {
  // Min first: the scale refuses a Max that is not above its Min.
  FScale->SetMin(FHistogram.ClassMin() / 10.0f);
  FScale->SetMax(FHistogram.ClassMax() / 10.0f);
}

void TLoudnessPanel::ShowMeters(const TMeterPositions& m) {
  if (!m.HasLoudness) return;
  FLimiter->SetPosition(m.LoudnessLimiter);
  FLoudness->SetPosition(m.Loudness);
  FHistogram.AddValue(m.LoudnessLkfs * 10.0);
  FView->Redraw();
  ShowCounts();
}

QString TLoudnessPanel::CountsText(const clHistogram& h) {
  if (h.SamplesCounter() == 0) return QString();
  // Whole percent (tenths below 10 %): the text, and the layout with it,
  // changes seldom while readings arrive five times a second.
  const double p = h.YMaxPeakPercent();
  return QStringLiteral("top line: %1 % of the readings")
      .arg(p < 10 ? QString::number(p, 'f', 1) : QString::number(std::lround(p)));
}

TLoudnessPanel::~TLoudnessPanel() {
  FTicker->Forget(this);
}

void TLoudnessPanel::ShowCounts(bool now) {
  const QString t = CountsText(FHistogram);
  if (t == FCountsText) return;
  FCountsText = t;
  // A hidden label gets its text when it is shown.
  if (!FCounts->isVisible()) return;
  const int64_t since = FTicker->Runtime().TickCount() - FCountsPutAt;
  if (now || !FCountsPut || since >= kCountsIntervalMs) {
    FCountsTimer->SetEnabled(false);
    PutCounts();
  } else if (!FCountsTimer->Enabled()) {
    // The latest text then, whatever arrives meanwhile.
    FCountsTimer->SetInterval(int(kCountsIntervalMs - since));
    FCountsTimer->SetEnabled(true);
  }
}

void TLoudnessPanel::PutCounts() {
  if (!FCounts->isVisible() || FCounts->text() == FCountsText) return;
  FCountsPutAt = FTicker->Runtime().TickCount();
  FCountsPut = true;
  // With the bars' next frame: the label, and the page behind it, are
  // repainted with them instead of on their own.
  FTicker->AtNextFrame(this, [this] {
    if (FCounts->text() != FCountsText) FCounts->setText(FCountsText);
  });
}

void TLoudnessPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (FCounts->text() != FCountsText) FCounts->setText(FCountsText);
}

void TLoudnessPanel::btResetHistoClick() {
  FHistogram.ResetValues();
  ShowCounts(true);
  Q_EMIT histogramReset();
}
