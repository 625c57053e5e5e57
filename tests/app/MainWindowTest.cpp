// Guards what a user sees first: settings applied at start, connect and
// identify, the pages each model gets, passcode login and change, status and abort.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include "ItemTypes.h"
#include "TAppSecrets.h"
#include "TIniDocument.h"
#include "TProcPoller.h"
#include "TProcTransfer.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {
// Settings text that starts the window on TCP to the loopback address on port 54000, where the
// bench's network transport answers.
const QByteArray kTcpIni =
    "[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\nIpPort=54000\r\n";

// Collects every tab's caption by walking count(), hidden tabs included.
QStringList TabCaptions(const QTabWidget* t) {
  QStringList l;
  for (int i = 0; i < t->count(); ++i) l << t->tabText(i);
  return l;
}

// Finds the page by object name and reports whether its tab in pcRDS is visible.
bool TabShown(const TForm1& w, const char* page) {
  QTabWidget* tabs = w.pcRDS();
  return tabs->isTabVisible(tabs->indexOf(w.findChild<QWidget*>(page)));
}

// Texts of the identity list lbProcInfo, in order.
QStringList Lines(const TForm1& w) {
  QStringList l;
  auto* list = w.findChild<QListWidget*>("lbProcInfo");
  for (int i = 0; i < list->count(); ++i) l << list->item(i)->text();
  return l;
}
}  // namespace

class MainWindow : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    // Each test gets its own init.ini in the temporary folder. A test that wants settings writes
    // the file before Make.
    FIni = TempPath("init.ini");
  }

  // Builds the window on the bench's serial and network transports, with ports as the enumerated
  // names. Halt records the exit code in halted instead of ending the process. FormActivate runs
  // the start-up work before the window is returned.
  std::unique_ptr<TForm1> Make(QStringList ports = {}) {
    TForm1Deps d;
    d.IniPath = FIni;
    d.Serial = bench.MakeSerialTransport();
    d.Net = bench.MakeNetTransport();
    d.EnumPorts = [ports] { return ports; };
    d.Halt = [this](int code) { halted = code; };
    auto w = std::make_unique<TForm1>(std::move(d));
    w->FormActivate();
    return w;
  }

  // Connect over TCP to the simulated device, as a user click does.
  std::unique_ptr<TForm1> Connected() {
    WriteWholeFile(FIni, kTcpIni);
    auto w = Make();
    w->btConnectClick(true);
    return w;
  }

  // Frames the simulated device recorded, in arrival order, whose text starts with head.
  // ClearRecord empties this list between phases of a test.
  QList<QByteArray> FramesStartingWith(const QByteArray& head) const {
    QList<QByteArray> out;
    for (const QByteArray& f : bench.Device.Frames)
      if (f.startsWith(head)) out << f;
    return out;
  }

  // A missing child counts as a test failure naming it.
  template <class T>
  static T* Find(const TForm1& w, const char* name) {
    T* o = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(o, nullptr) << name;
    return o;
  }

  // Sends the setup read with the station ID bytes set to id, through the
  // session's verb; true when the device confirmed it.
  static bool SendSetupWithStationId(TForm1& w, const QByteArray& id) {
    // Starts from the window's current setup record, so only the 16 station ID bytes at offset 5
    // differ. Every caller passes exactly 16 characters, matching edStationID's maximum length.
    TProcSetup setup = w.Session().ProcData.SetupRecord;
    std::copy_n(id.constData(), 16, setup.Bytes + 5);
    return w.Session().SendSetup(setup);
  }

  // bench runs on rt, the clock behind Advance and TickCount. halted stays -1 until Halt is
  // called, and tests compare it with 0 to see whether the program was ended.
  TSimBench bench{&rt};
  QString FIni;
  int halted = -1;
};

TEST_F(MainWindow, FirstStart_DefaultsShownAndFileCreated) {
  auto w = Make();
  auto* ports = Find<QComboBox>(*w, "cbSerialPort");
  // The list holds COM1 to COM255 when the enumerator returns nothing. Index 0 matches the default
  // Serialport of 1.
  EXPECT_EQ(ports->count(), 255);
  EXPECT_EQ(ports->currentIndex(), 0);
  EXPECT_EQ(ports->itemText(254), "COM255");
  EXPECT_EQ(Find<QSpinBox>(*w, "seIpPort")->value(), 54000);
  // TCP to the device's factory address, ready for "Connect".
  EXPECT_EQ(w->InterfaceIndex(), 1);
  EXPECT_TRUE(Find<QRadioButton>(*w, "rbConnIntface_1")->isChecked());
  EXPECT_FALSE(Find<QWidget>(*w, "edIP")->isHidden());
  EXPECT_EQ(Find<QLineEdit>(*w, "edIP")->text(), "192.168.1.50");
  EXPECT_EQ(Find<QLineEdit>(*w, "edPassCode")->text(), TAppSecrets::Current().DefaultPassCode);
  const TSessionConnection conn = w->Session().ConnectionSettings();
  EXPECT_EQ(conn.Kind, TSessionConnection::Tcp);
  EXPECT_EQ(conn.Host, "192.168.1.50");
  EXPECT_EQ(conn.SerialPortNum, 1);
  EXPECT_FALSE(w->Session().Connected());
  EXPECT_TRUE(w->windowTitle().startsWith("Lumotune  Ver. "));

  // First start wrote the passcode and flag keys, as the settings test also checks.
  TIniDocument ini(FIni);
  EXPECT_TRUE(ini.ValueExists("General", "PassCode"));
  EXPECT_TRUE(ini.ValueExists("General", "US_PTY"));
}

TEST_F(MainWindow, ShownWithoutActivation_CaptionAndStartStateStillSet) {
  // Desktops without a window manager, or with focus-stealing prevention, show
  // the window without activating it.
  TForm1Deps d;
  d.IniPath = FIni;
  d.EnumPorts = [] { return QStringList(); };
  d.Halt = [this](int code) { halted = code; };
  TForm1 w(std::move(d));
  w.setAttribute(Qt::WA_ShowWithoutActivating);
  w.show();
  // FormActivate is never called here, so showing alone must set the caption. The station ID field
  // stays hidden until a device is identified.
  EXPECT_EQ(w.windowTitle(), MainCaption(GetExeVersion()));
  EXPECT_TRUE(Find<QWidget>(w, "edStationID")->isHidden());
}

TEST_F(MainWindow, Layout_PagesMenusAndHiddenUpdateTab) {
  auto w = Make();
  // Fixed window size. The tab lists include tabs that are hidden.
  EXPECT_EQ(w->size(), QSize(695, 515));
  EXPECT_EQ(TabCaptions(w->pcRDS()),
            (QStringList{"Connection", "Processor Params", "RDS Generator", "Firmware Update"}));
  EXPECT_EQ(TabCaptions(w->pcProcessor()),
            (QStringList{"Processor Presets", "AUDIO Input-Output", "System", "ITU1770 Limiter"}));
  EXPECT_EQ(TabCaptions(w->pcRdsPages()), (QStringList{"Flags", "PS", "RadioText", "AFList"}));
  EXPECT_EQ(TabCaptions(w->pcProcSubMenu()), (QStringList{"AGC", "Multiband", "Bass EQ"}));
  // Firmware Update and RDS Generator exist but stay hidden before identification, and the
  // connection page is current.
  EXPECT_FALSE(TabShown(*w, "pageUpdate"));
  EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
  EXPECT_EQ(w->pcRDS()->currentWidget()->objectName(), "pageGeneral");

  QStringList bar;
  for (QAction* a : Find<QToolBar>(*w, "barMenu")->actions())
    bar << a->objectName() + "=" + a->text();
  // Five toolbar entries. The four menus are hidden until identification, while Abort is never in
  // the hidden list.
  EXPECT_EQ(bar, (QStringList{"btPassCodeMnu=PassCode", "btProcessorMnu=Processor", "btRdsMnu=RDS",
                              "btSystemMnu=System", "btMnuAbort=Abort"}));
  for (const char* hidden : {"btPassCodeMnu", "btProcessorMnu", "btRdsMnu", "btSystemMnu"})
    EXPECT_FALSE(Find<QAction>(*w, hidden)->isVisible()) << hidden;
  QStringList file;
  for (QAction* a : w->FileMenu()->actions()) file << a->text();
  EXPECT_EQ(file, (QStringList{"Load configuration", "Save configuration"}));

  // Nothing on the connection page is cut off with the fonts of this system.
  for (QWidget* c : w->findChild<QWidget*>("pageGeneral")->findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c)) {
      EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString();
    }
  }
}

TEST_F(MainWindow, ControlsEnabledAndGotInfo_SwitchExactlyTheirControls) {
  auto w = Make();
  const char* kCommands[] = {"gbRdsPageCmds", "btReadCoder",    "btProgramCoder",
                             "btInfo",        "AdvGlowButton3", "AdvGlowButton4",
                             "cbSerialPort",  "gbProcCmds",     "btUpdateSID"};
  // Disabling covers the device commands and the File menu. Connect, Abort, the passcode and the
  // interface choice stay usable, so the user can still connect or stop.
  w->SetControlsEnabled(false);
  for (const char* n : kCommands) EXPECT_FALSE(Find<QWidget>(*w, n)->isEnabled()) << n;
  EXPECT_FALSE(w->FileMenu()->menuAction()->isEnabled());
  for (const char* n : {"btConnect", "btAbort", "edPassCode", "rbConnIntface"})
    EXPECT_TRUE(Find<QWidget>(*w, n)->isEnabled()) << n;
  w->SetControlsEnabled(true);
  // (gbProcCmds sits on the processor page, which GotInfo disables as a whole.)
  for (const char* n : kCommands)
    EXPECT_FALSE(Find<QWidget>(*w, n)->testAttribute(Qt::WA_ForceDisabled)) << n;

  // Menus count as enabled only while shown, as after an identification.
  for (const char* n : {"btPassCodeMnu", "btProcessorMnu", "btSystemMnu", "btRdsMnu"})
    Find<QAction>(*w, n)->setVisible(true);
  const int proc = w->pcRDS()->indexOf(Find<QWidget>(*w, "pgAudioProcessor"));
  // With the menus shown, SetGotInfo switches the processor tab and three menus together. The RDS
  // menu stays enabled either way.
  for (bool on : {true, false}) {
    w->SetGotInfo(on);
    EXPECT_EQ(w->pcRDS()->isTabEnabled(proc), on);
    for (const char* n : {"btPassCodeMnu", "btProcessorMnu", "btSystemMnu"})
      EXPECT_EQ(Find<QAction>(*w, n)->isEnabled(), on) << n;
    EXPECT_TRUE(Find<QAction>(*w, "btRdsMnu")->isEnabled());
  }
}

// Same values as the settings test. 7 gives index 0 with the serial fields, and -1 stays -1 and
// still shows the serial fields. Only a positive index yields a network connection kind.
TEST_F(MainWindow, CommInterfaceSetting_SelectsInterfaceAndFields) {
  const struct {
    const char* value;
    int index;
    bool serialFields;
  } kCases[] = {{"7", 0, true}, {"2", 2, false}, {"1", 1, false}, {"-1", -1, true}};
  for (const auto& c : kCases) {
    WriteWholeFile(FIni, QByteArray("[General]\r\nCommInterface=") + c.value + "\r\n");
    auto w = Make();
    EXPECT_EQ(w->InterfaceIndex(), c.index) << c.value;
    EXPECT_EQ(!Find<QWidget>(*w, "cbSerialPort")->isHidden(), c.serialFields) << c.value;
    EXPECT_EQ(!Find<QWidget>(*w, "edIP")->isHidden(), !c.serialFields) << c.value;
    EXPECT_EQ(!Find<QWidget>(*w, "seIpPort")->isHidden(), !c.serialFields) << c.value;
    EXPECT_EQ(Find<QLabel>(*w, "lbComStatus")->text(), c.serialFields ? "Serial port:" : "Ip:");
    EXPECT_EQ((w->Session().ConnectionSettings().Kind != TSessionConnection::Serial), c.index > 0)
        << c.value;
  }
}

TEST_F(MainWindow, SerialportSetting_SelectsEntryEvenInFriendlyForm) {
  WriteWholeFile(FIni, "[General]\r\nSerialport=3\r\n");
  auto w = Make({"COM3:USB Serial Port (COM3)", "COM300:not in the list"});
  auto* ports = Find<QComboBox>(*w, "cbSerialPort");
  // The enumerated "COM3:..." takes COM3's place at index 2, and COM2 keeps its plain name.
  // "COM300:..." does not match Serialport 3, and the session still uses port 3.
  EXPECT_EQ(ports->currentIndex(), 2);
  EXPECT_EQ(ports->currentText(), "COM3:USB Serial Port (COM3)");
  EXPECT_EQ(ports->itemText(1), "COM2");
  EXPECT_EQ(w->Session().ConnectionSettings().SerialPortNum, 3);
}

// An address typed but never used to connect is not written at close, and the close calls Halt
// with 0.
TEST_F(MainWindow, TypedAddressNeverUsed_NotSavedAtClose) {
  WriteWholeFile(FIni, "[General]\r\nCommInterface=1\r\nIpAddress=10.0.0.1\r\n");
  auto w = Make();
  Find<QLineEdit>(*w, "edIP")->setText("10.9.9.9");
  w->close();
  EXPECT_EQ(halted, 0);
  TIniDocument ini(FIni);
  EXPECT_EQ(ini.ReadString("General", "IpAddress"), "10.0.0.1");
  EXPECT_EQ(ini.ReadInteger("General", "CommInterface", -1), 1);
}

TEST_F(MainWindow, ConnectTcp_IdentifiesAndSavesSettings) {
  auto w = Connected();
  // The connect click reads the identity: seven lines, led by the product name.
  EXPECT_TRUE(w->GotInfo());
  EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Disconnect");
  EXPECT_EQ(Lines(*w).value(0), "  LUMO FM-4");
  EXPECT_EQ(Lines(*w).size(), 7);
  EXPECT_EQ(FramesStartingWith("02F000"),
            QList<QByteArray>{"02F0001CDF"});  // login before the read
  EXPECT_TRUE(TabShown(*w, "pgAudioProcessor"));
  // Tab 1 of pcRDS is Processor Params, which the identification enables.
  EXPECT_TRUE(w->pcRDS()->isTabEnabled(1));
  EXPECT_TRUE(Find<QAction>(*w, "btPassCodeMnu")->isVisible()) << "has its entries";
  // Emptying a menu must hide its toolbar button. Refilling it, with a placeholder entry when it
  // had none, must show and enable it again.
  for (const char* n : {"btPassCodeMnu", "btProcessorMnu", "btSystemMnu"}) {
    // A drop-down button that would open nothing is hidden until it has entries.
    QAction* button = Find<QAction>(*w, n);
    auto* menu = qobject_cast<QMenu*>(button->parent());
    ASSERT_TRUE(menu) << n;
    const QList<QAction*> entries = menu->actions();
    for (QAction* a : entries) menu->removeAction(a);
    EXPECT_FALSE(button->isVisible()) << n;
    menu->addActions(entries.isEmpty() ? QList<QAction*>{new QAction("Entry", menu)} : entries);
    EXPECT_TRUE(button->isVisible()) << n;
    EXPECT_TRUE(button->isEnabled()) << n;
  }
  // A successful connect shows no dialog.
  EXPECT_TRUE(dialogs.Shown().isEmpty());

  // Coming back to the window (from a dialog or another program) keeps the device.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w.get(), &activate);
  EXPECT_TRUE(w->GotInfo());
  EXPECT_EQ(Lines(*w).size(), 7);

  // The connect saved the settings; the disconnect leaves the file alone.
  TIniDocument ini(FIni);
  // Serialport and the WindowPos keys show that the connect saved the settings.
  EXPECT_EQ(ini.ReadInteger("General", "Serialport", -1), 1);
  EXPECT_TRUE(ini.ValueExists("WindowPos", "H"));
  const QByteArray saved = ReadWholeFile(FIni);
  // A marker appended after the connect must survive the disconnect byte for byte, which proves
  // the disconnect wrote nothing.
  WriteWholeFile(FIni, saved + "Marker=1\r\n");
  w->btConnectClick(true);
  EXPECT_FALSE(w->GotInfo());
  EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Connect");
  EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
  EXPECT_TRUE(Lines(*w).isEmpty());
  EXPECT_EQ(ReadWholeFile(FIni), saved + "Marker=1\r\n");
}

TEST_F(MainWindow, ResetDeviceView_ZeroesRecordsAndEveryProcessorEditor) {
  auto w = Connected();
  // Editors of the processor pages, on different pages, and the preset name.
  auto* spin = Find<QDoubleSpinBox>(*w, "seAGCDrive");
  spin->setValue(7);
  auto* dspin = Find<QDoubleSpinBox>(*w, "seMpxOutputLevel");
  dspin->setValue(1.5);
  auto* check = Find<QCheckBox>(*w, "cbRdsEnabled");
  check->setChecked(true);
  auto* name = Find<QLineEdit>(*w, "edProcName");
  name->setText("Preset 1");
  // Byte 5 starts the station ID in the setup record. The PS text and the nonzero magic are set so
  // the reset can be seen clearing each of them.
  w->ProcData.SetupRecord.Bytes[5] = 0x41;
  w->RdsModel.PS.Rows[0].Text = "RADIO";
  ASSERT_NE(w->InfoRecord().Magic(), 0);

  w->btConnectClick(true);  // disconnect
  EXPECT_EQ(spin->value(), 0);
  EXPECT_EQ(dspin->value(), 0.0);
  EXPECT_FALSE(check->isChecked());
  EXPECT_TRUE(name->text().isEmpty());
  EXPECT_EQ(w->ProcData.SetupRecord.Bytes[5], 0);
  EXPECT_EQ(w->InfoRecord().Magic(), 0);
  EXPECT_TRUE(w->RdsModel.PS.Rows[0].Text.isEmpty());
}

TEST_F(MainWindow, ModelFlags_DecidePagesMenusAndStationIdPlace) {
  // In ModelFlags, bit 0x01 gives the RDS page and menu, 0x40 an MPX model and 0x08 a TV model. So
  // 0x41 takes the RDS path and 0x08 the path without it.
  for (int flags : {0x41, 0x08}) {
    bench.Device.ModelFlags = static_cast<uint8_t>(flags);
    auto w = Connected();
    const bool rds = flags & 0x01;
    SCOPED_TRACE(flags);
    ASSERT_TRUE(w->GotInfo());
    EXPECT_EQ(TabShown(*w, "pageRDSGen"), rds);
    EXPECT_EQ(Find<QAction>(*w, "btRdsMnu")->isVisible(), rds);
    EXPECT_EQ(w->Session().IsMpx(), bool(flags & 0x40));
    EXPECT_EQ(w->Session().IsTV(), bool(flags & 0x08));
    auto* label = Find<QLabel>(*w, "lbStationID");
    auto* edit = Find<QLineEdit>(*w, "edStationID");
    auto* update = Find<QPushButton>(*w, "btUpdateSID");
    EXPECT_FALSE(edit->isHidden());
    EXPECT_FALSE(label->isHidden());
    if (rds) {
      EXPECT_EQ(edit->parentWidget(), w->gbFlags());
      EXPECT_TRUE(update->isHidden());
    } else {
      auto* info = Find<QWidget>(*w, "lbProcInfo");
      // On the connection page's scrolled content, beside the identity.
      EXPECT_EQ(edit->parentWidget(), info->parentWidget());
      EXPECT_TRUE(Find<QWidget>(*w, "pageGeneral")->isAncestorOf(edit));
      // Without the RDS page the label sits 16 pixels below the identity list, at its left edge.
      // The edit is on the label's row, ending at the list's right edge, and Update is at btInfo's
      // x.
      EXPECT_EQ(label->pos(), QPoint(info->x(), info->y() + info->height() + 16));
      EXPECT_EQ(edit->y(), label->y());
      EXPECT_EQ(edit->x() + edit->width(), info->x() + info->width());
      EXPECT_EQ(update->pos(), QPoint(Find<QWidget>(*w, "btInfo")->x(), edit->y()));
      EXPECT_FALSE(update->isHidden());
    }
    // Both placements keep the 16-character limit.
    EXPECT_EQ(edit->maxLength(), 16);
  }
  // A later device with an RDS generator gets the station ID back on its page.
  bench.Device.ModelFlags = 0x08;
  // The first connect is without RDS, so the field moves beside the identity. The device then
  // reports 0x01 and RdsRead(0) runs, and the field must be back in gbFlags at its place there.
  auto w = Connected();
  bench.Device.ModelFlags = 0x01;
  w->RdsRead(0);
  EXPECT_EQ(Find<QLineEdit>(*w, "edStationID")->parentWidget(), w->gbFlags());
  EXPECT_EQ(Find<QLineEdit>(*w, "edStationID")->pos(), QPoint(110, 298));
}

// Conform and brilliance follow the firmware number: 3105 has neither, 3107 only brilliance, and
// 3200 and 3220 both. 3300 and 3099 are refused.
TEST_F(MainWindow, FirmwareVersions_AcceptedOrRefused) {
  const struct {
    std::array<uint8_t, 4> fw;
    bool accepted, conform, brilliance;
  } kCases[] = {
      {{3, 1, 0, 5}, true, false, false},  {{3, 1, 0, 7}, true, false, true},
      {{3, 2, 0, 0}, true, true, true},    {{3, 1, 12, 0}, true, true, true},
      {{3, 3, 0, 0}, false, false, false}, {{3, 0, 9, 9}, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fw[2]);
    bench.Device.Firmware = c.fw;
    bench.Device.ModelFlags = 0x01;
    // halted is reset for each case, so one refusal's Halt does not show in the next case.
    halted = -1;
    // A refused firmware shows exactly this dialog, answered OK. Unused being empty proves it
    // appeared.
    if (!c.accepted) dialogs.Expect("Firmware version not compatible.", mrOk);
    auto w = Connected();
    EXPECT_TRUE(dialogs.Unused().isEmpty());
    if (c.accepted) {
      EXPECT_EQ(w->Session().InfoAction(), 0);
      EXPECT_EQ(w->Conform32xx(), c.conform);
      EXPECT_EQ(w->BrillianceVisible(), c.brilliance);
      // The ITU1770 limiter tab is shown exactly when the firmware conforms.
      const int limiter = w->pcProcessor()->indexOf(Find<QWidget>(*w, "tsLoudnessLimiter"));
      EXPECT_EQ(w->pcProcessor()->isTabVisible(limiter), c.conform);
      EXPECT_EQ(halted, -1);
    } else {
      // Refused: the view is forgotten and the program ends.
      EXPECT_EQ(w->Session().InfoAction(), 1);
      EXPECT_TRUE(Lines(*w).isEmpty());
      EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
      EXPECT_EQ(halted, 0);
    }
  }
}

TEST_F(MainWindow, BrillianceSetting_ShowsControlOnOlderFirmware) {
  // With the setting on, brilliance shows on 3105, which the firmware table leaves off.
  WriteWholeFile(FIni, kTcpIni + "BrillianceControlEnable=1\r\n");
  bench.Device.Firmware = {3, 1, 0, 5};
  bench.Device.ModelFlags = 0x01;
  auto w = Make();
  w->btConnectClick(true);
  EXPECT_TRUE(w->BrillianceVisible());
  bench.Device.ModelFlags = 0x41;  // never on MPX models
  // After RdsRead(0) with the MPX bit now set, the control hides despite the setting.
  w->RdsRead(0);
  EXPECT_FALSE(w->BrillianceVisible());
}

TEST_F(MainWindow, OlderIdentityLayout_ShowsRevisionWithoutChangingPages) {
  // A 50-byte record named "LUMO-1" replaces the device's identity record and decodes as the older
  // layout.
  QByteArray rec(50, '\0');
  rec.replace(0, 6, "LUMO-1");
  rec[11] = 0x44;
  rec[12] = 0x15;
  rec[13] = 0x2E;
  bench.Device.InfoOverride = rec;
  auto w = Connected();
  EXPECT_TRUE(Lines(*w).contains("Firmware revision:03.02.01.00"));
  EXPECT_TRUE(Lines(*w).contains("Product name:LUMO-1"));
  // The list is hidden although its lines are filled. No page changes and no dialog appears.
  EXPECT_TRUE(Find<QWidget>(*w, "lbProcInfo")->isHidden());
  EXPECT_EQ(w->Session().InfoAction(), 0);
  EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
  EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(MainWindow, IncompatibleLayout_WarnsAndEnds) {
  bench.Device.Layout = 2;
  dialogs.Expect("Not Compatible with this device", mrOk);
  auto w = Connected();
  EXPECT_EQ(w->Session().InfoAction(), 1);
  EXPECT_EQ(halted, 0);
}

// UDP to a device that never answers. The connect still counts as connected, but the info read
// fails after its retries and shows the dialog.
TEST_F(MainWindow, UdpWithoutAnswer_ConnectsThenReportsCommunicationError) {
  WriteWholeFile(FIni, "[General]\r\nCommInterface=2\r\nIpAddress=127.0.0.1\r\n");
  bench.Device.Faults.Silent = true;
  dialogs.Expect("Communication error getting info", mrOk);
  auto w = Make();
  const int64_t start = rt.TickCount();
  w->btConnectClick(true);
  EXPECT_TRUE(w->Session().Connected());
  EXPECT_EQ(w->Session().ConnectionSettings().Kind, TSessionConnection::Udp);
  EXPECT_FALSE(w->GotInfo());
  EXPECT_TRUE(w->Session().LastGetFailed());
  int reads = 0;
  for (const QByteArray& wr : bench.Net()->Link().Writes) reads += wr.startsWith("[0100");
  // Five info requests, each written with the "[0100" prefix.
  EXPECT_EQ(reads, 5);
  // 500 ms pause, then five tries of 2000 ms + 50 ms.
  EXPECT_GE(rt.TickCount() - start, 500 + 5 * 2050);
  // The upper bound is 500 + 5 × 2050 + 200 = 10950 ms, against a lower bound of 10750.
  EXPECT_LT(rt.TickCount() - start, 500 + 5 * 2050 + 200);
  // The UDP choice is saved even though no info came back.
  EXPECT_EQ(TIniDocument(FIni).ReadInteger("General", "CommInterface", -1), 2);
}

TEST_F(MainWindow, ConnectWhenPortNeverOpens_SaysWhyInTheStatusBarOnly) {
  const struct {
    QByteArray ini;
    QString reason;
    QString status;
  } cases[] = {
      {kTcpIni, "connection refused", "Cannot connect to 127.0.0.1:54000: connection refused"},
      {"[General]\r\nCommInterface=0\r\nSerialport=3\r\n", "port busy or access denied",
       "Cannot connect to COM3: port busy or access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    WriteWholeFile(FIni, c.ini);
    auto w = Make();
    // Both transports refuse, so the case's interface decides which reason appears.
    bench.Net()->Link().Refuse = bench.Serial()->Link().Refuse = true;
    bench.Net()->Link().RefuseReason = bench.Serial()->Link().RefuseReason = c.reason;
    const QByteArray before = ReadWholeFile(FIni);
    const int64_t start = rt.TickCount();
    w->btConnectClick(true);
    EXPECT_LT(rt.TickCount() - start, 5000) << "a refused open is not waited for";
    EXPECT_FALSE(w->Session().Connected());
    EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Connect");
    // The status reads "Cannot connect to", then host:port or COMn, a colon and the transport's
    // reason.
    EXPECT_EQ(w->StatusText(), c.status);
    // A failed open saves nothing and shows no dialog.
    EXPECT_EQ(ReadWholeFile(FIni), before);
    EXPECT_TRUE(dialogs.Shown().isEmpty());
  }
}

TEST_F(MainWindow, DeviceClosesTheConnection_ViewResetAndTheUserToldWhy) {
  auto w = Connected();
  ASSERT_TRUE(w->GotInfo());
  ASSERT_FALSE(w->RdsModel.RT.Rows[0].Text.isEmpty());
  bench.Net()->CloseByPeer();  // another program took the device's one TCP client slot
  // ProcessMessages(0) delivers the peer's close to the session.
  rt.ProcessMessages(0);
  EXPECT_EQ(w->StatusText(), "Connection closed by the device");
  EXPECT_FALSE(w->GotInfo());
  EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Connect");
  EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
  // The RT text is cleared with the rest of the view, and the status is the only notice.
  EXPECT_TRUE(w->RdsModel.RT.Rows[0].Text.isEmpty());
  EXPECT_TRUE(dialogs.Shown().isEmpty());

  // The user's own "Disconnect" is no news.
  w->btConnectClick(true);
  ASSERT_TRUE(w->GotInfo());
  // The status is emptied after reconnecting, so the check below sees only what the manual
  // disconnect writes.
  w->SetStatusText(QString());
  w->btConnectClick(true);
  EXPECT_FALSE(w->Session().Connected());
  EXPECT_EQ(w->StatusText(), "");
}

TEST_F(MainWindow, GetInfoAndStationIdUpdate_FocusBackOnTheClickedButton) {
  bench.Device.ModelFlags = 0x08;  // no RDS page: the station ID is updated from here
  auto w = Connected();
  ASSERT_TRUE(w->GotInfo());
  w->show();
  w->activateWindow();
  // The window must be active, or focusWidget would not report the button.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  for (const char* name : {"btInfo", "btUpdateSID"}) {
    SCOPED_TRACE(name);
    auto* button = Find<QPushButton>(*w, name);
    ASSERT_TRUE(button->isVisible());
    // Update asks first, and Yes lets the station ID go out.
    if (QLatin1String(name) == QLatin1String("btUpdateSID"))
      dialogs.Expect("Update Station ID ?", mrYes);
    const int before = bench.Device.Frames.size();
    QTest::mouseClick(button, Qt::LeftButton);
    rt.ProcessMessages(0);
    // More frames prove the device was asked. After the exchange, and the dialog for Update, focus
    // must be back on the clicked button.
    EXPECT_GT(bench.Device.Frames.size(), before) << "the device was asked";
    EXPECT_EQ(QApplication::focusWidget(), button);
  }
}

TEST_F(MainWindow, GetInfoWhilePortClosed_DoesNothing) {
  auto w = Make();
  // With the port closed, the button sends nothing and shows nothing.
  Find<QPushButton>(*w, "btInfo")->click();
  EXPECT_TRUE(dialogs.Shown().isEmpty());
  EXPECT_TRUE(bench.Device.Received.isEmpty());
  dialogs.Expect("Communication port is closed", mrOk);
  // Called directly, CheckPortOpen shows the closed-port message and returns false.
  EXPECT_FALSE(w->CheckPortOpen());
}

TEST_F(MainWindow, RefusedPasscodeDuringReadCoder_OneMessageNoQuestionNoPoll) {
  bench.Device.Faults.RefusePasscode = true;
  dialogs.Expect("Invalid PassCode!\r\n", mrOk);
  auto w = Connected();
  EXPECT_EQ(dialogs.Texts(), QStringList{"Invalid PassCode!\r\n"});
  EXPECT_FALSE(w->GotInfo());
  EXPECT_FALSE(TabShown(*w, "pageRDSGen"));
  EXPECT_FALSE(Find<QAction>(*w, "btPassCodeMnu")->isVisible());
  // No login code remains and nothing is left for Abort, silent or not.
  EXPECT_EQ(w->Session().LoggedInCode(), -1);
  EXPECT_FALSE(w->Session().CanAbort());
  EXPECT_FALSE(w->Session().AbortSilently());
  EXPECT_LE(FramesStartingWith("0100").size(), 1);  // the read stopped at once

  // The window does not look connected: the port is closed, the button
  // offers "Connect", and the status says why and what to do.
  EXPECT_FALSE(w->Session().Connected());
  EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Connect");
  EXPECT_EQ(w->StatusText(), TForm1::PasscodeRefusedText());
  const int frames = bench.Device.Frames.size();
  // 65000 ms spans two 30 s keep-alive periods, yet no frame leaves.
  rt.Advance(65000);
  EXPECT_EQ(bench.Device.Frames.size(), frames) << "no keep-alive, no poll";

  // The right passcode and "Connect" log in.
  bench.Device.Faults.RefusePasscode = false;
  // The next connect with the right passcode logs in and identifies.
  w->btConnectClick(true);
  EXPECT_TRUE(w->GotInfo());
  EXPECT_EQ(Find<QPushButton>(*w, "btConnect")->text(), "Disconnect");
  // No question waits for the next write: it goes out at once and arrives.
  EXPECT_TRUE(SendSetupWithStationId(*w, "AFTER REFUSAL 01"));
  EXPECT_EQ(bench.Device.Setup.mid(5, 16), "AFTER REFUSAL 01");
  // Still only the one refusal message, even after the write.
  EXPECT_EQ(dialogs.Texts(), QStringList{"Invalid PassCode!\r\n"});
}

TEST_F(MainWindow, RefusedKeepAliveWhileIdle_LeavesNoSilentAbortBehind) {
  auto w = Connected();
  ASSERT_TRUE(w->GotInfo());
  bench.Device.Faults.RefusePasscode = true;
  dialogs.Expect("Invalid PassCode!\r\n", mrOk);
  // 31000 ms passes the 30 s keep-alive, whose login the device refuses.
  rt.Advance(31000);
  ASSERT_EQ(dialogs.Texts(), QStringList{"Invalid PassCode!\r\n"});
  EXPECT_FALSE(w->GotInfo());
  // The status differs from the refused-connect case, since the port stays open here.
  EXPECT_EQ(w->StatusText(), TForm1::NotLoggedInText());
  EXPECT_FALSE(w->Session().AbortSilently());
  // No question waits for the next write: it goes out at once and arrives.
  bench.Device.Faults.RefusePasscode = false;
  EXPECT_TRUE(SendSetupWithStationId(*w, "AFTER KEEPALIVE "));
  EXPECT_EQ(bench.Device.Setup.mid(5, 16), "AFTER KEEPALIVE ");
  EXPECT_EQ(dialogs.Texts(), QStringList{"Invalid PassCode!\r\n"});
}

TEST_F(MainWindow, PollingTimer_KeepAliveEvery30sAndMetersOnlyOnProcessorPage) {
  auto w = Connected();
  ASSERT_TRUE(w->GotInfo());
  // Counts start after the connect's own traffic.
  bench.Device.ClearRecord();
  // 29000 ms stays short of the 30 s keep-alive, and 2000 ms more crosses it once.
  rt.Advance(29000);
  EXPECT_TRUE(FramesStartingWith("02F002").isEmpty());
  rt.Advance(2000);
  EXPECT_EQ(FramesStartingWith("02F002").size(), 1);
  EXPECT_TRUE(FramesStartingWith("010B").isEmpty());  // connection page on display

  w->pcRDS()->setCurrentWidget(Find<QWidget>(*w, "pgAudioProcessor"));
  bench.Device.ClearRecord();
  // The meters are polled only while pgAudioProcessor is current. 1050 ms at 210 ms per poll gives
  // 5 polls.
  rt.Advance(1050);
  EXPECT_EQ(FramesStartingWith("010BFFFFFFFF").size(), 5);  // every 210 ms
}

TEST_F(MainWindow, ChangePasscode_Paths) {
  const struct {
    const char* name;
    const char* newCode;
    const char* confirm;
    bool dropSetAnswer;
    QStringList answers;  // dialogs in order, each answered Yes/OK
    const char* passCodeAfter;
    int deviceCodeAfter;
  } kCases[] = {
      {"mismatch",
       "1111",
       "2222",
       false,
       {"This procedure will change your current pass code.\r\nReally continue?",
        "New passcode does not match confirmation code"},
       "7391",
       7391},
      {"same code",
       "7391",
       "7391",
       false,
       {"This procedure will change your current pass code.\r\nReally continue?",
        "New passcode is the same as the old one.\r\nContinue?", "Passcode changed successfully"},
       "7391",
       7391},
      {"new code",
       "0042",
       "0042",
       false,
       {"This procedure will change your current pass code.\r\nReally continue?",
        "Passcode changed successfully"},
       "0042",
       42},
      {"set-code unanswered",
       "1234",
       "1234",
       true,
       {"This procedure will change your current pass code.\r\nReally continue?",
        "No answer sending new passcode"},
       "7391",
       1234},
  };
  // Each case gets a fresh window on a device whose code is 7391.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bench.Device.Passcode = 7391;
    auto w = Connected();
    ASSERT_TRUE(w->GotInfo());
    // Frames then holds only the change's own traffic.
    bench.Device.ClearRecord();
    Find<QLineEdit>(*w, "edNewCode")->setText(c.newCode);
    Find<QLineEdit>(*w, "edConfirmNewCode")->setText(c.confirm);
    if (c.dropSetAnswer) {
      // The login answer goes through; the answer to the set-code request is lost.
      bench.Device.Faults.DropType = itPasscode;
      // DropSkip 1 lets one passcode answer through and DropCount 1 drops the next. So the device
      // takes 1234 while the window hears nothing and keeps 7391 in the field.
      bench.Device.Faults.DropSkip = 1;
      bench.Device.Faults.DropCount = 1;
    }
    dialogs.Clear();
    // Questions (ending in '?') are answered Yes, and messages OK.
    for (const QString& t : c.answers) dialogs.Expect(t, t.endsWith('?') ? mrYes : mrOk);
    w->mnuChangePasscodeClick();
    EXPECT_EQ(dialogs.Texts(), c.answers);
    EXPECT_EQ(Find<QLineEdit>(*w, "edPassCode")->text(), c.passCodeAfter);
    EXPECT_EQ(bench.Device.Passcode, c.deviceCodeAfter);
    EXPECT_EQ(w->StatusText(), "");
    // A mismatch is caught before anything is sent.
    if (QString(c.name) == "mismatch") {
      EXPECT_TRUE(bench.Device.Frames.isEmpty());
    }
    // An unchanged code still goes through the whole exchange.
    if (QString(c.name) == "same code") {
      EXPECT_EQ(bench.Device.Frames, (QList<QByteArray>{"02F0001CDF", "02F0011CDF", "02F0001CDF"}));
    }
    // Faults are reset so the next case's connect meets a well-behaved device.
    bench.Device.Faults = TSimFaults{};
  }
}

TEST_F(MainWindow, ChangePasscodeWhenLoginRefused_EndsAfterTheMessage) {
  auto w = Connected();
  Find<QLineEdit>(*w, "edNewCode")->setText("1111");
  Find<QLineEdit>(*w, "edConfirmNewCode")->setText("1111");
  Find<QLineEdit>(*w, "edPassCode")->setText("0001");
  dialogs.Expect("This procedure will change your current pass code.\r\nReally continue?", mrYes);
  dialogs.Expect("Invalid PassCode!\r\n", mrOk);
  bench.Device.ClearRecord();
  w->mnuChangePasscodeClick();
  // With the wrong code in the field, only the login goes out and the device keeps 7391.
  EXPECT_EQ(bench.Device.Frames, QList<QByteArray>{"02F0000001"});
  EXPECT_EQ(w->StatusText(), TForm1::NotLoggedInText());
  EXPECT_EQ(bench.Device.Passcode, 7391);
}

TEST_F(MainWindow, StorePassCode_WritesObscuredFieldOnYesOnly) {
  auto w = Make();
  Find<QLineEdit>(*w, "edPassCode")->setText("0815");
  const QByteArray before = ReadWholeFile(FIni);
  // Answering No leaves the file byte-identical.
  dialogs.Expect("Store current pass code to disk as your default?", mrNo);
  w->mnuStorePasscodeClick();
  EXPECT_EQ(ReadWholeFile(FIni), before);
  dialogs.Expect("Store current pass code to disk as your default?", mrYes);
  w->mnuStorePasscodeClick();
  const QString stored = TIniDocument(FIni).ReadString("General", "PassCode");
  // The digits never appear in the file, yet decode back to the field text.
  EXPECT_FALSE(ReadWholeFile(FIni).contains("0815"));
  EXPECT_EQ(PassCodeFromStored(stored), QString("0815"));
  EXPECT_EQ(FileMode(FIni), 0600);  // the code is for its owner's eyes only
  // The next start shows it.
  auto next = Make();
  // A new window reads the stored code into its field.
  EXPECT_EQ(Find<QLineEdit>(*next, "edPassCode")->text(), "0815");

  // The user asked for it: a code that could not be stored is said, and the
  // file stays as it was.
  QFile::remove(FIni);
  // A directory at the file's path makes the write fail. The error dialog appears and the
  // directory stays.
  QDir().mkpath(FIni);
  dialogs.Expect("Store current pass code to disk as your default?", mrYes);
  dialogs.Expect("Could not write the file " + FIni, mrOk);
  w->mnuStorePasscodeClick();
  EXPECT_EQ(dialogs.Shown().last().kind, TDlgKind::Error);
  EXPECT_TRUE(QFileInfo(FIni).isDir());
}

TEST_F(MainWindow, AbortDuringPsRead_YesStopsNoContinuesProgressCountsDown) {
  // Progress after each of the 24 answers (answers still due x 100 / 24).
  const QList<int> kAll = {95, 91, 87, 83, 79, 75, 70, 66, 62, 58, 54, 50,
                           45, 41, 37, 33, 29, 25, 20, 16, 12, 8,  4,  0};
  // kAll is answers still due × 100 / 24, truncated. For example 23 × 100 / 24 = 95.8 gives 95,
  // and 17 × 100 / 24 = 70.8 gives 70.
  for (int answer : {mrYes, mrNo}) {
    SCOPED_TRACE(answer);
    auto w = Connected();
    ASSERT_TRUE(w->GotInfo());
    w->pcRdsPages()->setCurrentWidget(Find<QWidget>(*w, "pagePS"));
    QList<int> progress;
    QObject::connect(Find<QProgressBar>(*w, "sBarProgress"), &QProgressBar::valueChanged,
                     [&](int v) { progress << v; });
    bench.Device.ClearRecord();
    dialogs.Expect("Abort operation ?", answer);
    // The abort click is posted 300 ms into the read, while PS answers are still coming.
    rt.Post(300, [win = w.get()] { win->btAbortClick(); });
    Find<QPushButton>(*w, "btRead")->click();
    // Yes fails the read and leaves the abort set. No lets all 24 answers arrive.
    EXPECT_EQ(w->Session().LastGetFailed(), answer == mrYes);
    EXPECT_EQ(w->Session().CanAbort(), answer == mrYes);
    EXPECT_EQ(w->StatusText(), "");
    EXPECT_EQ(w->StatusProgress(), 0);
    if (answer == mrNo) {
      EXPECT_EQ(progress, kAll);
    } else {
      // After Yes there are more than three but fewer than 24 values. They follow kAll up to a
      // final 0 that resets the bar.
      ASSERT_GT(progress.size(), 3);
      EXPECT_LT(progress.size(), 24);
      EXPECT_EQ(progress.mid(0, progress.size() - 1), kAll.mid(0, progress.size() - 1));
      EXPECT_EQ(progress.back(), 0);
      EXPECT_LT(FramesStartingWith("0102").size(), 24);
    }
  }
}

TEST_F(MainWindow, ReadStatus_TextsAndControlsDuringRead) {
  auto w = Connected();
  QStringList seen;
  // The slot runs for each received PS item, during the read.
  QObject::connect(&w->Session(), &TDeviceSession::rdsItemReceived,
                   [&, win = w.get()](int type, int) {
                     if (type != itPs) return;
                     seen << win->StatusText();
                     EXPECT_FALSE(win->findChild<QWidget*>("btReadCoder")->isEnabled());
                   });
  w->pcRdsPages()->setCurrentWidget(Find<QWidget>(*w, "pagePS"));
  Find<QPushButton>(*w, "btRead")->click();
  // 24 PS items, each seen with the same status text.
  EXPECT_EQ(seen, QStringList(24, "Reading PS names"));
  // Read Coder is enabled again once the read ends.
  EXPECT_TRUE(Find<QWidget>(*w, "btReadCoder")->isEnabled());
  EXPECT_FALSE(w->Session().LastGetFailed());
}

TEST_F(MainWindow, AbortWhileIdle_NextBlockWriteAsksFirst) {
  auto w = Connected();
  // Abort while idle shows no dialog but stays pending, so the next block write asks first.
  w->btAbortClick();
  EXPECT_TRUE(dialogs.Shown().isEmpty());
  dialogs.Expect("Abort operation ?", mrYes);
  dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
  bench.Device.ClearRecord();
  const QByteArray before = bench.Device.Setup;
  // Yes stops the write before any frame. The setup is unchanged and the abort is still set
  // afterwards.
  EXPECT_FALSE(SendSetupWithStationId(*w, "NEVER SENT      "));
  EXPECT_EQ(dialogs.Texts(), (QStringList{"Abort operation ?", TProcTransfer::WriteErrorText()}));
  EXPECT_TRUE(bench.Device.Frames.isEmpty());
  EXPECT_EQ(bench.Device.Setup, before);
  EXPECT_TRUE(w->Session().CanAbort());
}

TEST_F(MainWindow, BlockWriteNakEveryTime_StatusEndsWithRetry) {
  auto w = Connected();
  // The device NAKs five blocks. Each NAK shows "Error NAK", the last text is "Retry", and the
  // setup stays as it was.
  bench.Device.Faults.NakBlocks = 5;
  QStringList texts;
  QObject::connect(&w->Session(), &TDeviceSession::statusTextChanged, [&](const QString& t) {
    if (!t.isEmpty()) texts << t;
  });
  const QByteArray before = bench.Device.Setup;
  dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
  EXPECT_FALSE(SendSetupWithStationId(*w, "NAKED EVERY TIME"));
  EXPECT_EQ(texts.value(0), "Error NAK");
  // The last word of the write before it gives up.
  EXPECT_EQ(texts.value(texts.size() - 1), "Retry");
  EXPECT_EQ(texts.count("Error NAK"), 5);
  EXPECT_EQ(bench.Device.Setup, before);
}
