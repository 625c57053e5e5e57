#pragma once
// The main window's 10 ms polling timer: a meter request on every 21st tick
// while the processor page is shown, and the passcode keep-alive about every
// 30 s of connected, identified time. The owner supplies the conditions.

#include <QByteArray>
#include <functional>
#include <memory>

class TMycomm;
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

  // Item reads stop the polling for their duration.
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

 private:
  TMycomm& FComm;
  std::unique_ptr<TRuntimeTimer> procTimer;
  int FMeterCounter = 0;
  int FKeepAliveCounter = kKeepAliveTicks;
};
