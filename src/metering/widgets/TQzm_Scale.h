#pragma once
// Tick-and-number scale drawn beside level bars: a tick every StepValue from
// Max at the top down to Min (vertical), or from Min at the left to Max
// (horizontal), YOffset pixels in from each end so the ticks line up with
// the bars' ends. Outside a layout it keeps its distance to all four sides
// of its parent when the parent is resized.

#include <QWidget>

#include "MeterColor.h"

class TQzm_Scale : public QWidget {
  Q_OBJECT
 public:
  explicit TQzm_Scale(QWidget* parent = nullptr);

  TColor TickColor() const { return FTickcolor; }
  void SetTickColor(TColor c);
  TColor ValueColor() const { return FValueColor; }
  void SetValueColor(TColor c);
  // Always black; setting it does nothing.
  TColor BackGround() const { return FBackGround; }
  void SetBackGround(TColor) {}
  int YOffset() const { return FYoffset; }
  void SetYOffset(int v);
  float Min() const { return Fmin; }
  void SetMin(float v);  // only when below Max
  float Max() const { return Fmax; }
  void SetMax(float v);  // only when above Min
  float StepValue() const { return Fstep; }
  void SetStepValue(float v);
  // Stored only; the drawing does not use it.
  bool Inverted() const { return Finverted; }
  void SetInverted(bool on);
  int TickSize() const { return FtickSize; }
  void SetTickSize(int v);  // negative sizes are refused
  int ValueSpace() const { return FValueSpace; }
  void SetValueSpace(int v);  // only values above 0
  bool Horizontal() const { return FHorizontal; }
  void SetHorizontal(bool on);

  // The scale as it is drawn now, saved as a BMP file; false when it could
  // not be written (an existing file is then left as it was).
  bool SaveToFile(const QString& fileName);

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void DrawScale(QPainter& p);

  TColor FTickcolor = 0xFFFFFF;
  TColor FValueColor = 0xFFFFFF;
  TColor FBackGround = 0;
  int FYoffset = 0;
  float Fmin = 0;
  float Fmax = 100;
  float Fstep = 0;
  bool Finverted = false;
  int FtickSize = 5;
  int FValueSpace = 0;
  bool FHorizontal = false;
};
