// Guards the preset workflow a user runs against the device over a real link (lumotune-sim over
// loopback TCP, real time): what was edited and stored must be exactly what the device holds, and a
// preset file must put the same sound on air on another device.
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "PresetPanelHarness.h"
#include "ProcIni.h"
#include "TSimDevice.h"
#include "TSimProcess.h"
#include "u_select_destproc.h"

namespace {

// A session connected to a simulator on a TCP port.
struct TRealLink {
  explicit TRealLink(int port) {
    TSessionConnection c;
    c.Kind = TSessionConnection::Tcp;
    c.Host = "127.0.0.1";
    c.Port = port;
    session.Connect(c);
  }
  TTestHost session;
  TProcessorData& data = session.ProcData;
};

class PresetPanelIntegration : public TLumoRealTimeTest {
 protected:
  void SetUp() override {
    TLumoRealTimeTest::SetUp();
    TDialogs::SetCurrent(&files);
  }
  void TearDown() override {
    sim.Stop();
    TDialogs::SetCurrent(&dialogs);
    EXPECT_TRUE(files.Unexpected().isEmpty()) << files.Unexpected().join("; ").toStdString();
    TLumoRealTimeTest::TearDown();
  }
  // Starts a simulator that keeps its state in file; returns its port.
  // The device starts from the simulator's plain tables (no modified preset,
  // the first factory preset on air) unless the state file already exists.
  int StartSim(const QString& state) {
    if (!QFile::exists(state)) WriteWholeFile(state, TSimDevice().SaveState());
    return sim.Start({"--tcp", "0", "--state", state}) ? sim.TcpPort() : -1;
  }
  // The device's tables as it saved them on exit.
  static TSimDevice Saved(const QString& state) {
    TSimDevice d;
    EXPECT_TRUE(d.LoadState(ReadWholeFile(state)));
    return d;
  }

  TFileOptionsDialogs files;
  TSimProcess sim{LUMO_SIM_EXE};
};

TEST_F(PresetPanelIntegration, EditUpdateStoreThenLoadOnAnotherDevice_SameBytes) {
  const QString first = TempPath("first.state"), fresh = TempPath("fresh.state");
  const QString file = TempPath("stored.varko");
  QByteArray stored;
  {
    const int port = StartSim(first);
    ASSERT_GT(port, 0) << sim.ErrorOutput().toStdString();
    TRealLink l(port);
    ASSERT_TRUE(l.session.Connected());
    TProcPreset controls;
    TPresetPanelRig rig(l.session, controls);
    rig.panel->btReadProcessorClick();
    ASSERT_EQ(rig.list->count(), 18);

    rig.DoubleClick(4);  // a factory preset
    ASSERT_EQ(l.session.PresetState().Remembered(), 4);
    controls.Bytes[30] = 0x96;  // AGC drive 15.0 dB
    controls.Bytes[31] = 0;
    auto* name = rig.Find<QLineEdit>("edProcName");
    name->selectAll();
    QTest::keyClicks(name, "JAZZ LATE");
    QTest::mouseClick(rig.Find<QPushButton>("cxButton9"), Qt::LeftButton);
    ASSERT_EQ(rig.list->count(), 19);
    ASSERT_TRUE(rig.Find<QPushButton>("btSaveProcOnair")->isEnabled());

    TfrmDestPreset& dlg = rig.panel->DestDialog();
    std::function<void()> choose = [&] {
      if (!dlg.isVisible()) return QTimer::singleShot(10, choose);
      QListWidget* dest = dlg.lvPresetName();
      QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                        dest->visualItemRect(dest->item(3)).center());
      QTest::mouseClick(dlg.findChild<QPushButton*>("btOK"), Qt::LeftButton);
    };
    QTimer::singleShot(0, choose);
    QTest::mouseClick(rig.Find<QPushButton>("btSaveProcOnair"), Qt::LeftButton);
    EXPECT_EQ(rig.list->item(13)->text(), "JAZZ LATE       ") << "read back";

    files.ExpectFile(file);
    rig.panel->Save2()->actions()[3]->trigger();
    stored = QByteArray(reinterpret_cast<const char*>(l.data.PresetTable[14].Bytes), kPresetSize);
    l.session.ClosePort();
  }
  ASSERT_EQ(sim.Stop(), 0);
  const TSimDevice device = Saved(first);
  QByteArray expected = device.Presets[5];  // the factory preset activated (list index 4)
  expected[2] = 13;                         // the slot byte the device gives user preset 3
  expected.replace(3, 16, "JAZZ LATE       ");
  expected[30] = char(0x96);
  expected[31] = 0;
  EXPECT_EQ(device.Presets[14], expected) << "the device's user preset 3";
  EXPECT_EQ(stored, expected) << "what the tool read back";

  {
    const int port = StartSim(fresh);
    ASSERT_GT(port, 0) << sim.ErrorOutput().toStdString();
    TRealLink l(port);
    ASSERT_TRUE(l.session.Connected());
    TProcPreset controls;
    TPresetPanelRig rig(l.session, controls);
    rig.panel->btReadProcessorClick();
    files.ExpectFile(file);
    rig.panel->Load2Click();
    EXPECT_EQ(rig.list->currentRow(), 18);
    l.session.ClosePort();
  }
  ASSERT_EQ(sim.Stop(), 0);
  const TSimDevice other = Saved(fresh);
  // A file holds what the program interprets; the device's own bytes
  // (32-33, 37, 43-46) arrive as 0.
  QByteArray onAir = expected;
  onAir[2] = 18;
  for (int o : {32, 33, 37, 43, 44, 45, 46}) onAir[o] = 0;
  EXPECT_EQ(other.Presets[0], onAir);
  EXPECT_EQ(other.Presets[19].mid(3), onAir.mid(3));
}

}  // namespace
