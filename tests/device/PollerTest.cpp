// Guards against meter requests flooding the link (or going out where they do
// not belong) and against the passcode login silently expiring.

#include "ProtoFixture.h"
#include "TProcPoller.h"

class Poller : public TProtoTest {
 protected:
  void SetUp() override {
    TProtoTest::SetUp();
    OpenPort(true);
    poller = std::make_unique<TProcPoller>(comm);
    poller->ProcessorPageShown = [this] { return pageShown; };
    poller->GotInfo = [this] { return gotInfo; };
    poller->LoggedInCode = [this] { return loggedIn; };
    poller->PollPasscode = [this] { polls.append(rt.TickCount()); };
  }
  void TearDown() override {
    poller.reset();
    TProtoTest::TearDown();
  }
  QList<int64_t> MeterPolls() const { return peer.TimesOf("[010BFFFFFFFF73]"); }

  std::unique_ptr<TProcPoller> poller;
  bool pageShown = true, gotInfo = true;
  int loggedIn = 0;
  QList<int64_t> polls;
};

TEST_F(Poller, ProcessorPageShown_MeterRequestEvery21stTick) {
  const int64_t t0 = rt.TickCount();
  rt.Advance(640);
  const QList<int64_t> t = MeterPolls();
  ASSERT_EQ(t.size(), 4);
  EXPECT_EQ(t[0] - t0, 10);  // the first tick already asks
  for (int i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], 210);
}

TEST_F(Poller, ConditionMissing_NoMeterRequests) {
  const struct {
    const char* name;
    bool page, info, portOpen;
  } cases[] = {
      {"connection page shown", false, true, true},
      {"identity not read", true, false, true},
      {"port closed", true, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    pageShown = k.page;
    gotInfo = k.info;
    poller->PortActive = [&k] { return k.portOpen; };
    peer.Reset();
    rt.Advance(1000);
    EXPECT_TRUE(MeterPolls().isEmpty());
  }
}

TEST_F(Poller, StoppedDuringRead_NothingSentUntilStarted) {
  poller->Stop();
  rt.Advance(1000);
  EXPECT_TRUE(MeterPolls().isEmpty());
  poller->Start();
  rt.Advance(10);
  EXPECT_EQ(MeterPolls().size(), 1);
}

TEST_F(Poller, KeepAlive_Every3001stConnectedIdentifiedTick) {
  pageShown = false;
  rt.Advance(30000);
  EXPECT_TRUE(polls.isEmpty());
  rt.Advance(10);
  EXPECT_EQ(polls, QList<int64_t>{30010});
  rt.Advance(30010);
  EXPECT_EQ(polls, (QList<int64_t>{30010, 60020}));

  // Losing the identity starts the count afresh.
  rt.Advance(20000);
  gotInfo = false;
  rt.Advance(10);
  gotInfo = true;
  rt.Advance(30000);
  EXPECT_EQ(polls.size(), 2);
  rt.Advance(10);
  EXPECT_EQ(polls.size(), 3);
}

TEST_F(Poller, LoginRefused_NoKeepAliveButCounterRuns) {
  pageShown = false;
  loggedIn = -1;
  rt.Advance(30010);
  EXPECT_TRUE(polls.isEmpty());
  EXPECT_EQ(poller->KeepAliveCounter(), 3000);
  loggedIn = 1234;
  rt.Advance(30000);
  EXPECT_TRUE(polls.isEmpty());
  rt.Advance(10);
  EXPECT_EQ(polls.size(), 1);
}

TEST_F(Poller, MetersPolled_SameFramesWithOneWakeUpPerFrame) {
  int ticksSeen = 0;
  poller->GotInfo = [&] {
    ++ticksSeen;
    return gotInfo;
  };
  rt.Advance(61000);
  // Every meter request on its 21st tick, the keep-alives on their 3001st.
  const QList<int64_t> t = MeterPolls();
  ASSERT_EQ(t.size(), 61000 / 210 + 1);
  for (int i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], 10 + 210 * i) << i;
  EXPECT_EQ(polls, (QList<int64_t>{30010, 60020}));
  // Woken only for those: the ticks between them are slept through.
  EXPECT_LE(ticksSeen, t.size() + polls.size() + 1);
  EXPECT_GT(poller->WakeTicks(), 1);

  // Losing the identity is seen at the next request; from then on every
  // tick counts again.
  gotInfo = false;
  rt.Advance(210);
  EXPECT_EQ(poller->WakeTicks(), 1);
  EXPECT_EQ(poller->KeepAliveCounter(), TProcPoller::kKeepAliveTicks);
  const int before = ticksSeen;
  rt.Advance(100);
  EXPECT_EQ(ticksSeen - before, 10);
}

TEST_F(Poller, StoppedWhileSleeping_TicksThatPassedStillCount) {
  rt.Advance(105);  // ticks at 10 (a request), 20 ... 100
  poller->Stop();
  EXPECT_EQ(poller->MeterCounter(), TProcPoller::kMeterTicks - 9);
  EXPECT_EQ(poller->KeepAliveCounter(), TProcPoller::kKeepAliveTicks - 10);
  rt.Advance(395);  // started at 500: the next tick at 510
  poller->Start();
  rt.Advance(40000);
  const QList<int64_t> t = MeterPolls();
  ASSERT_GE(t.size(), 3);
  EXPECT_EQ(t[1], 500 + 12 * 10);
  EXPECT_EQ(t[2] - t[1], 210);
  EXPECT_EQ(polls, QList<int64_t>{500 + 2991 * 10});
}
