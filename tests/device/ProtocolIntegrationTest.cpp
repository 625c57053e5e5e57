// Guards the protocol on real links: a block write and an item read over
// loopback TCP and over a pseudo-terminal, in real time with short limits.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include "HexUtils.h"
#include "TDecoder.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TScriptPeer.h"
#include "T_Utils.h"
#include "TestSupport.h"
#include "blk_comm.h"
#include "u_comm.h"

namespace {
const uint8_t kBlock[3] = {0x41, 0x42, 0x84};

// Answers the PS write command with CR, the block with ACK and the reads of
// PS items with their reply lines.
QByteArray DeviceAnswer(QByteArray& pending) {
  if (pending.endsWith("[02020101]")) {
    pending.clear();
    return "\r";
  }
  if (pending.endsWith("414284")) {
    pending.clear();
    return QByteArray(1, TCommunicator::chACK);
  }
  for (int i = 0; i < 2; ++i) {
    const QByteArray frame = FrameCommand("0102" + QByteArray("0") + char('0' + i));
    if (pending.endsWith(frame)) {
      pending.clear();
      return MakeReplyLine(1, 2, i, QByteArray(26, '4'));
    }
  }
  return {};
}

bool WaitUntil(TRuntime& rt, int ms, const std::function<bool()>& pred) {
  const int64_t start = rt.TickCount();
  while (!pred()) {
    if (rt.TickCount() - start >= ms) return false;
    rt.ProcessMessages(20);
  }
  return true;
}
}  // namespace

class ProtocolIntegration : public TLumoTest {
 protected:
  // Real time and Qt's event loop instead of the fixture's virtual clock.
  void SetUp() override {
    TLumoTest::SetUp();
    FRealTime = std::make_unique<TRuntimeScope>(qt);
  }
  void TearDown() override {
    FRealTime.reset();
    TLumoTest::TearDown();
  }

  // One write and one two-item read; the port must be open.
  void WriteAndRead(TMycomm& comm) {
    TCommunicator c;
    int errors = 0;
    c.OnError = [&] { ++errors; };
    EXPECT_TRUE(c.TxSafe(comm, "[02020101]", 3, kBlock));
    EXPECT_EQ(errors, 0);

    TGetter getter;
    TDecoder decoder(comm, getter);
    decoder.InstallRxFlagHandler();
    comm.SetEventChar('>');
    decoder.SetLineEventMode(true);
    getter.SetItemWaitTimeMilliSecs(500);
    bool result = false;
    getter.OnGetEnd = [&](int, bool r) { result = r; };
    getter.GetItem(comm, {}, 2, 2);
    EXPECT_TRUE(result);
  }

  TQtRuntime qt;
  std::unique_ptr<TRuntimeScope> FRealTime;
};

TEST_F(ProtocolIntegration, LoopbackTcp_BlockWriteAndItemRead_Succeed) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket* dev = nullptr;
  QByteArray pending;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    dev = server.nextPendingConnection();
    QObject::connect(dev, &QTcpSocket::readyRead, [&] {
      pending += dev->readAll();
      const QByteArray a = DeviceAnswer(pending);
      if (!a.isEmpty()) dev->write(a);
    });
  });
  TMycomm comm;
  comm.SetCommOnIp(true);
  comm.SetSocketProto(protoTCP);
  comm.SetSocketAddress("127.0.0.1");
  comm.SetSocketPort(server.serverPort());
  comm.Open();
  ASSERT_TRUE(WaitUntil(qt, 3000, [&] { return comm.Active() && dev; }));
  WriteAndRead(comm);
}

TEST_F(ProtocolIntegration, PseudoTerminal_BlockWriteAndItemRead_Succeed) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  QByteArray pending;
  QSocketNotifier notifier(master, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char buf[512];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return;
    pending.append(buf, n);
    const QByteArray a = DeviceAnswer(pending);
    if (!a.isEmpty()) {
      EXPECT_EQ(::write(master, a.constData(), a.size()), a.size());
    }
  });
  {
    TMycomm comm;
    comm.SetDevicePath(QString::fromLocal8Bit(name));
    comm.Open();
    ASSERT_TRUE(comm.Active());
    ::close(slave);  // the port holds its own descriptor now
    slave = -1;
    WriteAndRead(comm);
  }
  notifier.setEnabled(false);
  ::close(master);
}
