// Guards RDS writes and reads over real links (loopback TCP and a pseudo-terminal) to lumotune-sim,
// with real time and the port's mode switches.
#include <QProcess>
#include <csignal>
#include <memory>

#include "RdsBlocks.h"
#include "TDecoder.h"
#include "TMycomm.h"
#include "TProcTransfer.h"
#include "TQtRuntime.h"
#include "TRdsModel.h"
#include "TRdsTransfer.h"
#include "TSessionInternals.h"
#include "TSimProcess.h"
#include "TTestHost.h"
#include "TestSupport.h"
#include "blk_comm.h"
#include "u_comm.h"

namespace {

class RdsXferIntegration : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    sim.Stop();
    TLumoRealTimeTest::TearDown();
  }
  // Starts the simulator; returns the announced port or pty path.
  QString Start(const QStringList& args, const QString& tag) {
    return sim.Start(args, {tag}) ? sim.Announced(tag) : QString();
  }

  TSimProcess sim{LUMO_SIM_EXE};
};

TEST_F(RdsXferIntegration, WriteThenReadBack_OverTcpAndPty) {
  for (const bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "tcp" : "pty");
    const QString where =
        Start(tcp ? QStringList{"--tcp", "0"} : QStringList{"--pty"}, tcp ? "TCP" : "PTY");
    ASSERT_FALSE(where.isEmpty());
    {
      TTestHost host;
      TRdsModel& model = host.RdsModel;
      TRdsTransfer& rds = TSessionInternals::RdsTransfer(host);
      TSessionConnection c;
      if (tcp) {
        c.Kind = TSessionConnection::Tcp;
        c.Host = "127.0.0.1";
        c.Port = where.toInt();
      } else {
        c.SerialPath = where;
      }
      host.Connect(c);
      ASSERT_TRUE(host.Connected());

      model.PS.Rows[0] = {"FIRST", "3", true};
      model.PS.Rows[17] = {"LAST", "250", true};
      model.Flags.PI = "C201";
      model.Flags.TA = true;
      model.Flags.StationId = "REAL LINK";
      ASSERT_TRUE(rds.RdsWrite(kRdsPs, kRdsWriteModified));
      ASSERT_TRUE(rds.RdsWrite(kRdsFlags, kRdsWriteAll));

      model.RdsCleanup();
      ASSERT_TRUE(rds.RdsRead(kRdsPs));
      ASSERT_TRUE(rds.RdsRead(kRdsFlags));  // the identity first
      EXPECT_TRUE(host.GotInfo());
      EXPECT_EQ(model.PS.Rows[0].Text, "FIRST   ");
      EXPECT_EQ(model.PS.Rows[17].Duration, "250");
      EXPECT_EQ(model.Flags.PI, "C201");
      EXPECT_TRUE(model.Flags.TA);
      EXPECT_EQ(model.Flags.StationId, "REAL LINK       ");
    }
    sim.Stop();
  }
}

}  // namespace
