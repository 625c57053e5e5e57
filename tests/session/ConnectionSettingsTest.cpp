// Guards where the session connects: the settings stored and read back for a
// serial port by number or by path, TCP and UDP, the transport each reaches,
// and the reason shown when the port does not open.
#include <QSignalSpy>

#include "SessionFixture.h"
#include "u_serial_enum.h"

namespace {

class SessionConnection : public SessionTest {
 protected:
  static TSessionConnection Serial(int num, const QString& path = QString()) {
    TSessionConnection c;
    c.SerialPortNum = num;
    c.SerialPath = path;
    return c;
  }
};

TEST_F(SessionConnection, SettingsStoredThenConnected_ReadBackAndOnTheirTransport) {
  using K = TSessionConnection;
  const struct {
    const char* name;
    TSessionConnection c;
    QString serialName;  // the serial transport's port, for a serial kind
  } kCases[] = {
      {"serial by path", Serial(4, "/dev/ttyUSB7"), "/dev/ttyUSB7"},
      // After a path, a number names the port again.
      {"serial by number", Serial(3), ComPortToDevicePath(3)},
      {"TCP", Net(K::Tcp, "10.1.2.3", 54001), QString()},
      {"UDP", Net(K::Udp, "10.1.2.4", 54002), QString()},
      {"serial again after UDP", Serial(12), ComPortToDevicePath(12)},
      {"TCP again after serial", Net(K::Tcp, "192.168.7.9", 6000), QString()},
  };
  ConnectTcp();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QSignalSpy changed(&session, &TDeviceSession::connectionChanged);
    const bool wasOpen = session.Connected();
    session.SetConnectionSettings(c.c);
    // Stored, not opened: an open port is closed.
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(changed.count(), wasOpen ? 1 : 0);
    EXPECT_FALSE(bench.Serial()->State() == psConnected || bench.Net()->State() == psConnected);

    const TSessionConnection got = session.ConnectionSettings();
    EXPECT_EQ(got.Kind, c.c.Kind);
    const bool serial = c.c.Kind == K::Serial;
    if (serial) {
      EXPECT_EQ(got.SerialPath, c.c.SerialPath);
      if (c.c.SerialPath.isEmpty()) EXPECT_EQ(got.SerialPortNum, c.c.SerialPortNum);
      EXPECT_EQ(bench.Serial()->PortName(), c.serialName);
    } else {
      EXPECT_EQ(got.Host, c.c.Host);
      EXPECT_EQ(got.Port, c.c.Port);
      EXPECT_EQ(bench.Net()->Address(), c.c.Host);
      EXPECT_EQ(bench.Net()->RemotePort(), c.c.Port);
    }

    // Connected as stored: the identity request goes out on that transport only.
    bench.Serial()->Link().Writes.clear();
    bench.Net()->Link().Writes.clear();
    bench.Device.ClearRecord();
    ASSERT_TRUE(session.Connect(c.c));
    EXPECT_EQ(session.Identify(), TIdentifyResult::Accepted);
    EXPECT_EQ(bench.Device.Frames, QList<QByteArray>{"010000"});
    EXPECT_EQ(bench.Serial()->Link().Writes.isEmpty(), !serial);
    EXPECT_EQ(bench.Net()->Link().Writes.isEmpty(), serial);
    if (!serial) {
      EXPECT_EQ(bench.Net()->Proto(),
                c.c.Kind == K::Tcp ? TNetTransport::protoTCP : TNetTransport::protoUDP);
      // UDP answers come to the device's own port number.
      EXPECT_EQ(bench.Net()->LocalPort(), c.c.Kind == K::Udp ? c.c.Port : 0);
    }
    EXPECT_EQ(session.ConnectionSettings().Kind, c.c.Kind);
  }
}

TEST_F(SessionConnection, PortDoesNotOpen_ReasonNamesTheTarget) {
  using K = TSessionConnection;
  const struct {
    TSessionConnection c;
    const char* status;
  } kCases[] = {
      {Serial(3), "Cannot connect to COM3: no such port"},
      {Serial(1, "/dev/ttyACM2"), "Cannot connect to /dev/ttyACM2: no such port"},
      {Net(K::Tcp, "10.9.8.7", 4001), "Cannot connect to 10.9.8.7:4001: no such port"},
      {Net(K::Udp, "10.9.8.6", 4002), "Cannot connect to 10.9.8.6:4002: no such port"},
  };
  for (TInProcLink* l : {&bench.Serial()->Link(), &bench.Net()->Link()}) {
    l->Refuse = true;
    l->RefuseReason = "no such port";
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    EXPECT_FALSE(session.Connect(c.c));
    EXPECT_FALSE(session.Connected());
    EXPECT_EQ(session.ConnectError(), "no such port");
    EXPECT_EQ(session.StatusText(), c.status);
    // What was asked is kept for the next try.
    EXPECT_EQ(session.ConnectionSettings().Kind, c.c.Kind);
  }
  EXPECT_TRUE(bench.Device.Received.isEmpty());
  // The port opens again: the reason goes.
  bench.Net()->Link().Refuse = false;
  EXPECT_TRUE(session.Connect(Net(K::Tcp)));
  EXPECT_EQ(session.ConnectError(), "");
}

}  // namespace
