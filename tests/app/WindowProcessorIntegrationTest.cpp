// Guards the processor pages over a real link: against lumotune-sim started
// with a model's flags and firmware, a change on a setup tab and on the
// presets tab followed by "Update" ends up in exactly those bytes of the
// device's saved state.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "SimWindow.h"
#include "TMycomm.h"
#include "TSimDevice.h"
#include "TSimProcess.h"

class WindowProcessorIntegration : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    sim.Stop();
    TLumoRealTimeTest::TearDown();
  }
  void TypeAndUpdate(TForm1& w, const char* control, const QString& text) {
    TypeIntoControl(w, control, text);
    QTest::mouseClick(w.findChild<QPushButton*>("cxButton9"), Qt::LeftButton);
  }

  TSimProcess sim{LUMO_SIM_EXE};
};

TEST_F(WindowProcessorIntegration, UpdateOnEachKindOfTab_OnlyThoseBytesOnTheDevice) {
  struct Case {
    const char* flags;
    const char* firmware;
  } cases[] = {{"0x41", "3.1.0.7"}, {"0x08", "3.2.0.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const QString state = TempPath(QStringLiteral("sim%1.state").arg(c.flags));
    // The simulator's plain tables: the first factory preset on air.
    WriteWholeFile(state, TSimDevice().SaveState());
    ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--flags", c.flags, "--firmware",
                           c.firmware, "--state", state}))
        << sim.ErrorOutput().toStdString();
    auto win = TcpWindow(TempPath("init.ini"), sim.TcpPort());
    TForm1& w = *win;
    w.btConnectClick(true);
    ASSERT_TRUE(w.GotInfo());
    const TProcessorData before = w.ProcData;

    TypeAndUpdate(w, "seBassEq", "-2.5");
    TypeAndUpdate(w, "seProcNetPort", "8080");
    EXPECT_FALSE(w.Session().LastGetFailed());
    w.Session().ClosePort();
    ASSERT_EQ(sim.Stop(), 0);

    TSimDevice device;
    ASSERT_TRUE(device.LoadState(ReadWholeFile(state)));
    const auto bytes = [](const auto& r) {
      return QByteArray(reinterpret_cast<const char*>(r.Bytes), sizeof(r.Bytes));
    };
    EXPECT_EQ(ByteDiff(bytes(before.SetupRecord), device.Setup), (QList<int>{78, 79}));
    EXPECT_EQ(ByteDiff(bytes(before.PresetTable[0]), device.Presets[0]), (QList<int>{2, 39}));
    EXPECT_EQ(device.Presets[0][39], char(-25));
  }
}
