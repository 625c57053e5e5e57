// Guards the first thing a new user does: "Connect" over real TCP to the
// simulated device and see its identity, with real time and real sockets.

#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <csignal>

#include "SimWindow.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TSimProcess.h"
#include "TestSupport.h"
#include "Unit1.h"

class WindowIntegration : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    sim.Stop();
    TLumoRealTimeTest::TearDown();
  }

  // Starts the simulator on a free TCP port and returns that port.
  int StartSim(const QStringList& extra = {}) {
    return sim.Start(QStringList{"--tcp", "0", "--latency", "0"} + extra) ? sim.TcpPort() : -1;
  }

  TSimProcess sim{LUMO_SIM_EXE};
};

TEST_F(WindowIntegration, ConnectOverLoopbackTcp_IdentifiesSimulator) {
  const int port = StartSim({"--flags", "0x41", "--firmware", "3.2.0.0"});
  ASSERT_GT(port, 0) << sim.ErrorOutput().toStdString();
  auto win = TcpWindow(TempPath("init.ini"), port);
  TForm1& w = *win;
  w.btConnectClick(true);
  ASSERT_TRUE(w.Session().Connected());
  EXPECT_TRUE(w.GotInfo());
  auto* list = w.findChild<QListWidget*>("lbProcInfo");
  ASSERT_EQ(list->count(), 7);
  EXPECT_EQ(list->item(1)->text(), "System Fw:3.2.0.0");
  EXPECT_EQ(w.findChild<QPushButton*>("btConnect")->text(), "Disconnect");
  // Connecting reads everything: 95 item requests with their 50 ms pauses.
  EXPECT_LT(RealElapsedMs(), 15000);
  EXPECT_FALSE(w.Session().LastGetFailed());

  // The keep-alive login stays accepted over the real link.
  EXPECT_EQ(w.Session().LoggedInCode(), 7391);
}
