#pragma once
// Level bar: fills a share of its length in proportion to Position, with an
// optional peak marker that is held and then falls one pixel per tick, and an
// optional automatic decay (the position only rises through Position and
// falls by itself). Painting is the only place the filled length shown is
// taken (a new position only works out which strip to repaint), so the peak
// follows what was actually shown.
//
// A bar may be painted by its parent instead (SetPaintedByParent): a panel
// of many bars then repaints them in one paint event of its own, without a
// widget's painting and flushing for each bar at every frame.

#include <QWidget>
#include <memory>

#include "MeterColor.h"

class TMeterTicker;

class Qzm_ProgressBarBox : public QWidget {
  Q_OBJECT
 public:
  explicit Qzm_ProgressBarBox(QWidget* parent = nullptr);
  ~Qzm_ProgressBarBox() override;

  // Setters repaint only when the value changes (Inverted always).
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  TColor BackGround() const { return FbackGround; }
  void SetBackGround(TColor c);
  TColor HiddenColor() const { return FHiddenColor; }
  void SetHiddenColor(TColor c);
  bool Hidden() const { return FHidden; }
  void SetHidden(bool on);
  // Min and Max do not re-clamp the current position.
  int Min() const { return FMin; }
  void SetMin(int v);
  int Max() const { return FMax; }
  void SetMax(int v);
  int Position() const;
  void SetPosition(int v);
  bool Inverted() const { return FInverted; }
  void SetInverted(bool on);
  bool Peak() const { return FShowPeak; }
  void SetPeak(bool on);
  int PeakHold() const { return FPeakHold; }  // ms
  void SetPeakHold(int ms);
  bool AutoDecay() const { return FAutoDecay; }
  void SetAutoDecay(bool on) { FAutoDecay = on; }
  int AutoDecayHoldTime() const { return FAutoDecHoldTime; }  // ms
  void SetAutoDecayHoldTime(int ms);
  int AutoDecaySpeed() const { return FAutoDecaySpeed; }  // ms per step
  void SetAutoDecaySpeed(int ms);
  int YOffset() const { return FYoffset; }
  void SetYOffset(int v);
  int BorderWidth() const { return Fborder; }
  void SetBorderWidth(int v);

  // Ticks (of TimerIntervalmS) start or stop reaching TimerTick.
  void SetTimerRunning(bool on);
  bool TimerRunning() const;
  // One tick: auto decay, then the peak hold and fall.
  void TimerTick();
  // Ticks from now to the first one that changes what is shown (shown set)
  // or stops the ticks (shown cleared), the state left as it is.
  int TicksToChange(bool& shown) const;
  int TimerIntervalmS() const { return FTimerIntervalmS; }

  // The fill as of the last paint; the peak as of now.
  int CurrDelta() const { return FCurrDelta; }
  int OldDelta() const;
  int HoldTmr() const;
  int HoldTime() const { return FHoldTime; }  // ticks

  // The bar keeps its place (in its parent's layout too) but is hidden, and
  // its parent paints it with PaintOn; what changes is repainted on the
  // parent. The parent must be a TMeterCanvas or call PaintOn for it.
  void SetPaintedByParent(bool on);
  bool PaintedByParent() const { return FByParent; }
  // Paints the part `exposed` (in the bar's coordinates) of the bar, the
  // bar's top left at `at` of p.
  void PaintOn(QPainter& p, const QRect& exposed, QPoint at = QPoint());

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // Invalidate (at the next frame) the strip the peak marker covers at delta d.
  void UpdatePeakStrip(int d);
  // The filled length position stands for.
  int DeltaOf(int position) const;
  // The strip across the bar from delta d1 to d2, marker width included.
  QRect Span(int d1, int d2) const;
  // Repaints what a new position changes: the fill between the old and the
  // new level, and a marker that the rise lifts.
  void ShowNewPosition();
  void Along(int& L, int& T, bool& horizontal) const;
  // The widget that shows the bar (itself or its parent), and r of the bar
  // in that widget's coordinates.
  QWidget* Shown();
  QRect OnShown(const QRect& r) const;
  void Redraw();

  std::shared_ptr<TMeterTicker> FTicker;
  TColor FHiddenColor = 0;
  bool FHidden = false;
  bool FAutoDecay = false;
  int FAutoDecaySpeed = 0;
  int FAutoDecaySpeedTmr = 0;
  int FAutoDecaySpeedReload = 0;
  int FAutoDecHoldReload = 0;
  int FAutoDecHoldTmr = 0;
  int FAutoDecHoldTime = 0;
  int FHoldTmr = 0;
  int FHoldTime = 0;
  int FPeakHold = 0;
  int FTimerIntervalmS = 20;
  int FOldDelta = 0;
  int FCurrDelta = 0;
  bool FShowPeak = false;
  int FMax = 100;
  int FMin = 0;
  int FPosition = 50;
  TColor FColor = 0xF2BC00;
  int FYoffset = 0;
  TColor FbackGround = 0;
  bool FInverted = false;
  int Fborder = 1;
  bool FByParent = false;
};
