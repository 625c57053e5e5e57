#pragma once
// One 20 ms tick for every level bar whose peak is falling or that decays:
// the timer runs only while at least one bar needs it, on the runtime's
// timers (so tests run it in virtual time) and on the UI thread.
//
// What the ticks change on screen is shown every kFrameTicks ticks: the
// state moves one step per tick as it should, but a window full of falling
// peak markers is painted 25 times a second instead of 50, which halves the
// cost of the meters while they move.
//
// Ticks at which no bar does more than count its hold down are slept
// through and counted at the next wake-up: the state moves and is shown on
// the same ticks, without a wake-up every 20 ms while the peaks are held.

#include <QRect>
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

  // A bar starts or stops receiving ticks; the first one (re)starts the timer.
  void SetRunning(Qzm_ProgressBarBox* bar, bool on);
  bool Running(const Qzm_ProgressBarBox* bar) const;
  // A tick changed rect of bar: repainted at the next frame.
  void Invalidate(Qzm_ProgressBarBox* bar, const QRect& rect);
  // The bar goes away: no more ticks or frames for it.
  void Forget(Qzm_ProgressBarBox* bar);
  bool Active() const;
  TRuntime& Runtime() const { return FRt; }

 private:
  void TimerFired();
  void Tick();
  void UpdateTimer();
  // Counts the ticks slept through so far (before the bars change).
  void CatchUp();
  // The next wake-up after a tick, or sooner for a bar that joined.
  void ScheduleNext();
  void WakeNoLaterThan(int ticks);
  void SetIntervalMs(int ms);

  struct TDirty {
    Qzm_ProgressBarBox* bar;
    QRect rect;
  };
  TRuntime& FRt;
  std::unique_ptr<TRuntimeTimer> FTimer;
  std::vector<Qzm_ProgressBarBox*> FBars;
  std::vector<TDirty> FDirty;
  int FTicks = 0;
  int64_t FLastTick = 0;  // time of the last tick that woke the timer
  int FWake = 1;          // ticks from there to the next wake-up
  int FSkipped = 0;       // of those, already counted
  int FIntervalMs = kIntervalMs;
};
