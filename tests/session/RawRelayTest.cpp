// Guards the session a relayed client borrows: its bytes reach the device
// unchanged, the device's answers go to the relay and not to the decoder,
// and once the relay gives the port back the session's own verbs work again.
#include <QSignalSpy>

#include "SessionFixture.h"
#include "blk_frame.h"

namespace {

class SessionRawRelay : public SessionTest {};

TEST_F(SessionRawRelay, ClientBytesOnEachConnection_DeviceGetsThemRelayGetsTheAnswers) {
  using K = TSessionConnection;
  TSessionConnection serial;
  serial.SerialPath = "/dev/ttyS4";
  const struct {
    const char* name;
    TSessionConnection c;
  } kCases[] = {{"serial", serial}, {"TCP", Net(K::Tcp)}, {"UDP", Net(K::Udp)}};
  // A client's identity and meter requests, sent in pieces as a socket may cut them.
  const QByteArray request = FrameCommand("010000") + FrameCommand("010BFFFFFFFF");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session.Connect(c.c));
    bench.Device.ClearRecord();
    QSignalSpy identity(&session, &TDeviceSession::identityReceived);
    QSignalSpy meters(&session, &TDeviceSession::meterReply);
    QByteArray relayed;
    session.SetRawReceiver([&](const QByteArray& b) { relayed += b; });

    session.WriteRaw(request.left(5));
    session.WriteRaw(request.mid(5));
    rt.Advance(50);
    EXPECT_EQ(bench.Device.Received, request);
    EXPECT_EQ(relayed, bench.Device.Sent);
    EXPECT_EQ(relayed.count('>'), 2);
    EXPECT_TRUE(identity.isEmpty()) << "the client's answers are not the session's";
    EXPECT_TRUE(meters.isEmpty());
    EXPECT_FALSE(session.GotInfo());

    // Given back: the decoder has the answers again, the relay nothing more.
    session.SetRawReceiver(nullptr);
    relayed.clear();
    EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
    session.SendMeterRequest();
    rt.Advance(50);
    ASSERT_EQ(meters.count(), 1);
    EXPECT_EQ(meters[0][0].toByteArray().size(), bench.Device.MeterSize());
    EXPECT_TRUE(relayed.isEmpty());
    session.Disconnect();
  }
}

TEST_F(SessionRawRelay, ReceiverReplacedThenGivenBackTwice_PortKeepsItsOwnReceiver) {
  ConnectTcp();
  QByteArray first, second;
  session.SetRawReceiver([&](const QByteArray& b) { first += b; });
  session.SetRawReceiver([&](const QByteArray& b) { second += b; });
  session.WriteRaw(FrameCommand("010000"));
  rt.Advance(50);
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(second, bench.Device.Sent);
  session.SetRawReceiver(nullptr);
  session.SetRawReceiver(nullptr);  // the relay's end and its worker's both give it back
  EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
  EXPECT_EQ(session.InfoRecord().ModelFlags(), bench.Device.ModelFlags);
}

TEST_F(SessionRawRelay, CutLineLeftInThePort_PurgedAndTheNextAnswerDecoded) {
  ConnectTcp();
  ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
  bench.Device.FixedMeters = QByteArray::fromHex("0312233445566778899AABBCCDDEEFF0");
  // What a relayed client's cut-off answer leaves: the start of a line, no end.
  bench.Net()->Link().Deliver("<010B00FFFF", 0);
  rt.Advance(10);
  session.PurgeReceived();
  QSignalSpy meters(&session, &TDeviceSession::meterReply);
  session.SendMeterRequest();
  rt.Advance(50);
  ASSERT_EQ(meters.count(), 1);
  EXPECT_EQ(meters[0][0].toByteArray(), bench.Device.MeterRecord());
}

}  // namespace
