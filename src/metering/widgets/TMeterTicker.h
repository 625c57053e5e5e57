#pragma once
// One 20 ms tick for every level bar whose peak is falling or that decays:
// the timer runs only while at least one bar needs it, on the runtime's
// timers (so tests run it in virtual time) and on the UI thread.

#include <memory>
#include <vector>

class Qzm_ProgressBarBox;
class TRuntime;
class TRuntimeTimer;

class TMeterTicker {
 public:
  static constexpr int kIntervalMs = 20;

  // The ticker of the current runtime, shared by the bars that hold it.
  static std::shared_ptr<TMeterTicker> Shared();

  explicit TMeterTicker(TRuntime& rt);
  ~TMeterTicker();
  TMeterTicker(const TMeterTicker&) = delete;
  TMeterTicker& operator=(const TMeterTicker&) = delete;

  // A bar starts or stops receiving ticks; the first one (re)starts the timer.
  void SetRunning(Qzm_ProgressBarBox* bar, bool on);
  bool Running(const Qzm_ProgressBarBox* bar) const;
  bool Active() const;
  TRuntime& Runtime() const { return FRt; }

 private:
  void Tick();

  TRuntime& FRt;
  std::unique_ptr<TRuntimeTimer> FTimer;
  std::vector<Qzm_ProgressBarBox*> FBars;
};
