// Guards the exporter's automation input end to end: a playout line reaches
// the encoder as one block in its code page while the exporter keeps the
// device's link, a line sent while a relayed client holds the device waits
// for the client to leave, and the monitoring never shows the device down
// for it.
#include <QTcpSocket>

#include "ExporterRelayFixture.h"
#include "TSimDevice.h"
#include "TSimProcess.h"

namespace {

class ExporterInput : public ExporterRelay {
 protected:
  // Sends lines on conn and waits for one answer each.
  QList<QByteArray> Ask(QTcpSocket& conn, const QByteArray& lines, int answers) {
    conn.write(lines);
    QList<QByteArray> got;
    const int64_t end = qt.TickCount() + 10000;
    while (got.size() < answers && qt.TickCount() < end) {
      qt.ProcessMessages(10);
      while (conn.canReadLine()) got << conn.readLine().trimmed();
    }
    return got;
  }
  static inline const QString kQueued = QStringLiteral("lumotune_input_queued{device=\"a\"}");
  static inline const QString kRtOk =
      QStringLiteral("lumotune_input_commands_total{device=\"a\",command=\"rt\",result=\"ok\"}");
};

TEST_F(ExporterInput, LinesAndRelayedClient_OneBlockEachQueuedWhileHeldUpStaysOne) {
  TSimProcess sim(LUMO_SIM_EXE);
  const QString state = TempPath("sim.state");
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--verbose", "--state", state}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()),
                {"--input", "a=127.0.0.1:0"});
  ASSERT_NE(FInput, 0);
  QTcpSocket input;
  input.connectToHost(QHostAddress::LocalHost, FInput);
  ASSERT_TRUE(input.waitForConnected(2000));

  EXPECT_EQ(
      Ask(input, "RT=Zo\xC3\xAB Br\xC3\xBChl \xE2\x80\x93 Caf\xC3\xA9 Noir\nPS=NEWS\nVOLUME=11\n",
          3),
      (QList<QByteArray>{"OK", "OK", "ERR unknown command"}));

  // A client holds the device: the line waits, answered QUEUED.
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(client.waitForConnected(2000));
  QList<QByteArray> seen;
  seen << ScrapeUntil([](const QByteArray& t) { return Value(t, kClient) == 1; }, 5000);
  EXPECT_EQ(Ask(input, "RT2=After the client\n", 1), QList<QByteArray>{"QUEUED"});
  seen << Scrape();
  EXPECT_EQ(Value(seen.last(), kQueued), 1);

  // It follows within seconds of the client leaving, after the new login.
  client.disconnectFromHost();
  const int64_t left = qt.TickCount();
  const int64_t end = left + 10000;
  while (qt.TickCount() < end) {
    seen << Scrape();
    if (Value(seen.last(), kRtOk) == 2) break;
    qt.ProcessMessages(50);
  }
  EXPECT_EQ(Value(seen.last(), kRtOk), 2) << seen.last().constData();
  EXPECT_EQ(Value(seen.last(), kQueued), 0);
  EXPECT_LT(qt.TickCount() - left, 5000);
  for (const QByteArray& t : seen) EXPECT_EQ(Value(t, kUp), 1) << t.constData();

  FExporter.kill();
  FExporter.waitForFinished();
  const QString traffic = sim.ErrorOutput();
  ASSERT_EQ(sim.Stop(), 0);
  EXPECT_EQ(traffic.count("[020300"), 1) << "RadioText 1 in one block";
  EXPECT_EQ(traffic.count("[020200"), 1) << "PS 1 in one block";
  EXPECT_EQ(traffic.count("[020301"), 1) << "RadioText 2 in one block";
  TSimDevice d;
  ASSERT_TRUE(d.LoadState(ReadWholeFile(state)));
  EXPECT_EQ(d.Rt[0].left(24), QByteArray("Zo\xEB Br\xFChl \x96 Caf\xE9 Noir   "));
  EXPECT_EQ(d.Ps[0].left(8), QByteArray("NEWS    "));
  EXPECT_EQ(d.Rt[1].left(17), QByteArray("After the client "));
}

}  // namespace
