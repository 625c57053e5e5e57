#pragma once
// The one source of time and the one way to wait. Everything that waits for the
// device goes through here, so tests can swap the real clock for a virtual one.

#include <cstdint>
#include <functional>
#include <memory>

class TRuntimeTimer {
 public:
  virtual ~TRuntimeTimer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  // Enabling (re)starts the interval from now; ticks run on the UI thread.
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};

class TRuntime {
 public:
  virtual ~TRuntime() = default;

  // Milliseconds since an arbitrary start; never goes backwards.
  virtual int64_t TickCount() const = 0;
  // Handle everything pending; when nothing was pending, block until the next
  // event or until maxWaitMs has passed. Never spins.
  virtual void ProcessMessages(int maxWaitMs) = 0;
  // Blocks the thread; handles nothing meanwhile.
  virtual void Sleep(int ms) = 0;
  virtual std::unique_ptr<TRuntimeTimer> CreateTimer() = 0;
  // Runs fn once on the UI thread after delayMs (0: at the next pass).
  virtual void Post(int delayMs, std::function<void()> fn) = 0;

  // The runtime of the calling thread. Defaults to a TQtRuntime.
  static TRuntime& Current();
  // Install r as the calling thread's runtime (nullptr restores the default).
  static void SetCurrent(TRuntime* r);
};

// Makes a runtime current for the life of a scope (tests).
class TRuntimeScope {
 public:
  explicit TRuntimeScope(TRuntime& r);
  ~TRuntimeScope();
  TRuntimeScope(const TRuntimeScope&) = delete;
  TRuntimeScope& operator=(const TRuntimeScope&) = delete;

 private:
  TRuntime* FPrev;
};
