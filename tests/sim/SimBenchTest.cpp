// Guards the in-process simulated device that protocol and window tests plug into their byte port.
#include <gtest/gtest.h>

#include "TMycomm.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "blk_comm.h"
#include "blk_frame.h"

namespace {

class SimBenchTest : public TLumoTest {
 protected:
  // Attaches the bench before opening the port, then advances one tick so the TCP connection
  // completes on the virtual runtime.
  void OpenTcp() {
    bench.Attach(comm);
    comm.SetCommOnIp(true);
    comm.SetSocketProto(protoTCP);
    comm.SetSocketAddress("127.0.0.1");
    comm.SetSocketPort(54000);
    comm.Open();
    rt.Advance(1);
    ASSERT_TRUE(comm.Active());
  }
  TSimBench bench;  // outlives comm
  TMycomm comm;
};

}  // namespace

// The answer must not appear inside WriteText or after 2 ticks, only after the third. The link
// records exactly one write.
TEST_F(SimBenchTest, TcpRead_AnswerArrivesThroughRuntimeAfterLatency) {
  OpenTcp();
  bench.Device.Ps[5] = TSimDevice::PsBlock("HELLO", 7);
  comm.WriteText("[01020506]");
  EXPECT_EQ(comm.ReadBufUsed(), 0) << "answers must never arrive inside the write";
  rt.Advance(2);
  EXPECT_EQ(comm.ReadBufUsed(), 0);
  rt.Advance(1);
  EXPECT_EQ(comm.ReadText(), QByteArray("<01020548454C4C4F20202007000000DC47>"));
  EXPECT_EQ(bench.Device.Received, QByteArray("[01020506]"));
  EXPECT_EQ(bench.Net()->Link().Writes.size(), 1);
}

TEST_F(SimBenchTest, BaudThrottle_TenBitsPerByteEachWay) {
  bench.SetBaud(9600);
  bench.SetLatency(0);
  OpenTcp();
  int64_t t0 = rt.TickCount();
  comm.WriteText(FrameCommand("010000"));  // 10 bytes in, 110-byte answer out
  while (comm.ReadBufUsed() == 0 && rt.NextDue() >= 0) rt.Advance(1);
  // (10 + 110) bytes * 10 bits / 9600 baud = 125 ms.
  EXPECT_EQ(rt.TickCount() - t0, 125);
  // The loop steps one tick at a time while nothing has arrived and a timer is still due. When it
  // stops, the whole 110-byte answer is already in the buffer at once.
  EXPECT_EQ(comm.ReadBufUsed(), 110);
}

// Over the serial line the device answers the write command with a CR. It then takes the block as
// upper-case hex text, acknowledges with 0x06 and stores it in PS entry 1.
TEST_F(SimBenchTest, SerialLine_WriteWithBlockAcked) {
  bench.Attach(comm);
  comm.SetCommOnIp(false);
  comm.Open();
  ASSERT_TRUE(comm.Active());
  comm.WriteText("[02020101]");
  rt.Advance(5);
  EXPECT_EQ(comm.ReadText(), QByteArray("\r"));
  comm.WriteText(TSimDevice::PsBlock("ON AIR", 4).toHex().toUpper());
  rt.Advance(5);
  EXPECT_EQ(comm.ReadText(), QByteArray("\x06"));
  EXPECT_EQ(bench.Device.Ps[1], TSimDevice::PsBlock("ON AIR", 4));
}

// Closing the TCP connection logs the device out, while closing and reopening the serial port
// leaves the login in place.
TEST_F(SimBenchTest, TcpReconnect_EndsLoginButSerialReopenDoesNot) {
  OpenTcp();
  comm.WriteText(FrameCommand("02F0001CDF"));
  rt.Advance(5);
  EXPECT_TRUE(bench.Device.LoggedIn);
  comm.Close();
  EXPECT_FALSE(bench.Device.LoggedIn);

  comm.SetCommOnIp(false);
  comm.Open();
  comm.WriteText(FrameCommand("02F0001CDF"));
  rt.Advance(5);
  comm.Close();
  comm.Open();
  EXPECT_TRUE(bench.Device.LoggedIn);
}

// With two NAKs, TxSafe calls OnRetry twice and the device sees three blocks, storing the third.
// Two ESC ESC pairs appear in what it received, matching the two retries.
TEST_F(SimBenchTest, ToolBlockWriterAgainstNak_RetriesWithEscapesThenStores) {
  OpenTcp();
  bench.Device.Faults.NakBlocks = 2;
  TCommunicator c;
  int retries = 0;
  c.OnRetry = [&] { ++retries; };
  QByteArray block = TSimDevice::PsBlock("RETRY", 2);
  int64_t t0 = rt.TickCount();
  EXPECT_TRUE(c.TxSafe(comm, FrameCommand("020201"), 13,
                       reinterpret_cast<const uint8_t*>(block.constData())));
  EXPECT_EQ(retries, 2);
  EXPECT_EQ(bench.Device.Ps[1], block);
  EXPECT_EQ(bench.Device.Blocks.size(), 3);
  EXPECT_EQ(bench.Device.Received.count("\x1B\x1B"), 2);
  EXPECT_LT(rt.TickCount() - t0, 5000) << "virtual time only; no real waiting";
}
