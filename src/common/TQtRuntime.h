#pragma once
// The real clock and Qt's event loop of the thread that creates it.

#include <QElapsedTimer>
#include <QObject>

#include "TRuntime.h"

class TQtRuntime : public TRuntime {
 public:
  TQtRuntime();
  int64_t TickCount() const override;
  void ProcessMessages(int maxWaitMs) override;
  void Sleep(int ms) override;
  std::unique_ptr<TRuntimeTimer> CreateTimer() override;
  void Post(int delayMs, std::function<void()> fn) override;

 private:
  QElapsedTimer FClock;
  QObject FContext;  // lives in the creating thread: posted calls run there
};
