// Guards lumotune-sim as users and integration tests meet it: real TCP, UDP and pty links
// driven by the tool's own block writer and item reader, and the state file across a restart.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#include "HexUtils.h"
#include "TDecoder.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TSimDevice.h"
#include "TSimProcess.h"
#include "TestSupport.h"
#include "blk_comm.h"
#include "blk_frame.h"
#include "u_comm.h"

namespace {

class SimExeIntegration : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    sim.Stop(2000);
    TLumoRealTimeTest::TearDown();
  }

  // Starts the simulator and reads its announcement lines ("PTY x", "TCP n", ...).
  void Start(const QStringList& args, const QStringList& tags) {
    ASSERT_TRUE(sim.Start(args, tags)) << sim.ErrorOutput().toStdString();
  }
  int Stop() { return sim.Stop(); }

  bool WaitActive(TMycomm& comm) {
    int64_t end = qt.TickCount() + 5000;
    while (!comm.Active() && qt.TickCount() < end) qt.ProcessMessages(20);
    return comm.Active();
  }

  // The tool's exchange: a PS write with TCommunicator, then the identity and
  // PS 0..1 with TGetter and the reply decoder.
  void IdentityAndPsWrite(TMycomm& comm) {
    TCommunicator c;
    QByteArray block = TSimDevice::PsBlock("SIM TEST", 12);
    EXPECT_TRUE(c.TxSafe(comm, FrameCommand("020201"), 13,
                         reinterpret_cast<const uint8_t*>(block.constData())))
        << "LastError " << c.LastError();

    TGetter getter;
    getter.SetItemWaitTimeMilliSecs(1000);
    TDecoder decoder(comm, getter);
    decoder.InstallRxFlagHandler();
    comm.SetEventChar('>');
    decoder.SetLineEventMode(true);
    bool ended = false, ok = false;
    getter.OnGetEnd = [&](int, bool r) { ended = true, ok = r; };

    uint8_t info[50] = {};
    decoder.RegisterHandler(
        rcRead, itInfo, [&](const TReplyLine& l) { HexToBytes(l.line, l.DataStart(), info, 50); });
    getter.GetItem(comm, "", itInfo, 1);
    EXPECT_TRUE(ended && ok);
    EXPECT_EQ(info[0], 0xA5);
    EXPECT_EQ(info[2], 3);
    EXPECT_EQ(info[48], 0x01) << "model flags from --flags";
    EXPECT_EQ(info[7] * 1000 + info[8] * 100 + info[9] * 10 + info[10], 3107) << "--firmware";

    QByteArray ps[2];
    decoder.RegisterHandler(rcRead, itPs, [&](const TReplyLine& l) {
      if (l.index < 0 || l.index > 1) return;
      ps[l.index] = QByteArray(13, '\0');
      HexToBytes(l.line, l.DataStart(), reinterpret_cast<uint8_t*>(ps[l.index].data()), 13);
    });
    ended = ok = false;
    getter.GetItem(comm, "", itPs, 2);
    EXPECT_TRUE(ended && ok);
    EXPECT_EQ(ps[1], block);
  }

  TSimProcess sim{LUMO_SIM_EXE};
};

}  // namespace

TEST_F(SimExeIntegration, TcpAndPty_ToolReadsIdentityAndWritesPs_StateSurvivesRestart) {
  QString state = TempPath("sim.state");
  Start({"--pty", "--tcp", "0", "--flags", "0x01", "--firmware", "3.1.0.7", "--state", state},
        {"PTY", "TCP"});
  EXPECT_EQ(sim.FirstTag(), "PTY") << "the pty line must come first";

  {
    TMycomm comm;
    comm.SetCommOnIp(true);
    comm.SetSocketProto(protoTCP);
    comm.SetSocketAddress("127.0.0.1");
    comm.SetSocketPort(sim.TcpPort());
    comm.Open();
    ASSERT_TRUE(WaitActive(comm));
    IdentityAndPsWrite(comm);
    comm.Close();
  }
  {
    TMycomm comm;
    comm.SetCommOnIp(false);
    comm.SetDevicePath(sim.Announced("PTY"));
    comm.Open();
    ASSERT_TRUE(WaitActive(comm));
    IdentityAndPsWrite(comm);
    comm.Close();
  }
  EXPECT_EQ(Stop(), 0);

  TSimDevice saved;
  ASSERT_TRUE(saved.LoadState(ReadWholeFile(state)));
  EXPECT_EQ(saved.Ps[1], TSimDevice::PsBlock("SIM TEST", 12));

  // A restart with the same file serves the saved data.
  Start({"--tcp", "0", "--state", state}, {"TCP"});
  TMycomm comm;
  comm.SetCommOnIp(true);
  comm.SetSocketAddress("127.0.0.1");
  comm.SetSocketPort(sim.TcpPort());
  comm.Open();
  ASSERT_TRUE(WaitActive(comm));
  comm.WriteText(FrameCommand("010201"));
  int64_t end = qt.TickCount() + 3000;
  QByteArray got;
  while (!got.endsWith('>') && qt.TickCount() < end) {
    qt.ProcessMessages(20);
    got += comm.ReadText();
  }
  EXPECT_EQ(got, TSimDevice::ReplyLine(1, 2, 1, TSimDevice::PsBlock("SIM TEST", 12)));
}

// The pty goes away after the device stored a block it never confirms: the
// block writer stops at once, knowing its block went out.
TEST_F(SimExeIntegration, PtyHangUpAfterBlock_WriteEndsAtOnceAsLost) {
  Start({"--pty", "--hang-up-after-block", "1"}, {"PTY"});
  TMycomm comm;
  comm.SetDevicePath(sim.Announced("PTY"));
  comm.Open();
  ASSERT_TRUE(WaitActive(comm));
  TCommunicator c;
  const QByteArray block = TSimDevice::PsBlock("HUNG UP", 3);
  const int64_t start = qt.TickCount();
  EXPECT_FALSE(c.TxSafe(comm, FrameCommand("020201"), 13,
                        reinterpret_cast<const uint8_t*>(block.constData())));
  EXPECT_LT(qt.TickCount() - start, 3000) << "not five attempts";
  EXPECT_EQ(c.LastError(), TCommunicator::errLinkLost);
  EXPECT_TRUE(c.BlockSent());
  EXPECT_TRUE(comm.LinkLost());
}

TEST_F(SimExeIntegration, UdpOn127002_ToolSocketSharesThePortNumber) {
  // The tool binds its local UDP port to the device's port number on any
  // address; the simulator sits on 127.0.0.2 so both fit on one machine.
  Start({"--udp", "0", "--bind", "127.0.0.2", "--flags", "0x01", "--firmware", "3.1.0.7"}, {"UDP"});
  TMycomm comm;
  comm.SetCommOnIp(true);
  comm.SetSocketProto(protoUDP);
  comm.SetSocketAddress("127.0.0.2");
  comm.SetSocketPort(sim.Announced("UDP").toInt());
  comm.Open();
  ASSERT_TRUE(WaitActive(comm));
  IdentityAndPsWrite(comm);
}

TEST_F(SimExeIntegration, BadOptions_ExitWithMessage) {
  for (const QStringList& args : {QStringList{}, QStringList{"--tcp", "0", "--bind", "10.0.0.1"},
                                  QStringList{"--pty", "--firmware", "3.2"}}) {
    QProcess p;
    p.start(LUMO_SIM_EXE, args);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(p.readAllStandardError().startsWith("lumotune-sim: "));
  }
}
