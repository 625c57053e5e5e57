#include "TMeterPanel.h"

#include <QLabel>
#include <string_view>

#include "MeterPositions.h"
#include "Qzm_ProgressBarBox.h"
#include "SetLamp.h"
#include "TMeterCanvas.h"
#include "TQzm_Scale.h"

namespace {
constexpr int kBarW = 11, kScaleW = 24, kTop = 34;
constexpr TColor kLevelColor = 0xF2BC00, kAgcColor = 0x61F200, kBandColor = 0x00F2F2;

struct TBarSpec {
  const char* name;
  TColor color;
  bool inverted, peak;
  const char* what;  // the accessible name
};
struct TScaleSpec {
  const char* name;
  float min, max, step;
  int tickSize;
};

// Left to right; a scale follows each group of bars.
const TBarSpec kInputs[] = {{"pbNetL", kLevelColor, true, true, "Network input level, left"},
                            {"pbNetR", kLevelColor, true, true, "Network input level, right"},
                            {"pbAnaL", kLevelColor, true, true, "Analog input level, left"},
                            {"pbAnaR", kLevelColor, true, true, "Analog input level, right"},
                            {"pbDigL", kLevelColor, true, true, "Digital input level, left"},
                            {"pbDigR", kLevelColor, true, true, "Digital input level, right"}};
const TBarSpec kAgc[] = {{"pbAgcL", kAgcColor, true, false, "AGC gain, first"},
                         {"pbAgcH", kAgcColor, true, false, "AGC gain, second"}};
const TBarSpec kBands[] = {{"pbB1", kBandColor, false, true, "Band limiter 1 gain reduction"},
                           {"pbB2", kBandColor, false, true, "Band limiter 2 gain reduction"},
                           {"pbB3", kBandColor, false, true, "Band limiter 3 gain reduction"},
                           {"pbB4", kBandColor, false, true, "Band limiter 4 gain reduction"},
                           {"pbB5", kBandColor, false, true, "Band limiter 5 gain reduction"},
                           {"pbB6", kBandColor, false, true, "Band limiter 6 gain reduction"}};
const TBarSpec kOutputs[] = {{"pb_op_l", kLevelColor, true, true, "Output level, left"},
                             {"pb_op_r", kLevelColor, true, true, "Output level, right"}};

QLabel* Caption(QWidget* parent, const char* name, const QString& text, QRect r,
                int pixelSize = 10) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QLatin1String(name));
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setBold(true);
  l->setFont(f);
  return l;
}
}  // namespace

TMeterPanel::TMeterPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MeterPanel"));
  auto* canvas = new TMeterCanvas(this);
  FBars = canvas;
  FBars->setObjectName(QStringLiteral("pnMeterBars"));
  FBars->setGeometry(0, kTop, kBarsWidth, kBarsHeight);
  FBars->setAutoFillBackground(true);
  QPalette pal = FBars->palette();
  pal.setColor(QPalette::Window, Qt::black);
  FBars->setPalette(pal);

  QFont scaleFont = font();
  scaleFont.setPixelSize(9);
  int x = 1;
  auto addBars = [&](const TBarSpec* specs, int n) {
    const int x0 = x;
    for (int i = 0; i < n; ++i, x += kBarW) {
      auto* b = new Qzm_ProgressBarBox(FBars);
      b->setObjectName(QLatin1String(specs[i].name));
      b->setAccessibleName(QLatin1String(specs[i].what));
      b->setGeometry(x, 0, kBarW, kBarsHeight);
      b->SetBackGround(0x353535);
      b->SetHiddenColor(0);
      b->SetBorderWidth(1);
      b->SetYOffset(10);
      b->SetColor(specs[i].color);
      b->SetInverted(specs[i].inverted);
      b->SetPeak(specs[i].peak);
      if (specs[i].peak) b->SetPeakHold(500);
      b->SetPosition(100);
      canvas->Adopt(b);
      FBarList.push_back(b);
    }
    return x0;
  };
  auto addScale = [&](const TScaleSpec& s) {
    auto* sc = new TQzm_Scale(FBars);
    sc->setObjectName(QLatin1String(s.name));
    sc->setGeometry(x, 0, kScaleW, kBarsHeight);
    sc->setFont(scaleFont);
    sc->SetYOffset(10);
    sc->SetMin(s.min);
    sc->SetMax(s.max);
    sc->SetStepValue(s.step);
    sc->SetTickSize(s.tickSize);
    sc->SetValueSpace(3);
    x += kScaleW;
    return sc;
  };
  struct TGroup {
    const TBarSpec* bars;
    int n;
    TScaleSpec scale;
    QString caption;
  };
  const TGroup groups[] = {
      {kInputs, 6, {"Qzm_Scale3", -38, 12, 6, 4}, QStringLiteral("INPUTS")},
      {kAgc, 2, {"Qzm_Scale2", 0.01f, 25, 5, 5}, QStringLiteral("AGC")},
      {kBands, 6, {"LimScale", -25, 0.0001f, 5, 5}, QStringLiteral("LIMITERS")},
      {kOutputs, 2, {"Qzm_Scale1", -38, 12, 6, 4}, QStringLiteral("OUTPUT")},
  };
  for (const TGroup& g : groups) {
    const int x0 = addBars(g.bars, g.n);
    TQzm_Scale* sc = addScale(g.scale);
    if (g.scale.name == std::string_view("Qzm_Scale3")) {
      sc->SetTickColor(0x383838);
      sc->SetValueColor(0xC0C0C0);  // silver
    }
    Caption(this, nullptr, g.caption, QRect(x0, 18, x - x0, 14));
  }

  // Lamps: analog clipping above, the input on air and the gate below.
  Caption(this, "lbClip", QStringLiteral("ANALOG CLIP"), QRect(136, 0, 138, 14));
  const int y = kTop + kBarsHeight + 4;
  // Each input lamp under its pair of bars.
  // A pixel apart and a size smaller, so the three read as three words.
  Caption(this, "lbNetInput", QStringLiteral("NET"), QRect(1, y, 21, 14), 8);
  Caption(this, "lbAnaInput", QStringLiteral("ANA"), QRect(23, y, 21, 14), 8);
  Caption(this, "lbDigInput", QStringLiteral("DIG"), QRect(45, y, 21, 14), 8);
  Caption(this, "lbGated", QStringLiteral("GATE"), QRect(91, y, 46, 14));
  FlbClip = Lamp("lbClip");
  FlbNetInput = Lamp("lbNetInput");
  FlbAnaInput = Lamp("lbAnaInput");
  FlbDigInput = Lamp("lbDigInput");
  FlbGated = Lamp("lbGated");
  SetLamp(FlbClip, lkClip, false);
  for (QLabel* l : {FlbNetInput, FlbAnaInput, FlbDigInput, FlbGated}) SetLamp(l, lkGreen, false);
  setFixedSize(kBarsWidth, y + 16);
}

Qzm_ProgressBarBox* TMeterPanel::Bar(const char* name) const {
  return findChild<Qzm_ProgressBarBox*>(QLatin1String(name));
}
TQzm_Scale* TMeterPanel::Scale(const char* name) const {
  return findChild<TQzm_Scale*>(QLatin1String(name));
}
QLabel* TMeterPanel::Lamp(const char* name) const {
  return findChild<QLabel*>(QLatin1String(name));
}

void TMeterPanel::ShowMeters(const TMeterPositions& m) {
  // Bars in the order they were made: inputs (net, ana, dig), AGC, bands, outputs.
  const int pos[16] = {m.NetL,     m.NetR,     m.AnaL,     m.AnaR,     m.DigL,     m.DigR,
                       m.Agc[0],   m.Agc[1],   m.Bands[0], m.Bands[1], m.Bands[2], m.Bands[3],
                       m.Bands[4], m.Bands[5], m.OutL,     m.OutR};
  for (int i = 0; i < 16; ++i) FBarList[i]->SetPosition(pos[i]);
  SetLamp(FlbAnaInput, lkGreen, m.Input == 0);
  SetLamp(FlbDigInput, lkGreen, m.Input == 1);
  SetLamp(FlbNetInput, lkGreen, m.Input == 2);
  SetLamp(FlbGated, lkGreen, m.Gate);
  SetLamp(FlbClip, lkClip, m.Clip);
}
