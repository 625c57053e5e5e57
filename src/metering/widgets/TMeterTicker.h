#pragma once
// One 20 ms tick for every level bar whose peak is held or falling, or that
// decays: on the runtime's timers (so tests run it in virtual time) and on
// the UI thread. The timer runs only while at least one bar needs it.
//
// The state of a bar moves one step per tick, but the timer wakes only when
// something is to be shown or a bar stops: what the ticks change on screen
// is shown every kFrameTicks ticks (a window full of falling peak markers is
// painted 25 times a second, not 50), so the ticks between two frames, and
// those that only count a hold down, are run together at the next wake-up.
// Whoever looks at a bar's state in between (its paint, its getters) first
// has the ticks that are due run, so the state is always that of now.

#include <QRect>
#include <QRegion>
#include <cstdint>
#include <memory>
#include <vector>

class Qzm_ProgressBarBox;
class TRuntime;
class TRuntimeTimer;

class TMeterTicker {
 public:
  static constexpr int kIntervalMs = 20;
  static constexpr int kFrameTicks = 2;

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
  // A tick changed rect of bar: repainted at the next frame.
  void Invalidate(Qzm_ProgressBarBox* bar, const QRect& rect);
  // The bar goes away: no more ticks or frames for it.
  void Forget(Qzm_ProgressBarBox* bar);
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

  struct TDirty {
    Qzm_ProgressBarBox* bar;
    QRegion region;  // a level's span and a marker's strip far apart stay apart
  };
  TRuntime& FRt;
  std::unique_ptr<TRuntimeTimer> FTimer;
  std::vector<Qzm_ProgressBarBox*> FBars;
  std::vector<TDirty> FDirty;
  int64_t FTicks = 0;     // ticks run since the timer started
  int64_t FLastTick = 0;  // the time of tick FTicks
  int64_t FWake = 0;      // the tick the timer is set to fire at
  bool FInTicks = false;  // running ticks: no nested catch-up or timer change
};
