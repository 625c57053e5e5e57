// Guards the preset list inside the window: a user who double-clicks a preset, edits it, sends it
// with "Update" and stores it with "Save Onair" must find exactly that in the device's user slot,
// and the list must follow the input the meters report.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ProcIni.h"
#include "SimWindow.h"
#include "TIniDocument.h"
#include "TLinkLoss.h"
#include "TPresetListBox.h"
#include "TPresetManager.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "u_select_destproc.h"

namespace {

class WindowPresets : public TLumoTest {
 protected:
  std::unique_ptr<TForm1> Connected() { return ProcessorPageWindow(bench, TempPath("init.ini")); }
  TSimBench bench{&rt};
};

TEST_F(WindowPresets, ActivateEditUpdateSaveOnair_TheUserSlotHoldsTheEdit) {
  auto w = Connected();
  auto* list = w->findChild<TPresetListBox*>("lvPresetName");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 18);
  EXPECT_EQ(list->currentRow(), 0);
  QStringList menu;
  for (QAction* a : w->ProcessorMenu()->actions()) menu << a->text();
  EXPECT_TRUE(menu.contains("Save Preset to disk") && menu.contains("Load preset to OnAir") &&
              menu.contains("Load all presets"))
      << menu.join("|").toStdString();

  DoubleClick(list, 4);
  EXPECT_EQ(bench.Device.Presets[0].mid(3, 16), "JAZZ            ");
  TypeIntoControl(*w, "seAGCDrive", "-3.5");
  w->pcProcessor()->setCurrentIndex(0);
  QTest::mouseClick(w->findChild<QPushButton*>("cxButton9"), Qt::LeftButton);
  ASSERT_EQ(list->count(), 19);
  EXPECT_EQ(list->currentRow(), 18);
  auto* save = w->findChild<QPushButton*>("btSaveProcOnair");
  ASSERT_TRUE(save->isEnabled() && save->isVisible());

  auto* dlg = w->findChild<TfrmDestPreset*>();
  ASSERT_NE(dlg, nullptr);
  QTimer::singleShot(0, [dlg] {
    QListWidget* dest = dlg->lvPresetName();
    QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                      dest->visualItemRect(dest->item(3)).center());
    QTest::mouseClick(dlg->findChild<QPushButton*>("btOK"), Qt::LeftButton);
  });
  QTest::mouseClick(save, Qt::LeftButton);

  QByteArray expected = bench.Device.Presets[5];  // JAZZ as the factory holds it
  expected[2] = 13;
  expected[30] = char(-35);
  expected[31] = char(0xFF);
  EXPECT_EQ(bench.Device.Presets[14], expected);
  EXPECT_EQ(list->item(13)->text(), "JAZZ            ") << "read back";
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

// A line that dies during "Update", "Load preset to OnAir" or the connect's read: the status names
// it at once and keeps it, and the message says what the device may hold.
TEST_F(WindowPresets, LinkDiesDuringUpdateLoadOrRead_StatusAndMessageSayWhatReachedTheDevice) {
  auto w = Connected();
  const QString closed = TDeviceSession::ClosedByDeviceText();
  QStringList texts;
  int64_t lostAt = -1;
  QObject::connect(&w->Session(), &TDeviceSession::statusTextChanged, [&](const QString& t) {
    texts << t;
    if (t == closed && lostAt < 0) lostAt = rt.TickCount();
  });
  auto afterLoss = [&] { return texts.mid(std::max<qsizetype>(0, texts.indexOf(closed))); };

  // "Update": the device stores the preset and hangs up instead of confirming it.
  TypeIntoControl(*w, "seAGCDrive", "-3.5");
  w->pcProcessor()->setCurrentIndex(0);
  bench.Device.Faults.HangUpAfterBlock = 1;
  dialogs.Expect(LostWriteText("the preset write", true), mrOk);
  QTest::mouseClick(w->findChild<QPushButton*>("cxButton9"), Qt::LeftButton);
  EXPECT_EQ(bench.Device.Presets[0][30], char(-35)) << "the device holds the edit";
  EXPECT_EQ(w->StatusText(), closed);
  EXPECT_EQ(afterLoss().count(closed), afterLoss().size()) << texts.join("|").toStdString();
  EXPECT_FALSE(w->GotInfo());

  // Connect again: the full read asks for the setup last.
  bench.Device.ClearRecord();
  w->btConnectClick(true);
  ASSERT_TRUE(w->GotInfo());
  int setupAt = -1;
  for (int i = 0; i < bench.Device.Frames.size() && setupAt < 0; ++i)
    if (bench.Device.Frames[i].startsWith("010A")) setupAt = i;
  ASSERT_GE(setupAt, 0);

  // "Load preset to OnAir": the selection is confirmed, the preset is not.
  TProcPreset loaded;
  std::copy_n(bench.Device.Presets[12].constData(), kPresetSize,
              reinterpret_cast<char*>(loaded.Bytes));
  SetPresetName(loaded, "FROM FILE");
  TIniDocument ini;
  WritePresetIni(loaded, ini);
  ASSERT_TRUE(ini.Save(TempPath("one.varko")));
  dialogs.ExpectFile(TempPath("one.varko"));
  bench.Device.Faults.HangUpAfterBlock = 2;
  dialogs.Expect(LostWriteText("the preset write", true, "the selection of the modified preset"),
                 mrOk);
  w->findChild<QAction*>("btLoadProcess")->trigger();
  EXPECT_EQ(bench.Device.Presets[0].mid(3, 9), "FROM FILE") << "the device holds it";
  EXPECT_FALSE(w->Session().Connected());

  // The same read once more; the device hangs up on the setup request.
  texts.clear();
  lostAt = -1;
  bench.Device.ClearRecord();
  bench.Device.Faults.HangUpAtFrame = setupAt + 1;
  w->btConnectClick(true);
  EXPECT_TRUE(texts.contains("Reading Processor Setup"));
  ASSERT_GE(lostAt, 0);
  EXPECT_LT(rt.TickCount() - lostAt, 1000) << "the read ends with the line";
  EXPECT_EQ(w->StatusText(), closed);
  EXPECT_EQ(afterLoss().count(closed), afterLoss().size()) << texts.join("|").toStdString();
  EXPECT_EQ(bench.Device.Frames.size(), setupAt + 1);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

TEST_F(WindowPresets, MeterReplyWithAnotherInput_ListFollowsWithoutSending) {
  bench.Device.Setup[42] = 1;  // source-dependent presets
  bench.Device.Setup[39] = 6;  // digital input: list index 6
  auto w = Connected();
  auto* list = w->findChild<TPresetListBox*>("lvPresetName");
  ASSERT_EQ(list->currentRow(), 0);
  EXPECT_EQ(w->Session().PresetState().CurrentInput(), 0);

  bench.Device.Setup[46] = 1;  // the digital input goes on air
  bench.Device.ClearRecord();
  rt.Advance(500);
  EXPECT_EQ(list->currentRow(), 6);
  EXPECT_EQ(w->Session().PresetState().Remembered(), 6);
  for (const QByteArray& f : bench.Device.Frames) EXPECT_TRUE(f.startsWith("01")) << f.data();

  // Forgetting the device leaves nothing listed or offered.
  w->Session().ResetDeviceView();
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(w->findChild<QMenu*>("Save2")->actions().isEmpty());
}

}  // namespace
