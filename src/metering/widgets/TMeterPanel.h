#pragma once
// The live meters of the processor page: input, AGC, band limiter and output
// bars with their scales on a black panel, the captions above and the lamps
// for the input on air, the gate and analog clipping.

#include <QWidget>
#include <vector>

class QLabel;
class Qzm_ProgressBarBox;
class TQzm_Scale;
struct TMeterPositions;

class TMeterPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarsWidth = 274, kBarsHeight = 310;

  explicit TMeterPanel(QWidget* parent = nullptr);

  // Moves the bars and sets the lamps from one meter record.
  void ShowMeters(const TMeterPositions& m);

  Qzm_ProgressBarBox* Bar(const char* name) const;
  TQzm_Scale* Scale(const char* name) const;
  QLabel* Lamp(const char* name) const;
  // The network input lamp, whose caption follows the model ("NET"/"SDI").
  QLabel* NetInputLamp() const { return FlbNetInput; }
  QWidget* BarsPanel() const { return FBars; }

 private:
  QWidget* FBars;
  std::vector<Qzm_ProgressBarBox*> FBarList;  // left to right
  QLabel* FlbClip;
  QLabel* FlbNetInput;
  QLabel* FlbAnaInput;
  QLabel* FlbDigInput;
  QLabel* FlbGated;
};
