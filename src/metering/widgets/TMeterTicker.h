#pragma once
// One 20 ms tick for every level bar whose peak is held or falling, or that
// decays: on the runtime's timers (so tests run it in virtual time) and on
// the UI thread. The timer runs only while at least one bar needs it.
//
// The state of a bar moves one step per tick, but the timer wakes only when
// something is to be shown or a bar stops: what the ticks change on screen
// is shown every kFrameTicks ticks, so the ticks between two frames, and
// those that only count a hold down, are run together at the next wake-up.
// A window full of falling peak markers is painted 10 times a second (a
// marker steps 5 pixels, at the 50 pixels a second it falls): each frame
// costs the window a wake-up, a paint and a flush to the display server,
// which at 25 or 50 a second would cost more of a core than everything else
// the meters do, for readings that come only five times a second.
// Whoever looks at a bar's state in between (its paint, its getters) first
// has the ticks that are due run, so the state is always that of now.

#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class Qzm_ProgressBarBox;
class TRuntime;
class TRuntimeTimer;

class TMeterTicker {
 public:
  static constexpr int kIntervalMs = 20;
  static constexpr int kFrameTicks = 5;

  // The ticker of the current runtime, shared by the bars that hold it.
  static std::shared_ptr<TMeterTicker> Shared();

  explicit TMeterTicker(TRuntime& rt);
  ~TMeterTicker();
  TMeterTicker(const TMeterTicker&) = delete;
  TMeterTicker& operator=(const TMeterTicker&) = delete;

  // A bar starts or stops receiving ticks, or its hold or fall changed: the
  // next wake-up follows. The first bar (re)starts the timer.
  void SetRunning(Qzm_ProgressBarBox* bar, bool on);
  bool Running(const Qzm_ProgressBarBox* bar) const;
  // rect of a meter widget (or of the widget that paints meters) changed:
  // repainted at the next frame. Strips that make a rectangle together (a
  // falling marker's steps, the markers of neighbouring bars at one height)
  // are repainted as one.
  void Invalidate(QWidget* w, const QRect& rect);
  // What a new meter reading changed: while the ticks run, with their next
  // frame, one repaint of the window instead of two; otherwise now.
  void Repaint(QWidget* w, const QRect& rect);
  // A change of a meter's text or look, made with the next frame while the
  // ticks run (the last one per owner wins), otherwise now.
  void AtNextFrame(QObject* owner, std::function<void()> change);
  // The widget goes away: no more ticks, frames or changes for it.
  void Forget(QWidget* w);
  bool Active() const;
  // Runs the ticks that are due but were slept through.
  void CatchUp();
  TRuntime& Runtime() const { return FRt; }

 private:
  void TimerFired();
  // Runs n ticks: every running bar steps, frames show what changed.
  void RunTicks(int64_t n);
  void UpdateTimer();
  // The first tick from now that shows or stops something.
  int64_t NextWake() const;
  // Sets the timer to fire at tick `tick` (`always`: it has just fired, so
  // even at the same tick as before it must be set again).
  void WakeAt(int64_t tick, bool always);
  int64_t FrameAtOrAfter(int64_t tick) const;
  bool FramePending() const { return !FDirty.empty() || !FChanges.empty(); }
  // Wakes the timer for the next frame, or starts it.
  void NeedFrame();
  // The frame: the changes, then the repaints.
  void ShowFrame();

  struct TDirty {
    QWidget* widget;
    std::vector<QRect> rects;  // apart from each other, or not making a rectangle
  };
  TRuntime& FRt;
  std::unique_ptr<TRuntimeTimer> FTimer;
  std::vector<Qzm_ProgressBarBox*> FBars;
  std::vector<TDirty> FDirty;
  std::vector<std::pair<QObject*, std::function<void()>>> FChanges;
  int64_t FTicks = 0;     // ticks run since the timer started
  int64_t FLastTick = 0;  // the time of tick FTicks
  int64_t FWake = 0;      // the tick the timer is set to fire at
  bool FInTicks = false;  // running ticks: no nested catch-up or timer change
  bool FFromTimer = false;  // the ticks run from the timer: frames painted at once
};
