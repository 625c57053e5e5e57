// Guards against block writes that are taken as done when the device never
// accepted them, that hang on a silent device, or that trust stale answers.

#include <QStringList>

#include "HexUtils.h"
#include "ProtoFixture.h"
#include "TProcPoller.h"
#include "blk_comm.h"

namespace {
// The frame is the hex payload in square brackets plus a two-digit check value. TxSafe writes this
// command ahead of the block.
const QByteArray kPsCommand = "[02020101]";
const QByteArray kEsc(1, TCommunicator::chESC);
const QByteArray kAck(1, TCommunicator::chACK);
const QByteArray kNak(1, TCommunicator::chNAK);

// The 13-byte PS block: twelve data bytes and the block sum.
std::vector<uint8_t> PsBlock() {
  // The last element is a zero placeholder for the block sum.
  std::vector<uint8_t> b = {'L', 'U', 'M', 'O', ' ', 'F', 'M', ' ', 0x00, 0x01, 0x02, 0x03, 0};
  // The sum is taken over all 13 bytes while the last one is still 0, the same way as in the
  // three-byte vector further down.
  b.back() = BlockSum(b.data(), static_cast<int>(b.size()));
  return b;
}
}  // namespace

TEST(FrameVectors, WorkedFramesAndBlockSum_MatchTheWire) {
  const struct {
    QByteArray payload, frame;
  } cases[] = {
      {"010205", "[01020506]"},
      {"020201", "[02020101]"},
      {"", "[00]"},
      {"010BFFFFFFFF", "[010BFFFFFFFF73]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameCommand(c.payload), c.frame) << c.payload.data();
  // The poll frame is the same as FrameCommand of "010BFFFFFFFF".
  EXPECT_EQ(TProcPoller::MeterPollFrame(), QByteArray("[010BFFFFFFFF73]"));

  uint8_t block[3] = {0x41, 0x42, 0};
  // The sum covers the zero placeholder too, and for 0x41 0x42 it gives 0x84.
  block[2] = BlockSum(block, 3);
  EXPECT_EQ(block[2], 0x84);
  EXPECT_EQ(BytesToHex(block, 3), QByteArray("414284"));
}

class BlockTransfer : public TProtoTest {
 protected:
  void SetUp() override {
    TProtoTest::SetUp();
    c = std::make_unique<TCommunicator>();
    // Events records, in call order, "E" plus the error code on each failure and "R" on each
    // retry, so tests can check the sequence of attempts.
    c->OnError = [this] { events << QString("E%1").arg(c->LastError()); };
    c->OnRetry = [this] { events << "R"; };
  }
  void TearDown() override {
    c.reset();
    TProtoTest::TearDown();
  }
  bool Send(const std::vector<uint8_t>& block, const QByteArray& cmd = kPsCommand) {
    // The byte count passed is the whole block, including its sum.
    return c->TxSafe(comm, cmd, static_cast<int>(block.size()), block.data());
  }

  std::unique_ptr<TCommunicator> c;
  QStringList events;
};

TEST_F(BlockTransfer, SilentDevice_FiveAttemptsWithEscapesThenFalse) {
  OpenPort(true);
  const int64_t t0 = rt.TickCount();
  EXPECT_FALSE(Send(PsBlock()));

  EXPECT_EQ(c->LastError(), TCommunicator::errNoReady);
  // Five attempts, each failing as not ready (code 1) and followed by a retry notice.
  EXPECT_EQ(events.join(' '), "E1 R E1 R E1 R E1 R E1 R");
  EXPECT_FALSE(c->IsSending());
  const QList<int64_t> cmds = peer.TimesOf(kPsCommand);
  const QList<int64_t> escs = peer.TimesOf(kEsc);
  ASSERT_EQ(cmds.size(), 5);
  ASSERT_EQ(escs.size(), 10);
  for (int i = 0; i < 5; ++i) {
    // Ready wait of two ticks, then two escapes 50 ms apart, then 1000 ms.
    EXPECT_EQ(escs[2 * i] - cmds[i], 2000) << i;
    EXPECT_EQ(escs[2 * i + 1] - escs[2 * i], 50) << i;
    if (i > 0) {
      EXPECT_EQ(cmds[i] - escs[2 * i - 1], 1050) << i;
    }
  }
  // Five commands plus ten escapes: the block itself is never sent when no ready answer comes.
  EXPECT_EQ(Writes().size(), 15);  // nothing but commands and escapes
  // The run takes 50 ms plus 5 × (2000 + 50 + 1050) = 15550 ms on the test clock. The real-time
  // check shows these waits are simulated, not slept.
  EXPECT_EQ(rt.TickCount() - t0, 50 + 5 * 3100);
  EXPECT_LT(RealElapsedMs(), 1000);
}

TEST_F(BlockTransfer, NakOnEveryAttempt_CodeTwoFiveTimes) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "serial");
    events.clear();
    peer.Reset();
    OpenPort(network);
    const std::vector<uint8_t> b = PsBlock();
    peer.On(kPsCommand, "\r", 20);
    // The device answers ready to the command but NAK to the block, so every attempt fails with
    // code 2.
    peer.On(BytesToHex(b.data(), 13), kNak, 20);
    EXPECT_FALSE(Send(b));
    EXPECT_EQ(c->LastError(), TCommunicator::errNak);
    EXPECT_EQ(events.join(' '), "E2 R E2 R E2 R E2 R E2 R");
    EXPECT_EQ(peer.Count(kPsCommand), 5);
  }
}

TEST_F(BlockTransfer, BlockWrites_OneTextOnNetworkPairsOnSerial) {
  const std::vector<uint8_t> b = PsBlock();
  const QByteArray hex = BytesToHex(b.data(), 13);
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "serial");
    peer.Reset();
    OpenPort(network);
    peer.On(kPsCommand, "\r", 30);
    peer.On(hex, kAck, 30);
    EXPECT_TRUE(Send(b));
    EXPECT_EQ(c->LastError(), 0);

    QList<QByteArray> w = Writes();
    ASSERT_FALSE(w.isEmpty());
    ASSERT_EQ(w.first(), kPsCommand);
    w.removeFirst();
    // Over the network the whole hex block goes in one write. Over serial it goes one byte at a
    // time as two hex characters, 13 writes for 13 bytes.
    if (network) {
      EXPECT_EQ(w, QList<QByteArray>{hex});
    } else {
      ASSERT_EQ(w.size(), 13);
      for (int i = 0; i < 13; ++i) EXPECT_EQ(w[i], hex.mid(2 * i, 2));
    }
  }
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(BlockTransfer, LateAnswerBeforeCommand_PurgedNotTakenAsReady) {
  OpenPort(false);
  const std::vector<uint8_t> b = PsBlock();
  // A carriage return left over from an earlier exchange arrives just as the
  // write begins; the device itself answers only the second command.
  peer.Send("\r", 20);
  // Skip(1) leaves the first command unanswered, so only the stray carriage return arrives around
  // it.
  peer.On(kPsCommand, "\r", 30).Skip(1);
  peer.On(BytesToHex(b.data(), 13), kAck, 30);

  EXPECT_TRUE(Send(b));
  // The stray return is purged, not read as ready, so the first attempt fails as not ready and is
  // retried once.
  EXPECT_EQ(events.join(' '), "E1 R");
  EXPECT_EQ(peer.Count(kPsCommand), 2);
  // The block went out once, after the second command.
  const QList<QByteArray> w = Writes();
  // The block's first hex pair comes right after the last command, and only once.
  EXPECT_EQ(w.indexOf(BytesToHex(b.data(), 1)), w.lastIndexOf(kPsCommand) + 1);
  EXPECT_EQ(w.count(BytesToHex(b.data(), 1)), 1);
}

TEST_F(BlockTransfer, AbortRequestedBeforeStart_AskedBeforeFirstAttempt) {
  const std::vector<uint8_t> b = PsBlock();
  const struct {
    const char* name;
    bool abortNow, answer, expectResult;
    int expectAsked, expectCommands, expectErr;
  } cases[] = {
      {"confirmed", false, true, false, 1, 0, TCommunicator::errAborted},
      {"declined", false, false, true, 1, 1, TCommunicator::errNone},
      {"without asking", true, false, false, 0, 0, TCommunicator::errAborted},
  };
  OpenPort(true);
  peer.On(kPsCommand, "\r", 10);
  peer.On(BytesToHex(b.data(), 13), kAck, 10);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    peer.Received.clear();
    int asked = 0;
    c->OnAbort = [&](bool& can) {
      // The handler is always called with can set to false and must set it to true to confirm.
      EXPECT_FALSE(can);
      ++asked;
      can = k.answer;
    };
    if (k.abortNow)
      c->SetAbortNow(true);
    else
      c->SetAbortRq(true);
    EXPECT_EQ(Send(b), k.expectResult);
    EXPECT_EQ(asked, k.expectAsked);
    EXPECT_EQ(peer.Count(kPsCommand), k.expectCommands);
    EXPECT_EQ(c->LastError(), k.expectErr);
    EXPECT_FALSE(c->AbortRq());
    EXPECT_FALSE(c->AbortNow());
  }
  EXPECT_TRUE(events.isEmpty());  // an abort is no transfer error
}

TEST_F(BlockTransfer, AbortConfirmedDuringRetries_CodeFourWithoutError) {
  OpenPort(true);
  c->OnAbort = [](bool& can) { can = true; };
  // The request comes inside the first 2000 ms ready wait. That attempt still fails as not ready,
  // and the confirmed abort stops the run before a second command.
  rt.Post(500, [this] { c->SetAbortRq(true); });  // the user clicks during attempt 1
  EXPECT_FALSE(Send(PsBlock()));
  EXPECT_EQ(c->LastError(), TCommunicator::errAborted);
  EXPECT_EQ(events.join(' '), "E1 R");
  EXPECT_EQ(peer.Count(kPsCommand), 1);
}

TEST_F(BlockTransfer, TxSafe_TakesReceiveHandlerOffAndPutsItBack) {
  OpenPort(true);
  comm.SetMonitorEvents(ceRxChar);
  int rxChars = 0;
  comm.OnRxChar = [&](int) { ++rxChars; };
  const std::vector<uint8_t> b = PsBlock();
  peer.On(kPsCommand, "\r", 10);
  peer.On(BytesToHex(b.data(), 13), kAck, 10);
  EXPECT_TRUE(Send(b));
  // During the transfer the ready and ACK characters do not reach OnRxChar, and afterwards the
  // handler is back and gets later characters.
  EXPECT_EQ(rxChars, 0);
  ASSERT_TRUE(comm.OnRxChar);
  peer.Send("x");
  rt.RunUntilIdle(10);
  EXPECT_EQ(rxChars, 1);
}

TEST_F(BlockTransfer, CharacterVariant_LastAnswerDecides) {
  const std::vector<uint8_t> b = {0x41, 0x42, 0x84};
  const struct {
    const char* name;
    QByteArray last;  // the device's answer to the last pair ("" = none)
    bool result;
    int err;
  } cases[] = {
      {"ack", kAck, true, TCommunicator::errNone},
      {"nak", kNak, false, TCommunicator::errNak},
      {"silent", "", false, TCommunicator::errNoAnswer},
  };
  // In this mode each two-character pair gets its own answer. The '.' replies to the earlier pairs
  // do not decide anything: only the answer to the last pair counts.
  c->SetEventMode(false);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    peer.Reset();
    OpenPort(false);
    events.clear();
    peer.On(kPsCommand, "\r", 10);
    peer.On("41", ".", 10);
    peer.On("42", ".", 10);
    peer.On("84", k.last, 10);
    EXPECT_EQ(c->TxBlock(comm, kPsCommand, 3, b.data()), k.result);
    EXPECT_EQ(c->LastError(), k.err);
    EXPECT_EQ(Writes().mid(Writes().size() - 3), (QList<QByteArray>{"41", "42", "84"}));
    // A failure raises exactly one error event, with no retry.
    EXPECT_EQ(events.size(), k.err ? 1 : 0);
  }
}
