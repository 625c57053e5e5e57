// Guards against the processor pages changing what is on air without the user asking: on
// every model, with varied factory data on the device, a page that is only looked at sends
// nothing that changes the device, one step of one control changes exactly that field, and
// refilling the preset lists, the mouse wheel or a loaded preset pack change nothing behind
// the user's back.
#include <QtTest/qtestspontaneevent.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <bit>

#include "ProcFields.h"
#include "ProcIni.h"
#include "SimWindow.h"
#include "TIniDocument.h"
#include "TPresetListBox.h"
#include "TPresetManager.h"
#include "TPresetPanel.h"
#include "TProcessorPages.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

// The models of the processor pages, and one with both the SDI block and the
// MPX generator, before and from firmware 3.2.
const std::array<TModelCase, 8> kModels = {kModelCases[0],
                                           kModelCases[1],
                                           kModelCases[2],
                                           kModelCases[3],
                                           kModelCases[4],
                                           kModelCases[5],
                                           TModelCase{"tv_mpx", 0x48, {3, 1, 0, 5}},
                                           TModelCase{"tv_mpx_32xx", 0x48, {3, 2, 0, 0}}};

// A wheel turn over w as the window system delivers it: to the window, which
// passes it to the widget under the pointer as a spontaneous event (so the
// application gives focus by wheel and passes an unused turn to the parents).
void Wheel(QWidget* w, int steps) {
  QWidget* top = w->window();
  const QPointF at = QPointF(w->mapTo(top, w->rect().center()));
  QWheelEvent e(at, top->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&e);
  static_cast<QObject*>(top->windowHandle())->event(&e);
}

QList<int> FieldBytes(const TProcField& f) {
  QList<int> bytes;
  const int width = f.Ctl == TControlKind::Address ? 4 : f.Width;
  for (int i = 0; i < width; ++i) bytes << f.Offset + i;
  return bytes;
}

}  // namespace

class WindowSendsChosen : public TLumoTest {
 protected:
  // A device of the model holding its factory data, the window connected
  // and shown on the processor page.
  std::unique_ptr<TForm1> Connected(const TModelCase& m) {
    TSimDevice fresh;
    std::swap(bench.Device, fresh);
    bench.Device.ModelFlags = m.flags;
    bench.Device.Firmware = m.firmware;
    LoadFactoryData(bench.Device);
    return Show();
  }
  std::unique_ptr<TForm1> Show() { return ProcessorPageWindow(bench, TempPath("init.ini")); }
  void Update(TForm1& w) {
    QTest::mouseClick(w.findChild<QPushButton*>("cxButton9"), Qt::LeftButton);
  }
  void UpdateOnTab(TForm1& w, int tab) {
    w.pcRDS()->setCurrentWidget(w.findChild<QWidget*>("pgAudioProcessor"));
    w.pcProcessor()->setCurrentIndex(tab);
    Update(w);
  }
  QList<int> SourceChoices(TForm1& w) {
    QList<int> r;
    for (const char* n : {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"})
      r << w.findChild<QComboBox*>(n)->currentIndex();
    return r;
  }
  QList<int> DeviceSourceBytes() {
    return {uint8_t(bench.Device.Setup[38]), uint8_t(bench.Device.Setup[39]),
            uint8_t(bench.Device.Setup[40])};
  }
  QByteArray AllPresets() {
    QByteArray all;
    for (const QByteArray& p : bench.Device.Presets) all += p;
    return all;
  }
  TSimBench bench{&rt};
};

// Every tab looked at and "Update" pressed on it changes nothing on the
// device; then one step of each control, sent with "Update", changes exactly
// the bits of its field.
TEST_F(WindowSendsChosen, OneStepOfEachControl_ChangesExactlyItsField) {
  for (const TModelCase& m : kModels) {
    SCOPED_TRACE(m.name);
    auto w = Connected(m);
    const TProcModel model{.IsMpx = bool(m.flags & 0x40),
                           .IsTV = bool(m.flags & 0x08),
                           .Conform32xx = m.firmware[1] >= 2,
                           .HasRds = bool(m.flags & 0x01)};
    ASSERT_EQ(w->findChild<TPresetListBox*>("lvPresetName")->currentRow(), 18);
    for (QDoubleSpinBox* se : w->pcProcessor()->findChildren<QDoubleSpinBox*>())
      EXPECT_TRUE(se->toolTip().isEmpty())
          << "factory data in range: " << se->objectName().toStdString();
    const QByteArray setup = bench.Device.Setup, presets = AllPresets();
    bench.Device.ClearRecord();
    for (int tab = 0; tab < w->pcProcessor()->count(); ++tab) {
      if (!w->pcProcessor()->isTabVisible(tab)) continue;
      for (int sub = 0; tab == 0 && sub < w->pcProcSubMenu()->count(); ++sub)
        w->pcProcSubMenu()->setCurrentIndex(sub);
      UpdateOnTab(*w, tab);
    }
    EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), QList<int>{});
    EXPECT_EQ(AllPresets(), presets);
    for (const QByteArray& f : bench.Device.Frames) EXPECT_FALSE(f.startsWith("0209")) << f.data();

    // Check boxes last: two of them disable the controls they govern.
    QList<const TProcField*> fields;
    for (bool checks : {false, true})
      for (auto table : {SetupFields(), PresetFields()})
        for (const TProcField& f : table) {
          if (!f.Control || (f.Ctl == TControlKind::Address && !f.Caption)) continue;
          if (qobject_cast<QCheckBox*>(w->findChild<QWidget*>(f.Control)) == nullptr ? checks
                                                                                     : !checks)
            continue;
          // A control with a line per model (the input filter): this model's.
          bool seen = false;
          for (const TProcField*& g : fields)
            if (qstrcmp(g->Control, f.Control) == 0) {
              seen = true;
              if (!TakenFor(*g, model) && TakenFor(f, model)) g = &f;
            }
          if (!seen) fields << &f;
        }
    int stepped = 0;
    for (const TProcField* f : fields) {
      SCOPED_TRACE(f->Control);
      QWidget* c = w->findChild<QWidget*>(f->Control);
      ASSERT_NE(c, nullptr);
      if (!BringToFront(c) || !c->isVisible() || !c->isEnabled()) continue;
      // A control offered here that "Update" does not take would drop the
      // user's edit. The station ID and the RadioText bit live on other pages
      // and are sent from there.
      if (!w->pcProcessor()->isAncestorOf(c)) continue;
      ASSERT_TRUE(TakenFor(*f, model)) << "shown and enabled but not sent";
      const bool isPreset =
          f >= PresetFields().data() && f < PresetFields().data() + PresetFields().size();
      const QByteArray setupBefore = bench.Device.Setup;
      const QByteArray presetBefore = bench.Device.Presets[0];
      c->setFocus();
      if (auto* se = qobject_cast<QDoubleSpinBox*>(c)) {
        QTest::keyClick(se, se->value() < se->maximum() ? Qt::Key_Up : Qt::Key_Down);
      } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        QTest::keyClick(cb, cb->currentIndex() + 1 < cb->count() ? Qt::Key_Down : Qt::Key_Up);
      } else if (auto* ch = qobject_cast<QCheckBox*>(c)) {
        QTest::keyClick(ch, Qt::Key_Space);
      } else if (auto* ed = qobject_cast<QLineEdit*>(c)) {
        const QStringList parts0 = ed->text().split('.');
        QStringList parts = parts0;
        if (f->Kind == TFieldKind::Text) {
          ed->selectAll();
          QTest::keyClicks(ed, "STUDIO 7");
        } else if (f->Ctl == TControlKind::NetMask) {
          int prefix = 0;
          for (const QString& part : parts) prefix += std::popcount(uint8_t(part.toInt()));
          prefix = prefix < 32 ? prefix + 1 : prefix - 1;
          const quint32 mask = prefix ? ~quint32(0) << (32 - prefix) : 0;
          ed->selectAll();
          QTest::keyClicks(ed, QStringLiteral("%1.%2.%3.%4")
                                   .arg(mask >> 24)
                                   .arg((mask >> 16) & 255)
                                   .arg((mask >> 8) & 255)
                                   .arg(mask & 255));
        } else {
          ASSERT_EQ(parts.size(), 4) << ed->text().toStdString();
          parts[3] = QString::number((parts[3].toInt() + 1) % 255);
          ed->selectAll();
          QTest::keyClicks(ed, parts.join('.'));
        }
      }
      if (isPreset) {
        UpdateOnTab(*w, 0);
        const QList<int> diff = ByteDiff(presetBefore, bench.Device.Presets[0]);
        EXPECT_FALSE(diff.isEmpty());
        // Byte 2: a sent preset is on air as the modified preset.
        for (int o : diff) EXPECT_TRUE(o == 2 || FieldBytes(*f).contains(o)) << "byte " << o;
        EXPECT_EQ(bench.Device.Setup, setupBefore);
      } else {
        if (w->pcProcessor()->currentIndex() == 0) w->pcProcessor()->setCurrentIndex(1);
        UpdateOnTab(*w, w->pcProcessor()->currentIndex());
        const QList<int> diff = ByteDiff(setupBefore, bench.Device.Setup);
        EXPECT_FALSE(diff.isEmpty());
        const uint8_t bits = f->ControlMask               ? f->ControlMask
                             : f->Kind == TFieldKind::Bit ? f->Mask
                                                          : 0;
        for (int o : diff) {
          EXPECT_TRUE(FieldBytes(*f).contains(o)) << "byte " << o;
          if (bits && !f->CtlWholeByte)
            EXPECT_EQ(uint8_t(setupBefore[o] ^ bench.Device.Setup[o]), bits) << "byte " << o;
        }
        // A new preset choice for the input on air, or a new input, makes the
        // device switch presets by itself; the list must follow it.
        rt.Advance(500);  // a meter reply names the input on air
        if ((f->Offset < 38 || f->Offset > 42) && f->Offset != 46)
          EXPECT_EQ(bench.Device.Presets[0], presetBefore);
        const int onAir = uint8_t(bench.Device.Presets[0][2]);
        EXPECT_EQ(w->findChild<TPresetListBox*>("lvPresetName")->currentRow(), onAir);
        EXPECT_EQ(w->findChild<QLineEdit*>("edProcName")->text(),
                  QString::fromLatin1(bench.Device.Presets[0].mid(3, 16)));
      }
      ++stepped;
    }
    EXPECT_GT(stepped, 30);
    EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  }
}

// Source-dependent presets on 3/5/7: whatever refills the preset lists, the
// three choices show what the device holds, and "Update" on the setup tab
// leaves the device's choices and its preset on air alone.
TEST_F(WindowSendsChosen, EveryPathThatRefillsTheLists_KeepsTheSourceChoices) {
  bench.Device.Setup[38] = 3;
  bench.Device.Setup[39] = 5;
  bench.Device.Setup[40] = 7;
  bench.Device.Setup[42] = 1;
  bench.Device.Presets[0] = bench.Device.Presets[4];
  bench.Device.Presets[0][2] = 3;
  auto w = Show();
  ASSERT_EQ(SourceChoices(*w), (QList<int>{3, 5, 7}));

  // The device's choices shown, the setup sent unchanged, the preset on air kept.
  auto check = [&](const char* path) {
    SCOPED_TRACE(path);
    EXPECT_EQ(SourceChoices(*w), DeviceSourceBytes());
    const QByteArray setup = bench.Device.Setup, onAir = bench.Device.Presets[0];
    UpdateOnTab(*w, 1);
    EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), QList<int>{});
    EXPECT_EQ(bench.Device.Presets[0], onAir);
  };

  TypeIntoControl(*w, "seAGCDrive", "8.0");
  UpdateOnTab(*w, 0);
  ASSERT_EQ(bench.Device.Presets[0][30], char(80));
  check("Update on the presets tab");

  TProcPreset loaded;
  TIniDocument ini;
  std::copy_n(bench.Device.Presets[12].constData(), kPresetSize,
              reinterpret_cast<char*>(loaded.Bytes));
  SetPresetName(loaded, "FROM FILE");
  WritePresetIni(loaded, ini);
  ASSERT_TRUE(ini.Save(TempPath("one.varko")));
  dialogs.ExpectFile(TempPath("one.varko"));
  w->findChild<QAction*>("btLoadProcess")->trigger();
  ASSERT_EQ(bench.Device.Presets[0].mid(3, 9), "FROM FILE");
  EXPECT_EQ(DeviceSourceBytes(), (QList<int>{18, 5, 7})) << "activated as the modified preset";
  check("Load preset to OnAir");

  TIniDocument pack;
  for (int k = 0; k < 9; ++k) WritePresetIni(loaded, pack, true, k);
  ASSERT_TRUE(pack.Save(TempPath("all.varkopack")));
  dialogs.ExpectFile(TempPath("all.varkopack"));
  w->findChild<QAction*>("LoadAllPresets1")->trigger();
  check("Load all presets");

  QTest::mouseClick(w->findChild<QPushButton*>("btReadProcessor"), Qt::LeftButton);
  check("read");

  w->pcProcessor()->setCurrentIndex(1);
  dialogs.ExpectFile(TempPath("setup.varkosys"));
  w->findChild<QAction*>("btSaveSysConfig")->trigger();
  dialogs.ExpectFile(TempPath("setup.varkosys"));
  w->findChild<QAction*>("btLoadSysConfig")->trigger();
  check("Load System Configuration");
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

// The wheel over a control without the focus scrolls the page; with the
// focus (clicked or tabbed into) it changes the value.
TEST_F(WindowSendsChosen, WheelOverUnfocusedControl_ScrollsThePageAndKeepsTheValue) {
  auto w = Connected(kModels[3]);
  auto* bypass = w->findChild<QDoubleSpinBox*>("seBypassInputLevel");
  auto* mode = w->findChild<QComboBox*>("cbAudioOutputMode");
  auto* scroll = w->findChild<QAbstractScrollArea*>("pgProgAudioIOScroll");
  ASSERT_TRUE(bypass && mode && scroll);
  BringToFront(bypass);
  w->findChild<QWidget*>("lvPresetName")->setFocus();
  const double level = bypass->value();
  const int index = mode->currentIndex();
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls";

  Wheel(bypass, 1);
  EXPECT_EQ(bypass->value(), level);
  EXPECT_FALSE(bypass->hasFocus());
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the page scrolled";
  scroll->verticalScrollBar()->setValue(0);
  Wheel(mode, 1);
  EXPECT_EQ(mode->currentIndex(), index);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

  const QByteArray setup = bench.Device.Setup;
  UpdateOnTab(*w, 1);
  EXPECT_EQ(bench.Device.Setup, setup);

  bypass->setFocus();
  Wheel(bypass, -1);
  EXPECT_NE(bypass->value(), level) << "a focused control takes the wheel";

  // The RDS pages too.
  w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>("pageRDSGen"));
  for (QComboBox* cb : w->findChild<QWidget*>("pageRDSGen")->findChildren<QComboBox*>()) {
    if (!BringToFront(cb) || !cb->isVisible() || cb->count() < 2) continue;
    const int was = cb->currentIndex();
    Wheel(cb, cb->currentIndex() + 1 < cb->count() ? -1 : 1);
    EXPECT_EQ(cb->currentIndex(), was) << cb->objectName().toStdString();
  }
}

// A preset pack fills the list without touching the device: its presets are
// marked as not on the device, activating one asks before sending its
// values as the on-air preset, and the modified preset on air stays listed.
TEST_F(WindowSendsChosen, LoadedPackPreset_IsMarkedAndGoesOnAirOnlyAsSent) {
  auto w = Connected(kModels[3]);
  auto* list = w->findChild<TPresetListBox*>("lvPresetName");
  ASSERT_EQ(list->count(), 19);
  const QByteArray modified = bench.Device.Presets[19];
  TIniDocument pack;
  for (int k = 0; k < 9; ++k) {
    TProcPreset p;
    std::copy_n(bench.Device.Presets[11 + k].constData(), kPresetSize,
                reinterpret_cast<char*>(p.Bytes));
    if (k == 0) {
      SetPresetName(p, "PACK1");
      p.Bytes[30] = 80;  // AGC drive 8.0
      p.Bytes[31] = 0;
    }
    WritePresetIni(p, pack, true, k);
  }
  ASSERT_TRUE(pack.Save(TempPath("all.varkopack")));
  const QByteArray presets = AllPresets(), setup = bench.Device.Setup;
  bench.Device.ClearRecord();
  dialogs.ExpectFile(TempPath("all.varkopack"));
  w->findChild<QAction*>("LoadAllPresets1")->trigger();
  EXPECT_TRUE(bench.Device.Frames.isEmpty()) << "nothing sent";
  ASSERT_EQ(list->count(), 19) << "the modified preset on air stays listed";
  EXPECT_EQ(list->item(18)->text(), "LIVE EVENT      ");
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(list->item(10)->text(), "PACK1           ");
  EXPECT_TRUE(list->item(10)->data(TPresetLineDelegate::kNotOnDeviceRole).toBool());
  EXPECT_EQ(list->item(10)->toolTip(), TPresetPanel::NotOnDeviceText());
  EXPECT_FALSE(list->item(11)->data(TPresetLineDelegate::kNotOnDeviceRole).toBool())
      << "the same as the device holds";

  const QString question = TPresetPanel::SendLoadedQuestion("PACK1");
  dialogs.Expect(question, mrNo);
  DoubleClick(list, 10);
  EXPECT_EQ(AllPresets(), presets);
  EXPECT_EQ(bench.Device.Setup, setup);
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(w->findChild<QLabel*>("lbOnair")->text(), "OnAir : LIVE EVENT       (src dep.)");

  dialogs.Expect(question, mrYes);
  DoubleClick(list, 10);
  EXPECT_EQ(bench.Device.Presets[0].mid(3, 16), "PACK1           ");
  EXPECT_EQ(bench.Device.Presets[0][30], char(80));
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(w->findChild<QLabel*>("lbOnair")->text(), "OnAir : PACK1            (src dep.)");
  EXPECT_EQ(w->findChild<QDoubleSpinBox*>("seAGCDrive")->value(), 8.0);
  EXPECT_NE(bench.Device.Presets[11].mid(3, 5), "PACK1") << "the device's USER slot is its own";

  // A stored preset of the device, activated, is what the device plays.
  DoubleClick(list, 12);
  EXPECT_EQ(bench.Device.Presets[0].mid(3), bench.Device.Presets[13].mid(3));
  EXPECT_EQ(w->findChild<QLineEdit*>("edProcName")->text(),
            QString(bench.Device.Presets[13].mid(3, 16)));
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  EXPECT_TRUE(dialogs.Unused().isEmpty());
  Q_UNUSED(modified);
}

// On a model with both the SDI block and the MPX generator, from firmware
// 3.2, the input high-pass filter shares byte 99 with the SDI aux delay:
// the MPX meaning wins, so a change of the filter is what reaches the device.
TEST_F(WindowSendsChosen, TvMpxInputHpf_ChangeReachesByte99) {
  auto w = Connected(kModels[7]);
  auto* hpf = w->findChild<QCheckBox*>("cbInputHPF");
  ASSERT_TRUE(BringToFront(hpf));
  ASSERT_TRUE(hpf->isChecked());
  const QByteArray setup = bench.Device.Setup;
  hpf->setFocus();
  QTest::keyClick(hpf, Qt::Key_Space);
  UpdateOnTab(*w, 1);
  EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), QList<int>{99});
  EXPECT_EQ(bench.Device.Setup[99], 0);
}

// A read whose on-air slot byte names no list line: nothing is selected, the
// controls show the preset the device has on air (keeping the previous
// values would let the next "Update" send them), and "Update" sends nothing.
TEST_F(WindowSendsChosen, ReadWithSlotByte200_ShowsTheOnAirPresetAndSendsNothing) {
  auto w = Connected(kModels[1]);
  TypeIntoControl(*w, "seAGCDrive", "-11.0");  // a value the read must replace
  bench.Device.Presets[0] = bench.Device.Presets[6];
  bench.Device.Presets[0][2] = char(200);
  // The typed value was never sent: "read" asks before it drops it.
  dialogs.Expect(TPresetPanel::DiscardEditsQuestion(), mrYes);
  QTest::mouseClick(w->findChild<QPushButton*>("btReadProcessor"), Qt::LeftButton);
  auto* list = w->findChild<TPresetListBox*>("lvPresetName");
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_EQ(w->findChild<QLineEdit*>("edProcName")->text(), "DANCE           ");
  const int16_t drive =
      int16_t(uint8_t(bench.Device.Presets[0][30]) | (uint8_t(bench.Device.Presets[0][31]) << 8));
  EXPECT_DOUBLE_EQ(w->findChild<QDoubleSpinBox*>("seAGCDrive")->value(), drive / 10.0);
  const QByteArray presets = AllPresets();
  bench.Device.ClearRecord();
  UpdateOnTab(*w, 0);
  EXPECT_EQ(AllPresets(), presets);
  for (const QByteArray& f : bench.Device.Frames) EXPECT_FALSE(f.startsWith("0209")) << f.data();
}

// A stored value outside a control's range is shown as the limit, marked as
// such, and sent back unchanged unless the user changes it.
TEST_F(WindowSendsChosen, StoredValueOutsideTheRange_IsMarkedAndKept) {
  TSimDevice fresh;
  std::swap(bench.Device, fresh);
  bench.Device.ModelFlags = 0x01;
  bench.Device.Firmware = {3, 2, 0, 0};
  LoadFactoryData(bench.Device);
  bench.Device.Setup[58] = 89;  // -8.9 LKFS: above the control's -14.0
  auto w = Show();
  auto* ref = w->findChild<QDoubleSpinBox*>("seLoudnessLevel");
  ASSERT_TRUE(BringToFront(ref));
  EXPECT_DOUBLE_EQ(ref->value(), -14.0);
  EXPECT_EQ(ref->toolTip(), "the device holds -8.9, outside this control's range");
  EXPECT_NE(ref->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
  UpdateOnTab(*w, w->pcProcessor()->currentIndex());
  EXPECT_EQ(uint8_t(bench.Device.Setup[58]), 89);

  bench.Device.Setup[58] = char(200);  // -20.0: inside
  QTest::mouseClick(w->findChild<QPushButton*>("btReadProcessor"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(ref->value(), -20.0);
  EXPECT_TRUE(ref->toolTip().isEmpty());
  EXPECT_EQ(ref->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
}
