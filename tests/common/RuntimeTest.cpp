// Guards against waits that hang, spin or lose timer ticks: every device wait rests on these.
#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <vector>

#include "TQtRuntime.h"
#include "T_Utils.h"
#include "TestSupport.h"

class RuntimeTest : public TLumoTest {};

TEST_F(RuntimeTest, WaitForFlag_SetFlagReturnsAfterOnePass) {
  int passes = 0;
  bool flag = true;
  WaitForFlagPolling(rt, 2000, flag, [&] { ++passes; });
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(rt.TickCount(), 0);
}

TEST_F(RuntimeTest, WaitForFlag_UnsetFlagWaitsVirtualTimeInMilliseconds) {
  QElapsedTimer real;
  real.start();
  bool flag = false;
  WaitForFlag(2000, flag);
  EXPECT_GE(rt.TickCount(), 2000);
  EXPECT_LE(rt.TickCount(), 2001);
  EXPECT_LT(real.elapsed(), 10);
}

TEST_F(RuntimeTest, WaitForFlag_EndsWhenAnEventSetsTheFlag) {
  bool flag = false;
  rt.Post(700, [&] { flag = true; });
  WaitForFlag(2000, flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(rt.TickCount(), 700);
}

TEST_F(RuntimeTest, Timers_FireAtTheirVirtualTimes) {
  auto t = rt.CreateTimer();
  std::vector<int64_t> ticks;
  t->SetInterval(1000);
  t->OnTimer = [&] { ticks.push_back(rt.TickCount()); };
  rt.Advance(500);
  t->SetEnabled(true);  // counts from the moment it is enabled
  PumpDelay(3600);
  EXPECT_EQ(ticks, (std::vector<int64_t>{1500, 2500, 3500}));
  t->SetEnabled(false);
  PumpDelay(3000);
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(RuntimeTest, Timers_DisableInsideTickStopsFurtherTicks) {
  auto t = rt.CreateTimer();
  int n = 0;
  t->SetInterval(10);
  t->OnTimer = [&] {
    if (++n == 2) t->SetEnabled(false);
  };
  t->SetEnabled(true);
  rt.Advance(1000);
  EXPECT_EQ(n, 2);
}

// A timer may be destroyed by its own tick or by another timer's tick: its
// queued tick goes with it (a run under AddressSanitizer shows any stale use).
TEST_F(RuntimeTest, Timers_DestroyedInsideATickNeverFireAgain) {
  std::unique_ptr<TRuntimeTimer> self = rt.CreateTimer(), victim = rt.CreateTimer(),
                                 killer = rt.CreateTimer();
  int selfTicks = 0, victimTicks = 0;
  self->SetInterval(10);
  self->OnTimer = [&] {
    ++selfTicks;
    self.reset();
  };
  victim->SetInterval(30);
  victim->OnTimer = [&] { ++victimTicks; };
  killer->SetInterval(25);
  killer->OnTimer = [&] { victim.reset(); };
  for (auto* t : {self.get(), victim.get(), killer.get()}) t->SetEnabled(true);
  rt.Advance(1000);
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(victimTicks, 0);
  killer.reset();
  EXPECT_EQ(rt.PendingEvents(), 0u);
}

TEST_F(RuntimeTest, Sleep_BlocksWithoutHandlingEvents) {
  bool ran = false;
  rt.Post(10, [&] { ran = true; });
  rt.Sleep(50);
  EXPECT_FALSE(ran);
  EXPECT_EQ(rt.TickCount(), 50);
  rt.ProcessMessages(0);
  EXPECT_TRUE(ran);
}

TEST_F(RuntimeTest, NestedWaits_InnerWaitInsideHandlerKeepsOrder) {
  std::vector<int> order;
  bool done = false;
  rt.Post(100, [&] {
    order.push_back(1);
    PumpDelay(500);  // a handler that waits (as a modal dialog would)
    order.push_back(3);
  });
  rt.Post(300, [&] { order.push_back(2); });
  rt.Post(1000, [&] { done = true; });
  WaitForFlag(5000, done);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rt.TickCount(), 1000);
}

// Real clock: the wait blocks in the event loop instead of spinning.
TEST(QtRuntimeTest, WaitForFlag_BlocksForTheRealDuration) {
  TQtRuntime qrt;
  QElapsedTimer real;
  real.start();
  bool flag = false;
  WaitForFlag(qrt, 120, flag);
  EXPECT_GE(real.elapsed(), 115);
  EXPECT_LT(real.elapsed(), 1000);
  bool set = false;
  qrt.Post(30, [&] { set = true; });
  real.restart();
  WaitForFlag(qrt, 2000, set);
  EXPECT_TRUE(set);
  EXPECT_LT(real.elapsed(), 1000);
}

// A worker thread with its own runtime waits on its own event loop: its posted
// calls run there, and the main thread's runtime and dialogs stay as they were.
TEST_F(RuntimeTest, WorkerThread_OwnRuntimePostsRunInThatThread) {
  QThread* ranIn = nullptr;
  TRuntime* workerCurrent = nullptr;
  TDialogs* workerDialogs = nullptr;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    TQtRuntime own;
    TRuntimeScope scope(own);
    TScriptedDialogs quiet;
    TDialogs::SetCurrent(&quiet);
    workerCurrent = &TRuntime::Current();
    workerDialogs = &TDialogs::Current();
    bool done = false;
    own.Post(10, [&] {
      ranIn = QThread::currentThread();
      done = true;
    });
    WaitForFlag(own, 2000, done);
    TDialogs::SetCurrent(nullptr);
  }));
  worker->start();
  ASSERT_TRUE(worker->wait(5000));
  EXPECT_EQ(ranIn, worker.get());
  EXPECT_NE(workerCurrent, &rt);
  EXPECT_NE(workerDialogs, &dialogs);
  EXPECT_EQ(&TRuntime::Current(), &rt);
  EXPECT_EQ(&TDialogs::Current(), &dialogs);
}
