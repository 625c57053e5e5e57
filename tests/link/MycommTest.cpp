// Guards the byte port: lost, reordered or doubled bytes and wrong events break every exchange.
#include "TInProcTransport.h"
#include "TMycomm.h"
#include "TestSupport.h"

namespace {
class TRecordingPeer : public TInProcPeer {
 public:
  void FromHost(const QByteArray& d) override { received += d; }
  void Send(const QByteArray& d, int delay = 0) { ToHost(d, delay); }
  QByteArray received;
};
}  // namespace

class MycommTest : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    auto serial = std::make_unique<TInProcSerialTransport>(&serialPeer, &rt);
    auto net = std::make_unique<TInProcNetTransport>(&peer, &rt);
    serialT = serial.get();
    netT = net.get();
    comm = std::make_unique<TMycomm>(std::move(serial), std::move(net));
    comm->OnChangeState = [this](int o, int n) { states.push_back({o, n}); };
  }
  void OpenNet(Tproto proto = protoTCP) {
    comm->SetCommOnIp(true);
    comm->SetSocketProto(proto);
    comm->SetSocketAddress("127.0.0.1");
    comm->SetSocketPort(54000);
    comm->Open();
    rt.RunUntilIdle();
    ASSERT_TRUE(comm->Active());
  }

  TRecordingPeer peer, serialPeer;
  TInProcSerialTransport* serialT = nullptr;
  TInProcNetTransport* netT = nullptr;
  std::unique_ptr<TMycomm> comm;
  std::vector<std::pair<int, int>> states;
};

TEST_F(MycommTest, NetworkChunk_FlagRaisedOnceAfterEventCharQueued) {
  OpenNet();
  comm->SetEventChar('>');
  comm->SetMonitorEvents(ceRxFlag);
  QList<QByteArray> seen;
  comm->OnRxFlag = [&] { seen << comm->ReadText(); };
  peer.Send("<0102AB>xy");
  rt.RunUntilIdle();
  EXPECT_EQ(seen, QList<QByteArray>{"<0102AB>"});
  EXPECT_EQ(comm->ReadBufUsed(), 2);
  EXPECT_EQ(comm->ReadText(), QByteArray("xy"));
}

TEST_F(MycommTest, RxCharEvents_OnlyWhenMonitored) {
  OpenNet();
  int chars = 0, flags = 0;
  comm->OnRxChar = [&](int) { ++chars; };
  comm->OnRxFlag = [&] { ++flags; };
  comm->SetEventChar('>');
  comm->SetMonitorEvents(ceRxChar);
  peer.Send("ab>");
  rt.RunUntilIdle();
  EXPECT_EQ(chars, 3);
  EXPECT_EQ(flags, 0);
}

TEST_F(MycommTest, ReadChar_EmptyAndConsumedBuffers) {
  OpenNet();
  char c = 0;
  EXPECT_FALSE(comm->ReadChar(c));
  EXPECT_EQ(comm->ReadBufUsed(), 0);
  peer.Send("AB");
  rt.RunUntilIdle();
  EXPECT_TRUE(comm->ReadChar(c));
  EXPECT_EQ(c, 'A');
  EXPECT_TRUE(comm->ReadChar(c));
  EXPECT_EQ(c, 'B');
  EXPECT_FALSE(comm->ReadChar(c));
  EXPECT_EQ(comm->ReadBufUsed(), 0);
  EXPECT_EQ(comm->ReadText(), QByteArray());
}

TEST_F(MycommTest, NewBytes_QueueBehindUnreadOnes) {
  OpenNet();
  peer.Send("123");
  rt.RunUntilIdle();
  char c;
  ASSERT_TRUE(comm->ReadChar(c));
  peer.Send("45");
  rt.RunUntilIdle();
  QByteArray got;
  for (int i = 0; i < 4 && comm->ReadChar(c); ++i) got += c;
  EXPECT_EQ(got, QByteArray("2345"));
}

TEST_F(MycommTest, BufferedWrite_ClearsAt65536AndSendsTheRest) {
  OpenNet();
  comm->IPBufferedWriteBegin();
  for (int i = 0; i < 70000; ++i) comm->WriteChar(static_cast<char>('a' + (i % 26)));
  EXPECT_TRUE(netT->Link().Writes.isEmpty());
  comm->IpSendBufferedWriteEnd();
  ASSERT_EQ(netT->Link().Writes.size(), 1);
  const QByteArray& sent = netT->Link().Writes.front();
  EXPECT_EQ(sent.size(), 70000 - 65536);
  EXPECT_EQ(sent.front(), static_cast<char>('a' + (65536 % 26)));
  EXPECT_EQ(comm->WriteBufStreamSize(), 0);
}

TEST_F(MycommTest, NetworkWrites_GoOutAsSeparateWritesAndReturnZero) {
  OpenNet();
  EXPECT_EQ(comm->WriteText("[01000001]"), 0);
  comm->WriteChar('\x1B');
  EXPECT_EQ(netT->Link().Writes, (QList<QByteArray>{"[01000001]", "\x1B"}));
  EXPECT_EQ(peer.received, QByteArray("[01000001]\x1B"));
}

TEST_F(MycommTest, SocketPort_SameValueKeepsSocketOpenNewValueCloses) {
  OpenNet();
  comm->SetSocketPort(54000);
  EXPECT_TRUE(comm->Active());
  EXPECT_EQ(netT->CloseCount, 0);
  comm->SetSocketAddress("127.0.0.1");
  EXPECT_TRUE(comm->Active());
  comm->SetSocketPort(54001);
  EXPECT_FALSE(comm->Active());
  EXPECT_EQ(netT->CloseCount, 1);
  EXPECT_EQ(comm->SocketPort(), 54001);
}

TEST_F(MycommTest, LocalPort_UdpEqualsRemoteTcpAny) {
  OpenNet(protoUDP);
  EXPECT_EQ(netT->LocalPort(), 54000);
  EXPECT_EQ(netT->Proto(), protoUDP);
  comm->Close();
  comm->SetSocketProto(protoTCP);
  comm->Open();
  rt.RunUntilIdle();
  EXPECT_EQ(netT->LocalPort(), 0);
  EXPECT_TRUE(comm->Connected());
}

TEST_F(MycommTest, Udp_CountsAsConnectedOnceBound) {
  comm->SetCommOnIp(true);
  comm->SetSocketProto(protoUDP);
  comm->SetSocketAddress("127.0.0.1");
  comm->SetSocketPort(54000);
  comm->Open();
  EXPECT_TRUE(comm->Active());  // no exchange, no waiting
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().second, 5);
}

TEST_F(MycommTest, Serial_OpenCloseReportStatesFiveAndEight) {
  comm->SetPortNum(3);
  EXPECT_EQ(serialT->PortName(), QString("/dev/ttyS2"));
  comm->Open();
  comm->Close();
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{8, 5}, {0, 8}}));
  serialT->Link().Refuse = true;
  comm->Open();  // failure is swallowed; the port stays closed
  EXPECT_FALSE(comm->Active());
  EXPECT_EQ(states.back(), (std::pair<int, int>{8, 8}));
}

TEST_F(MycommTest, Serial_ChangingEventsReopensAnOpenPort) {
  comm->Open();
  int opens = serialT->OpenCount;
  comm->SetMonitorEvents(ceRxChar);
  EXPECT_TRUE(comm->Active());
  EXPECT_EQ(serialT->OpenCount, opens + 1);
  serialPeer.Send("z");
  int chars = 0;
  comm->OnRxChar = [&](int) { ++chars; };
  rt.RunUntilIdle();
  EXPECT_EQ(chars, 1);
  // Serial writes return the bytes accepted and go out one call each.
  EXPECT_EQ(comm->WriteText("41"), 2);
  EXPECT_EQ(serialT->Link().Writes.back(), QByteArray("41"));
}

TEST_F(MycommTest, ModeSwitch_ClosesTheOtherChannel) {
  comm->Open();
  ASSERT_TRUE(serialT->State() == psConnected);
  comm->SetCommOnIp(true);
  EXPECT_EQ(serialT->State(), psClosed);
  comm->Open();
  rt.RunUntilIdle();
  EXPECT_EQ(netT->State(), psConnected);
  comm->SetCommOnIp(false);
  EXPECT_EQ(netT->State(), psClosed);
}

TEST_F(MycommTest, ModeSwitch_NothingOfTheSerialSessionCarriesOver) {
  comm->Open();
  serialPeer.Send("<stale");  // unread when the user switches to the network
  rt.RunUntilIdle();
  comm->IPBufferedWriteBegin();  // a buffered write begun and ended in serial mode
  comm->IpSendBufferedWriteEnd();
  comm->SetCommOnIp(true);
  comm->Open();
  rt.RunUntilIdle();
  ASSERT_TRUE(comm->Active());

  EXPECT_EQ(comm->ReadBufUsed(), 0);
  peer.Send("<0102AB>");
  rt.RunUntilIdle();
  EXPECT_EQ(comm->ReadText(), QByteArray("<0102AB>"));
  comm->WriteText("[01000001]");
  EXPECT_EQ(peer.received, QByteArray("[01000001]"));
}

TEST_F(MycommTest, Purge_DiscardsQueuedInput) {
  OpenNet();
  peer.Send("stale");
  rt.RunUntilIdle();
  comm->PurgeReadWrite();
  EXPECT_EQ(comm->ReadBufUsed(), 0);
  EXPECT_EQ(comm->ReadText(), QByteArray());
}
