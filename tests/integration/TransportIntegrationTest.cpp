// Guards the real transports: bytes both ways over loopback TCP, UDP and a pseudo-terminal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "TMycomm.h"
#include "TQtRuntime.h"
#include "T_Utils.h"
#include "TestSupport.h"

namespace {
// Pumps the real event loop until pred() holds or ms pass.
bool WaitUntil(TRuntime& rt, int ms, const std::function<bool()>& pred) {
  const int64_t start = rt.TickCount();
  while (!pred()) {
    if (rt.TickCount() - start >= ms) return false;
    rt.ProcessMessages(20);
  }
  return true;
}

// A pseudo-terminal in raw mode both ways, the test's end non-blocking: the
// serial line of a device. Its name goes to TMycomm::SetDevicePath.
struct TRawPty {
  int master = -1, slave = -1;
  char name[256] = {0};
  bool Open() {
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    for (const int fd : {slave, master}) {
      termios tio{};
      tcgetattr(fd, &tio);
      cfmakeraw(&tio);
      tcsetattr(fd, TCSANOW, &tio);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
};

// Points comm at server over TCP and opens it.
void OpenTcp(TMycomm& comm, const QTcpServer& server) {
  comm.SetCommOnIp(true);
  comm.SetSocketProto(protoTCP);
  comm.SetSocketAddress("127.0.0.1");
  comm.SetSocketPort(server.serverPort());
  comm.Open();
}
}  // namespace

class TransportIntegrationTest : public ::testing::Test {
 protected:
  TQtRuntime rt;
  TRuntimeScope scope{rt};
};

TEST_F(TransportIntegrationTest, Tcp_BytesBothWaysAndLineEvent) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  TMycomm comm;
  std::vector<int> states;
  comm.OnChangeState = [&](int, int n) { states.push_back(n); };
  OpenTcp(comm, server);
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return comm.Active() && server.hasPendingConnections(); }));
  QTcpSocket* dev = server.nextPendingConnection();
  comm.WriteText("[01000001]");
  QByteArray got;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    got += dev->readAll();
    return got.size() >= 10;
  }));
  EXPECT_EQ(got, QByteArray("[01000001]"));

  comm.SetEventChar('>');
  comm.SetMonitorEvents(ceRxFlag);
  QByteArray line;
  comm.OnRxFlag = [&] { line += comm.ReadText(); };
  dev->write("<0100AB>");
  dev->flush();
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return !line.isEmpty(); }));
  EXPECT_EQ(line, QByteArray("<0100AB>"));

  EXPECT_FALSE(comm.ClosedByPeer());
  dev->disconnectFromHost();  // the device drops the link: state goes to closed
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return !comm.Active(); }));
  EXPECT_EQ(states.back(), 8);
  EXPECT_TRUE(comm.ClosedByPeer()) << "the user is told who ended it";
  EXPECT_TRUE(comm.LinkLost());
}

TEST_F(TransportIntegrationTest, OpenFailures_NameTheReason) {
  quint16 port = 0;
  {
    QTcpServer gone;  // a loopback port that nobody listens on any more
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    port = gone.serverPort();
  }
  TMycomm comm;
  std::vector<int> states;
  comm.OnChangeState = [&](int, int n) { states.push_back(n); };
  comm.SetCommOnIp(true);
  comm.SetSocketProto(protoTCP);
  comm.SetSocketAddress("127.0.0.1");
  comm.SetSocketPort(port);
  comm.Open();
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return !comm.LastError().isEmpty(); }));
  EXPECT_EQ(comm.LastError(), "connection refused");
  EXPECT_FALSE(comm.ClosedByPeer());
  EXPECT_FALSE(comm.Active());

  TMycomm serial;
  serial.SetDevicePath("/dev/no-such-port-here");
  serial.Open();
  EXPECT_FALSE(serial.Active());
  EXPECT_EQ(serial.LastError(), "no such port");
}

TEST_F(TransportIntegrationTest, Udp_AnswersFromDeviceOnlyForeignDatagramsDropped) {
  // The device listens on 127.0.0.2 so that the tool can bind the same port number.
  QUdpSocket device;
  ASSERT_TRUE(device.bind(QHostAddress("127.0.0.2"), 0, QAbstractSocket::ShareAddress));
  const quint16 port = device.localPort();
  TMycomm comm;
  comm.SetCommOnIp(true);
  comm.SetSocketProto(protoUDP);
  comm.SetSocketAddress("127.0.0.2");
  comm.SetSocketPort(port);
  comm.Open();
  ASSERT_TRUE(comm.Active());
  EXPECT_EQ(comm.NetTransport()->LocalPort(), port);

  comm.WriteText("[010BFFFFFFFF73]");
  QNetworkDatagram req;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    if (device.hasPendingDatagrams()) req = device.receiveDatagram();
    return req.isValid();
  }));
  EXPECT_EQ(req.data(), QByteArray("[010BFFFFFFFF73]"));
  EXPECT_EQ(req.senderPort(), port);

  // A stranger on another port talks first; then the device answers.
  QUdpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.2"), 0));
  stranger.writeDatagram("<evil>", req.senderAddress(), port);
  stranger.waitForBytesWritten(100);
  device.writeDatagram("<good>", req.senderAddress(), req.senderPort());
  QByteArray got;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    got += comm.ReadText();
    return got.contains("good");
  }));
  EXPECT_EQ(got, QByteArray("<good>"));
}

// Two devices on one port number (the exporter watching two UDP sites): each
// port object gets its own device's answers, none are swapped or lost.
TEST_F(TransportIntegrationTest, Udp_TwoDevicesSamePort_EachGetsItsOwnAnswers) {
  QUdpSocket devA, devB;
  ASSERT_TRUE(devA.bind(QHostAddress("127.0.0.2"), 0, QAbstractSocket::ShareAddress));
  const quint16 port = devA.localPort();
  ASSERT_TRUE(devB.bind(QHostAddress("127.0.0.3"), port, QAbstractSocket::ShareAddress));
  TMycomm a, b;
  for (auto [comm, host] : {std::pair{&a, "127.0.0.2"}, std::pair{&b, "127.0.0.3"}}) {
    comm->SetCommOnIp(true);
    comm->SetSocketProto(protoUDP);
    comm->SetSocketAddress(host);
    comm->SetSocketPort(port);
    comm->Open();
    ASSERT_TRUE(comm->Active()) << host;
  }
  a.WriteText("[A]");
  b.WriteText("[B]");
  QNetworkDatagram reqA, reqB;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    if (devA.hasPendingDatagrams()) reqA = devA.receiveDatagram();
    if (devB.hasPendingDatagrams()) reqB = devB.receiveDatagram();
    return reqA.isValid() && reqB.isValid();
  }));
  EXPECT_EQ(reqA.data(), QByteArray("[A]"));
  EXPECT_EQ(reqB.data(), QByteArray("[B]"));
  for (int i = 0; i < 3; ++i) {
    devA.writeDatagram("<a>", reqA.senderAddress(), reqA.senderPort());
    devB.writeDatagram("<b>", reqB.senderAddress(), reqB.senderPort());
  }
  QByteArray gotA, gotB;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    gotA += a.ReadText();
    gotB += b.ReadText();
    return gotA.size() >= 9 && gotB.size() >= 9;
  }));
  EXPECT_EQ(gotA, QByteArray("<a><a><a>"));
  EXPECT_EQ(gotB, QByteArray("<b><b><b>"));
}

TEST_F(TransportIntegrationTest, Pty_SerialBytesBothWaysAndLineEvents) {
  TRawPty pty;
  ASSERT_TRUE(pty.Open());
  const int master = pty.master;
  const char* name = pty.name;

  TMycomm comm;
  comm.SetDevicePath(QString::fromLatin1(name));
  comm.SetEventChar('>');
  comm.SetMonitorEvents(ceRxFlag);
  QList<QByteArray> lines;
  comm.OnRxFlag = [&] { lines << comm.ReadText(); };
  comm.Open();
  ASSERT_TRUE(comm.Active());
  close(pty.slave);  // the port holds its own descriptor now

  EXPECT_EQ(comm.WriteText("[02020101]"), 10);
  QByteArray got;
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] {
    char buf[64];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, n);
    return got.size() >= 10;
  }));
  EXPECT_EQ(got, QByteArray("[02020101]"));

  ASSERT_EQ(write(master, "<010203>\r", 9), 9);
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return !lines.isEmpty(); }));
  EXPECT_EQ(lines.front(), QByteArray("<010203>"));
  EXPECT_FALSE(comm.LinkLost());

  // The other side goes away, as a pulled adapter: the port notices by itself.
  std::vector<int> states;
  comm.OnChangeState = [&](int, int n) { states.push_back(n); };
  close(master);
  ASSERT_TRUE(WaitUntil(rt, 2000, [&] { return comm.LinkLost(); }));
  EXPECT_FALSE(comm.Active());
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 8);
  EXPECT_EQ(comm.LastError(), "the port was lost");
}

// A command is written straight to the kernel while nothing waits in the
// transport's buffer; what the kernel does not take then goes through the
// buffer. A write far larger than the kernel takes at once (over TCP), and
// the commands after it, still arrive whole and in order; over a serial line
// too, with a block as large as the protocol sends.
TEST_F(TransportIntegrationTest, WritesLargerThanTheKernelTakes_ArriveWholeAndInOrder) {
  QByteArray big(8 * 1024 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char('A' + (i * 7) % 23);
  const QByteArray after1("[02020101]"), after2("[01000001]");
  const QByteArray expected = big + after1 + after2;

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  TMycomm tcp;
  OpenTcp(tcp, server);
  ASSERT_TRUE(WaitUntil(rt, 3000, [&] { return tcp.Active() && server.hasPendingConnections(); }));
  QTcpSocket* dev = server.nextPendingConnection();
  // Nobody reads yet: the kernel's buffers fill and the rest waits.
  tcp.WriteText(big);
  tcp.WriteText(after1);
  tcp.WriteText(after2);
  QByteArray got;
  ASSERT_TRUE(WaitUntil(rt, 20000, [&] {
    got += dev->readAll();
    return got.size() >= expected.size();
  })) << got.size();
  EXPECT_TRUE(got == expected) << "TCP: " << got.size() << " bytes, in another order";

  TRawPty pty;
  ASSERT_TRUE(pty.Open());
  const int master = pty.master;
  const char* name = pty.name;
  TMycomm serial;
  serial.SetDevicePath(QString::fromLatin1(name));
  serial.Open();
  ASSERT_TRUE(serial.Active());
  close(pty.slave);
  const QByteArray bigLine = big.left(2048);  // a large block of the protocol
  const QByteArray expectedLine = bigLine + after1 + after2;
  serial.WriteText(bigLine);
  serial.WriteText(after1);
  serial.WriteText(after2);
  got.clear();
  ASSERT_TRUE(WaitUntil(rt, 20000, [&] {
    char buf[65536];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, n);
    return got.size() >= expectedLine.size();
  })) << got.size();
  EXPECT_TRUE(got == expectedLine) << "serial: " << got.size() << " bytes, in another order";
  serial.Close();
  close(master);
}
