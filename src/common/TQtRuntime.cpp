#include "TQtRuntime.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {
class TQtTimer : public TRuntimeTimer {
 public:
  TQtTimer() {
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int ms) override { FTimer.setInterval(ms); }
  int Interval() const override { return FTimer.interval(); }
  void SetEnabled(bool on) override {
    if (on)
      FTimer.start();
    else
      FTimer.stop();
  }
  bool Enabled() const override { return FTimer.isActive(); }

 private:
  QTimer FTimer;
};
}  // namespace

TQtRuntime::TQtRuntime() {
  FClock.start();
}

int64_t TQtRuntime::TickCount() const {
  return FClock.elapsed();
}

void TQtRuntime::ProcessMessages(int maxWaitMs) {
  if (!QCoreApplication::instance()) {
    if (maxWaitMs > 0) QThread::msleep(maxWaitMs);
    return;
  }
  QEventLoop loop;
  if (maxWaitMs <= 0) {
    loop.processEvents(QEventLoop::AllEvents);
    return;
  }
  // The single-shot timer bounds the blocking wait: processEvents with
  // WaitForMoreEvents handles what is pending, or sleeps in the dispatcher
  // until the next event (at the latest this timer) arrives.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.start(maxWaitMs);
  loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TQtRuntime::Sleep(int ms) {
  if (ms > 0) QThread::msleep(ms);
}

std::unique_ptr<TRuntimeTimer> TQtRuntime::CreateTimer() {
  return std::make_unique<TQtTimer>();
}

void TQtRuntime::Post(int delayMs, std::function<void()> fn) {
  if (!QCoreApplication::instance()) {
    fn();
    return;
  }
  QTimer::singleShot(delayMs < 0 ? 0 : delayMs, Qt::PreciseTimer, &FContext, std::move(fn));
}
