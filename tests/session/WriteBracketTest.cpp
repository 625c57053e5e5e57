// Guards the bracket around every block write: a keep-alive that falls due
// while an RDS write runs waits until the write has ended, so no other
// request lands between a block and its acknowledgement.
#include "SessionFixture.h"

namespace {

class SessionWriteBracket : public SessionTest {};

TEST_F(SessionWriteBracket, KeepAliveDueDuringProgramCoder_SentOnlyAfterTheWriteEnds) {
  const QByteArray kKeepAlive = "02F002";
  ConnectTcp();
  session.SetPassCode("7391");
  ASSERT_EQ(session.ReadCoder(false), TReadCoderResult::Done);  // what Program Coder sends
  session.StartMeterPoll([] { return false; });  // the keep-alive alone
  // Keep-alives flow; the write starts 1.5 s before the next is due.
  rt.Advance(TDeviceSession::KeepAliveMs() + 1000);
  ASSERT_TRUE(bench.Device.Frames.contains(kKeepAlive));
  bench.Device.ClearRecord();
  rt.Advance(TDeviceSession::KeepAliveMs() - 1500);
  ASSERT_FALSE(bench.Device.Frames.contains(kKeepAlive));

  const int64_t start = rt.TickCount();
  dialogs.Expect("Transfer current dataset to RDS?", mrYes);
  ASSERT_TRUE(session.ProgramCoder());
  ASSERT_GT(rt.TickCount() - start, 1500);  // the keep-alive fell due meanwhile
  const QList<QByteArray> during = bench.Device.Frames;
  EXPECT_FALSE(during.contains(kKeepAlive));
  // Afterwards the keep-alive goes on.
  rt.Advance(TDeviceSession::KeepAliveMs() + 100);
  EXPECT_TRUE(bench.Device.Frames.mid(during.size()).contains(kKeepAlive));
}

}  // namespace
