#pragma once
// The main window's 10 ms polling timer: a meter request on every 21st tick
// while the processor page is shown, and the passcode keep-alive about every
// 30 s of connected, identified time. The owner supplies the conditions.
//
// While the meters are polled (port open, identity read, page shown) the
// timer sleeps through the ticks at which nothing is due and wakes at the
// next meter request or keep-alive: the same frames at the same times, a
// twentieth of the wake-ups. Otherwise it ticks every 10 ms, so a change of
// the conditions is seen at the next tick.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

class TMycomm;
class TRuntime;
class TRuntimeTimer;

class TProcPoller {
 public:
  static constexpr int kIntervalMs = 10;
  static constexpr int kMeterTicks = 20;  // counted down between requests
  static constexpr int kKeepAliveTicks = 3000;

  // Takes its timer from the runtime that is current at creation; the timer
  // starts enabled.
  explicit TProcPoller(TMycomm& comm);
  ~TProcPoller();
  TProcPoller(const TProcPoller&) = delete;
  TProcPoller& operator=(const TProcPoller&) = delete;

  // Item reads stop the polling for their duration; the first tick after a
  // start comes one interval later.
  void Start();
  void Stop();
  bool Enabled() const;

  // One tick (the timer calls it; tests may too).
  void procTimerTimer();

  // The meter request: a read of type 0x0B with the largest 32-bit parameter.
  static QByteArray MeterPollFrame();

  // Conditions. Unset: PortActive falls back to the port's own state, the
  // others count as false, LoggedInCode as 0 (no answer yet).
  std::function<bool()> PortActive;
  std::function<bool()> ProcessorPageShown;
  std::function<bool()> GotInfo;
  std::function<int()> LoggedInCode;  // -1: do not keep the login alive
  // Sends the passcode keep-alive request.
  std::function<void()> PollPasscode;

  int MeterCounter() const { return FMeterCounter; }
  int KeepAliveCounter() const { return FKeepAliveCounter; }
  // Ticks from one timer wake-up to the next (1: every tick).
  int WakeTicks() const { return FWakeTicks; }

 private:
  void TimerFired();
  // Counts ticks at which nothing is due, as the sleeping timer skips them.
  void Skip(int ticks);
  // The skipped ticks that have passed since the last wake-up.
  int TicksSkippedSoFar() const;
  void Schedule(bool meteringSteady);

  TMycomm& FComm;
  TRuntime& FRt;
  std::unique_ptr<TRuntimeTimer> procTimer;
  int FMeterCounter = 0;
  int FKeepAliveCounter = kKeepAliveTicks;
  int FWakeTicks = 1;
  int64_t FLastWake = 0;
};
