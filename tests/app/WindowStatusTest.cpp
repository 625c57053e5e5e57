// Guards what the status bar tells after each processor operation: a confirmation when it worked,
// and one message saying what reached the device when the device failed during it; and that
// "read" never drops unsent edits without asking.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ProcIni.h"
#include "SimWindow.h"
#include "TIniDocument.h"
#include "TLoudnessPanel.h"
#include "TMeterDisplay.h"
#include "TPresetListBox.h"
#include "TPresetPanel.h"
#include "TProcessorView.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "u_select_destproc.h"

namespace {

class WindowStatus : public TLumoTest {
 protected:
  std::unique_ptr<TForm1> Connected() {
    bench.Device.ModelFlags = 0x01;
    auto w = ConnectedWindow(bench, TempPath("init.ini"));
    EXPECT_TRUE(w->GotInfo());
    w->show();
    w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>("pgAudioProcessor"));
    return w;
  }
  static void Click(TForm1& w, const char* button) {
    QTest::mouseClick(w.findChild<QPushButton*>(button), Qt::LeftButton);
  }
  static QAction* Action(QMenu* m, const char* name) {
    for (QAction* a : m->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }
  // "Save Onair" into the user slot at row of the destination dialog.
  static void SaveOnair(TForm1& w, int row) {
    auto* dlg = w.findChild<TfrmDestPreset*>();
    QTimer::singleShot(0, [dlg, row] {
      QListWidget* dest = dlg->lvPresetName();
      QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                        dest->visualItemRect(dest->item(row)).center());
      QTest::mouseClick(dlg->findChild<QPushButton*>("btOK"), Qt::LeftButton);
    });
    Click(w, "btSaveProcOnair");
  }

  // What every page shows: edit texts, spin box texts, list choices, list lines.
  static QStringList Shown(TForm1& w) {
    QStringList s;
    for (auto* e : w.findChildren<QLineEdit*>()) s << e->objectName() + "=" + e->text();
    for (auto* e : w.findChildren<QAbstractSpinBox*>()) s << e->objectName() + "=" + e->text();
    for (auto* e : w.findChildren<QComboBox*>())
      s << e->objectName() + "=" + QString::number(e->currentIndex());
    for (auto* l : w.findChildren<QListWidget*>())
      for (int i = 0; i < l->count(); ++i) s << l->objectName() + ":" + l->item(i)->text();
    return s;
  }

  TSimBench bench{&rt};
};

TEST_F(WindowStatus, EachOperation_ConfirmedInTheStatusBar) {
  auto w = Connected();
  w->pcProcessor()->setCurrentIndex(0);
  TypeIntoControl(*w, "seAGCDrive", "-4.5");
  w->pcProcessor()->setCurrentIndex(0);
  Click(*w, "cxButton9");
  EXPECT_EQ(w->StatusText(), "Preset sent");
  SaveOnair(*w, 2);
  EXPECT_EQ(w->StatusText(), "Stored into USER 3");
  EXPECT_EQ(bench.Device.Presets[13].mid(30, 2), QByteArray("\xD3\xFF", 2)) << "-4.5 in USER 3";

  TypeIntoControl(*w, "seBypassInputLevel", "7.5");
  w->pcProcessor()->setCurrentIndex(1);
  Click(*w, "cxButton9");
  EXPECT_EQ(w->StatusText(), "Setup sent");
  EXPECT_EQ(bench.Device.Setup.mid(51, 2), QByteArray("\x4B\x00", 2)) << "7.5 dB arrived";

  const QString preset = TempPath("one.varko"), system = TempPath("sys.varkosys");
  dialogs.ExpectFile(preset);
  w->ProcessorView().Panel().ProcSave1Click(0);
  EXPECT_EQ(w->StatusText(), "Saved one.varko");
  dialogs.ExpectFile(preset);
  Action(w->ProcessorMenu(), "btLoadProcess")->trigger();
  EXPECT_EQ(w->StatusText(), "Loaded one.varko, sent on air");
  dialogs.ExpectFile(system);
  Action(w->SystemMenu(), "btSaveSysConfig")->trigger();
  EXPECT_EQ(w->StatusText(), "Saved sys.varkosys");
  dialogs.ExpectFile(system);
  Action(w->SystemMenu(), "btLoadSysConfig")->trigger();
  EXPECT_EQ(w->StatusText(), "Loaded sys.varkosys (not sent)");

  w->Meters().LoudnessPanel()->btResetHistoClick();
  EXPECT_EQ(w->StatusText(), "Histogram reset");
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

TEST_F(WindowStatus, DeviceFailsDuringReadOrSaveOnair_OneMessageSaysWhatReachedIt) {
  auto w = Connected();
  dialogs.Always(QString(), mrOk);  // whatever the transfer reports on the way
  bench.Device.Faults.Silent = true;
  Click(*w, "btReadProcessor");
  EXPECT_EQ(w->StatusText(), TPresetPanel::ReadFailedText());
  rt.Advance(30000);  // nothing blanks it later
  EXPECT_EQ(w->StatusText(), TPresetPanel::ReadFailedText());

  // A modified preset to store, sent while the device answered.
  bench.Device.Faults.Silent = false;
  Click(*w, "btReadProcessor");
  TypeIntoControl(*w, "seAGCDrive", "-2.5");
  w->pcProcessor()->setCurrentIndex(0);
  Click(*w, "cxButton9");
  ASSERT_EQ(w->StatusText(), "Preset sent");
  bench.Device.Faults.Silent = true;
  // The store's own check says what it could not confirm; the status bar keeps it.
  dialogs.Always("USER 5 may not have been stored: the presets could not be read back", mrOk);
  SaveOnair(*w, 4);
  EXPECT_EQ(w->StatusText(), TPresetPanel::StoreFailedText(4));
  EXPECT_TRUE(w->StatusText().contains("USER 5"));
}

TEST_F(WindowStatus, ReadWithUnsentEdits_AsksAndKeepsThemOnNo) {
  auto w = Connected();
  Click(*w, "btReadProcessor");
  EXPECT_TRUE(dialogs.Shown().isEmpty()) << "nothing edited: no question";
  TypeIntoControl(*w, "seAGCDrive", "-6.0");
  bench.Device.Frames.clear();
  dialogs.Expect(TPresetPanel::DiscardEditsQuestion(), mrNo);
  w->pcProcessor()->setCurrentIndex(0);
  Click(*w, "btReadProcessor");
  EXPECT_TRUE(bench.Device.Frames.isEmpty()) << "no read";
  EXPECT_EQ(w->findChild<QAbstractSpinBox*>("seAGCDrive")->text(), "-6.0");
  dialogs.Expect(TPresetPanel::DiscardEditsQuestion(), mrYes);
  Click(*w, "btReadProcessor");
  EXPECT_FALSE(bench.Device.Frames.isEmpty());
  EXPECT_NE(w->findChild<QAbstractSpinBox*>("seAGCDrive")->text(), "-6.0");
  EXPECT_EQ(w->StatusText(), "Processor read");
  EXPECT_TRUE(dialogs.Unused().isEmpty());
}

}  // namespace

// Every "Load" of the window refuses a file that is not of its kind with one
// message naming it, and changes neither the pages nor the device.
TEST_F(WindowStatus, LoadOfAFileNotOfItsKind_OneMessageAndNothingChanges) {
  LoadFactoryData(bench.Device);
  auto w = Connected();
  TIniDocument preset;
  WritePresetIni(TProcPreset{}, preset);
  struct TLoad {
    QMenu* menu;
    const char* action;
    bool statusSaysSo;  // the processor's loads also put it in the status bar
  };
  const TLoad loads[] = {{w->RdsMenu(), "btRdsLoad", false},
                         {w->ProcessorMenu(), "btLoadProcess", true},
                         {w->ProcessorMenu(), "LoadAllPresets1", true},
                         {w->SystemMenu(), "btLoadSysConfig", true}};
  QList<TForeignFile> files = ForeignFiles(preset.ToBytes());
  files.append({"half a preset file", FirstHalf(preset.ToBytes())});
  const QByteArray device = bench.Device.SaveState();
  const int blocks = bench.Device.Blocks.size();
  const QStringList shown = Shown(*w);
  int n = 0;
  for (const TLoad& load : loads)
    for (const TForeignFile& f : files) {
      SCOPED_TRACE(QStringLiteral("%1 with %2").arg(load.action, f.what).toStdString());
      const QString path = TempPath(QStringLiteral("f%1").arg(n++));
      WriteWholeFile(path, f.bytes);
      dialogs.ExpectFile(path);
      dialogs.Expect(QString(), mrOk);
      const int before = dialogs.Shown().size();
      Action(load.menu, load.action)->trigger();
      ASSERT_EQ(dialogs.Shown().size(), before + 2) << "the open dialog and one message";
      const auto& message = dialogs.Shown().last();
      EXPECT_EQ(message.kind, TDlgKind::Error);
      EXPECT_TRUE(message.text.startsWith(path + " ")) << message.text.toStdString();
      EXPECT_TRUE(message.text.endsWith("\r\nNothing was loaded.")) << message.text.toStdString();
      if (load.statusSaysSo)
        EXPECT_EQ(w->StatusText(), "Nothing loaded from " + QFileInfo(path).fileName());
      EXPECT_EQ(Shown(*w), shown);
      EXPECT_EQ(bench.Device.SaveState(), device);
      EXPECT_EQ(bench.Device.Blocks.size(), blocks) << "no data block sent";
    }
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

// "Update" with nothing changed says so and sends nothing, on the presets
// tab and on a setup tab; "Save Onair", which reads everything back, asks
// before it drops edits not sent.
TEST_F(WindowStatus, UntouchedUpdateAndSaveOnairWithEdits_SayWhatHappens) {
  // Varied data: every control must give back the byte it was filled from,
  // shared bytes and the source choices included, or "Update" would send.
  LoadFactoryData(bench.Device);
  auto w = Connected();
  bench.Device.Frames.clear();
  const int blocks = bench.Device.Blocks.size();
  for (int tab : {0, 1}) {
    w->pcProcessor()->setCurrentIndex(tab);
    Click(*w, "cxButton9");
    EXPECT_EQ(w->StatusText(), "Nothing to send") << tab;
  }
  EXPECT_EQ(bench.Device.Blocks.size(), blocks);
  EXPECT_TRUE(bench.Device.Frames.isEmpty());

  // A modified preset on air to store, then an edit of the setup not sent.
  TypeIntoControl(*w, "seAGCDrive", "-2.5");
  w->pcProcessor()->setCurrentIndex(0);
  Click(*w, "cxButton9");
  ASSERT_EQ(w->StatusText(), "Preset sent");
  TypeIntoControl(*w, "seBypassInputLevel", "7.5");
  w->pcProcessor()->setCurrentIndex(0);
  const QByteArray presets = bench.Device.SaveState();
  dialogs.Expect(TPresetPanel::SaveOnairDiscardQuestion(), mrNo);
  Click(*w, "btSaveProcOnair");
  EXPECT_EQ(bench.Device.SaveState(), presets) << "nothing stored";
  auto* bypass = w->findChild<QAbstractSpinBox*>("seBypassInputLevel");
  EXPECT_EQ(bypass->text(), "7.5") << "the edit is kept";
  dialogs.Expect(TPresetPanel::SaveOnairDiscardQuestion(), mrYes);
  SaveOnair(*w, 1);
  EXPECT_EQ(w->StatusText(), "Stored into USER 2");
  EXPECT_NE(bypass->text(), "7.5") << "read back from the device";
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}
