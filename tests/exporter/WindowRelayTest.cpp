// Guards the window as a site engineer uses it while the exporter watches the
// device: "Connect" over "TCP-IP" to the exporter's relay port must identify
// the device as a direct connection does, and the monitoring must go on.

#include <QListWidget>
#include <QTcpSocket>

#include "ExporterRelayFixture.h"
#include "SimWindow.h"
#include "TMycomm.h"
#include "TSimProcess.h"

TEST_F(ExporterRelay, WindowThroughRelay_ShowsIdentityThenExporterResumes) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--firmware", "3.1.7.2"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));
  {
    auto win = TcpWindow(TempPath("init.ini"), FRelay);
    TForm1& w = *win;
    w.btConnectClick(true);
    ASSERT_TRUE(w.Session().Connected());
    EXPECT_TRUE(w.GotInfo());
    auto* list = w.findChild<QListWidget*>("lbProcInfo");
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "System Fw:3.1.7.2");
    const QByteArray t = Scrape();
    EXPECT_EQ(Value(t, kClient), 1);
    EXPECT_EQ(Value(t, kUp), 1);
    w.btConnectClick(true);  // "Disconnect"
  }
  const QByteArray back = ScrapeUntil(
      [](const QByteArray& t) { return Value(t, kClient) == 0 && !std::isnan(Value(t, kLevel)); },
      4000);
  EXPECT_EQ(Value(back, kUp), 1);
  EXPECT_TRUE(back.contains("firmware=\"3.1.7.2\""));
}

// A window (and a command line) that comes while another client holds the
// relay shows what the relay said, not a silent device, and the other client
// goes on.
TEST_F(ExporterRelay, WindowAndCliWhileAnotherClientHoldsTheRelay_ShowTheRelaysWords) {
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0"}));
  StartExporter(QStringLiteral("tcp:127.0.0.1:%1").arg(sim.TcpPort()));
  // The client that holds the relay: a connection that asks for a meter reply now and then.
  QTcpSocket holder;
  holder.connectToHost(QHostAddress::LocalHost, FRelay);
  ASSERT_TRUE(holder.waitForConnected(2000));
  ScrapeUntil([](const QByteArray& t) { return Value(t, kClient) == 1; }, 5000);
  const auto answered = [&] {
    holder.readAll();
    holder.write("[010BFFFFFFFF73]");
    QByteArray got;
    const int64_t end = qt.TickCount() + 2000;
    while (!got.contains('>') && qt.TickCount() < end)
      qt.ProcessMessages(10), got += holder.readAll();
    return got.startsWith("<010B");
  };
  EXPECT_TRUE(answered());
  {
    auto win = TcpWindow(TempPath("init.ini"), FRelay);
    TForm1& w = *win;
    w.btConnectClick(true);
    EXPECT_FALSE(w.Session().Connected());
    EXPECT_FALSE(w.GotInfo());
    EXPECT_EQ(w.StatusText(),
              QStringLiteral("Cannot connect to 127.0.0.1:%1: the exporter's relay is in use by "
                             "another client; try again when it has finished")
                  .arg(FRelay));
  }
  EXPECT_TRUE(answered()) << "the first client goes on";
  EXPECT_EQ(ExporterLog().count("relay: refused"), 1) << FLog.toStdString();

  // So does the command line.
  QProcess cli;
  cli.start(LUMO_CLI_EXE, {"--tcp", Relay(), "info", "--ini", NoIni()});
  ASSERT_TRUE(cli.waitForFinished(10000));
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  EXPECT_EQ(cli.exitCode(), 1);
  EXPECT_TRUE(
      err.contains("the exporter's relay is in use by another client; try again when it "
                   "has finished"))
      << err.toStdString();
  EXPECT_FALSE(err.contains("no answer")) << err.toStdString();
  EXPECT_TRUE(answered()) << "the first client still goes on";
}
