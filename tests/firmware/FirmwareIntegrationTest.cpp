// Guards a real update in real time: an image programmed through a pseudo-terminal into
// lumotune-sim lands in its flash and reads back equal.

#include <signal.h>

#include <QFile>
#include <QProcess>

#include "FirmwareTestUtil.h"
#include "TMycomm.h"
#include "TQtRuntime.h"
#include "TSimDevice.h"
#include "TSimProcess.h"
#include "TestSupport.h"
#include "uploader.h"

namespace {
class FirmwareIntegration : public TLumoTest {};
}  // namespace

TEST_F(FirmwareIntegration, OverPty_ProgramsVerifiesAndFlashEqualsImage) {
  TQtRuntime qt;
  TRuntimeScope realTime(qt);
  const QString state = TempPath("sim.state");
  TSimProcess sim(LUMO_SIM_EXE);
  ASSERT_TRUE(sim.Start({"--pty", "--state", state}, {"PTY"}));
  const QString pty = sim.Announced("PTY");

  QStringList log;
  {
    TMycomm comm;
    comm.SetDevicePath(pty);
    comm.SetMonitorEvents(ceRxChar);
    comm.Open();
    ASSERT_TRUE(comm.Active());
    ClUploader up;
    up.MyComm = &comm;
    up.ReportLines = [&](const QString& l) { log << l.mid(10); };
    up.SetAutoVerify(true);
    ASSERT_TRUE(up.LoadFile([&] {
      const QString p = TempPath("fw.hex");
      WriteWholeFile(p, HexImage(0xF000, Pattern(0x1100, 3)) + HexEof());
      return p;
    }()));
    up.DoPgm();
    EXPECT_EQ(up.PgmStatus(), IDLING);
  }
  EXPECT_TRUE(log.contains("Verifying started")) << log.join('\n').toStdString();
  EXPECT_FALSE(log.contains("Verify failed"));
  EXPECT_EQ(log.last(), "Executing firmware");

  ASSERT_EQ(sim.Stop(), 0);
  TSimDevice dev;
  ASSERT_TRUE(dev.LoadState(ReadWholeFile(state)));
  EXPECT_EQ(dev.FlashImage.mid(0xF000, 0x1100), Pattern(0x1100, 3));
  EXPECT_EQ(dev.FlashImage.mid(0xF000 + 0x1100, 16), QByteArray(16, char(0xFF)));
}
