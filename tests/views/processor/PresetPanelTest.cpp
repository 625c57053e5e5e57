// Guards the preset list of the processor page: a stray click or key must never change the sound
// on air, activation must write exactly the selecting setup byte, "Update" must send only real
// changes and carry the bytes the program does not understand, and preset files must go to disk
// and back to the device intact.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "FileTexts.h"
#include "PresetPanelHarness.h"
#include "ProcIni.h"
#include "TIniDocument.h"
#include "u_select_destproc.h"

namespace {

TEST_F(PresetPanelTest, Read_Lists18Or19LinesWithTheirMenusAndDestinations) {
  SetDeviceName(bench.Device.Presets[14], "R&B  MIX");
  Read();
  EXPECT_EQ(list->count(), 18);
  EXPECT_EQ(list->item(0)->text(), "CLASSIC         ");
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(sources[0]->count(), 18);
  EXPECT_EQ(panel->DestDialog().lvPresetName()->count(), 8);
  EXPECT_EQ(panel->DestDialog().lvPresetName()->item(3)->text(), "R&B  MIX        ");
  QStringList texts;
  for (QAction* a : panel->Save2()->actions()) texts << a->text();
  EXPECT_EQ(texts,
            (QStringList{"USR 00 USER 1", "USR 01 USER 2", "USR 02 USER 3", "USR 03 R&&B  MIX",
                         "USR 04 USER 5", "USR 05 USER 6", "USR 06 USER 7", "USR 07 USER 8"}));
  EXPECT_TRUE(menu->actions().contains(panel->Save2()->menuAction()));
  EXPECT_FALSE(Find<QPushButton>("btSaveProcOnair")->isEnabled());

  // A nonzero slot byte lists entry 19 as a 19th line; giving the on-air entry slot byte 18 names
  // that line, which also enables the store button.
  bench.Device.Presets[19][2] = char(0x93);
  SetDeviceName(bench.Device.Presets[19], " LOUD & CLEAR ");
  bench.Device.Presets[0] = bench.Device.Presets[19];
  bench.Device.Presets[0][2] = 18;
  Read();
  EXPECT_EQ(list->count(), 19);
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(panel->Save2()->actions().size(), 9);
  EXPECT_EQ(panel->Save2()->actions().last()->text(), "MOD LOUD && CLEAR");
  EXPECT_EQ(panel->DestDialog().lvPresetName()->count(), 8);
  EXPECT_TRUE(Find<QPushButton>("btSaveProcOnair")->isEnabled());
  // The name starts with a space, hence two spaces after the colon.
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir :  LOUD & CLEAR   ");
}

TEST_F(PresetPanelTest, DeviceViewReset_LeavesNothingToActivateOrSave) {
  bench.Device.Presets[19][2] = char(0x93);
  Read();
  panel->DeviceViewReset();
  session.ResetDeviceView();
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(sources[0]->count(), 0);
  EXPECT_TRUE(Find<QLineEdit>("edProcName")->text().isEmpty());
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : ");
  EXPECT_TRUE(panel->Save2()->actions().isEmpty());
  EXPECT_EQ(panel->DestDialog().lvPresetName()->count(), 0);
  EXPECT_FALSE(Find<QPushButton>("btSaveProcOnair")->isEnabled());
  // Even a double click where the first line used to be must send nothing once the list is empty.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_TRUE(TakeFrames().isEmpty());
}

// A slot byte that names no line (200) selects nothing; the next double click
// on any line then activates it.
TEST_F(PresetPanelTest, SlotByteOutsideTheList_SelectsNothing) {
  bench.Device.Presets[0][2] = char(200);
  Read();
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(session.PresetState().Remembered(), -1);
  DoubleClick(0);
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020A00290002"});
  EXPECT_EQ(list->currentRow(), 0);
}

TEST_F(PresetPanelTest, SingleClicksAndKeys_MoveNeitherSelectionNorSound) {
  Read();
  Click(5);
  Click(12);
  EXPECT_TRUE(list->hasFocus());
  // The keys move only the keyboard cursor (Enter is for activating).
  for (int key :
       {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_PageDown, Qt::Key_P, Qt::Key_Space})
    QTest::keyClick(list, Qt::Key(key));
  EXPECT_EQ(list->currentRow(), 17);
  EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(0)});
  EXPECT_TRUE(TakeFrames().isEmpty());
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : CLASSIC         ");
}

TEST_F(PresetPanelTest, DoubleClick_WritesTheSelectingByteAloneOrNothingForTheOnAirLine) {
  // Each case sets the source-dependence byte (setup byte 42) and, unless input is kNoInput, the
  // input a meter reply names before the double click.
  struct {
    const char* name;
    int sourceDep, input, line;
    QByteArray payload;
    const char* combo;
  } cases[] = {
      {"common preset", 0, TPresetManager::kNoInput, 4, "020A00290002", nullptr},
      {"source-dependent, digital on air", 1, 1, 4, "020A00270002", "cbDigitalProc"},
      {"source-dependent, network on air", 1, 2, 7, "020A00280002", "cbNetworkProc"},
      // Only inputs 0-2 have a byte of their own; anything else selects the
      // common preset.
      {"source-dependent, unknown input code", 1, 3, 6, "020A00290002", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bench.Device.Setup[42] = char(c.sourceDep);
    Read();
    if (c.input != TPresetManager::kNoInput) ReportInput(c.input);

    DoubleClick(0);  // on air already
    EXPECT_TRUE(TakeFrames().isEmpty());

    DoubleClick(c.line);
    // Activation sends one sealed block that holds only the line number, alongside the case's
    // single setup write frame.
    EXPECT_EQ(bench.Device.Blocks, QList<QByteArray>{Sealed(QByteArray(1, char(c.line)))});
    EXPECT_EQ(TakeFrames(), QList<QByteArray>{c.payload});
    EXPECT_EQ(list->currentRow(), c.line);
    EXPECT_EQ(session.PresetState().Remembered(), c.line);
    // The controls and the name field now hold entry line+1, the entry behind that list line.
    EXPECT_EQ(Name(Bytes(controls)), Name(bench.Device.Presets[c.line + 1]));
    EXPECT_EQ(Find<QLineEdit>("edProcName")->text(),
              QString(Name(bench.Device.Presets[c.line + 1])));
    EXPECT_EQ(Find<QLabel>("lbOnair")->text().endsWith(" (src dep.)"), c.sourceDep == 1);
    // The combo for the input on air follows the activated line.
    if (c.combo) EXPECT_EQ(Find<QComboBox>(c.combo)->currentIndex(), c.line);
    // Restores the device, because Read takes everything from it: entry 1's content goes back on
    // air with slot byte 0, and setup bytes 39 to 41 return to 0.
    bench.Device.ClearRecord();
    bench.Device.Setup[41] = bench.Device.Setup[39] = bench.Device.Setup[40] = 0;
    bench.Device.Presets[0] = bench.Device.Presets[1];
    bench.Device.Presets[0][2] = 0;
  }
}

TEST_F(PresetPanelTest, RefusedActivation_ReturnsListAndControlsToThePresetOnAir) {
  Read();
  // The device refuses the next five blocks, enough for the activation to fail and show the write
  // error.
  bench.Device.Faults.NakBlocks = 5;
  files.Expect(TProcTransfer::WriteErrorText(), mrOk);
  DoubleClick(3);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(session.PresetState().Remembered(), 0);
  EXPECT_EQ(Name(Bytes(controls)), "CLASSIC         ");
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : CLASSIC         ");
}

TEST_F(PresetPanelTest, Update_SendsOnlyRealChangesAndKeepsUninterpretedBytes) {
  Read();
  auto* update = Find<QPushButton>("cxButton9");
  QTest::mouseClick(update, Qt::LeftButton);
  EXPECT_TRUE(TakeFrames().isEmpty()) << "unchanged controls send nothing";

  controls.Bytes[30] = 0xDD;  // AGC drive
  auto* name = Find<QLineEdit>("edProcName");
  name->selectAll();
  QTest::keyClicks(name, "MY CLASSIC");
  QTest::mouseClick(update, Qt::LeftButton);
  const QList<QByteArray> blocks = bench.Device.Blocks;
  // A single type-09 write at index 0 carries the whole preset as one block.
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020900"});
  // The expected block starts from device entry 1, the line on air, with both edits applied.
  QByteArray sent = bench.Device.Presets[1];
  sent[2] = 0;  // the on-air entry's slot byte as read
  sent[30] = char(0xDD);
  SetDeviceName(sent, "MY CLASSIC");
  // Bytes 32-33, 37 and 43-46 are the device's own and go back as read.
  EXPECT_EQ(blocks, QList<QByteArray>{Sealed(sent)});
  EXPECT_EQ(list->count(), 19);
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(list->item(18)->text(), "MY CLASSIC      ");
  EXPECT_TRUE(Find<QPushButton>("btSaveProcOnair")->isEnabled());
  EXPECT_EQ(panel->Save2()->actions().last()->text(), "MOD MY CLASSIC");

  QTest::mouseClick(update, Qt::LeftButton);
  EXPECT_TRUE(TakeFrames().isEmpty()) << "sent once, then unchanged again";
}

TEST_F(PresetPanelTest, UpdateOnASetupTab_WritesTheWholeSetupFromTheControls) {
  Read();
  tabs->setCurrentIndex(1);
  // The store button belongs only to the presets tab.
  EXPECT_FALSE(Find<QPushButton>("btSaveProcOnair")->isVisible());
  // The per-input combos stay disabled until the source-dependence box is checked; the click at x
  // 8 lands on the box itself.
  ASSERT_FALSE(sources[1]->isEnabled());
  QTest::mouseClick(dep, Qt::LeftButton, {}, QPoint(8, dep->height() / 2));
  ASSERT_TRUE(sources[1]->isEnabled());
  sources[1]->setFocus();
  // Two Down keys move the digital combo to index 2, which SetupFromControls writes to setup byte
  // 39.
  QTest::keyClick(sources[1], Qt::Key_Down);
  QTest::keyClick(sources[1], Qt::Key_Down);
  QTest::mouseClick(Find<QPushButton>("cxButton9"), Qt::LeftButton);
  // On a setup tab, Update writes the setup record rebuilt from the controls as one type-0A write.
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020A00000083"});
  EXPECT_EQ(bench.Device.Setup[42], char(1));
  EXPECT_EQ(bench.Device.Setup[39], char(2));

  tabs->setCurrentIndex(0);
  EXPECT_TRUE(Find<QPushButton>("btSaveProcOnair")->isVisible());
  // Returning to the presets tab gives the focus back to the list.
  EXPECT_TRUE(list->hasFocus());
}

TEST_F(PresetPanelTest, InputChange_FollowsTheDeviceWithoutSending) {
  bench.Device.Setup[42] = 1;
  bench.Device.Setup[39] = 6;
  Read();
  EXPECT_EQ(session.PresetState().CurrentInput(), 0) << "the selected input until a meter reply";
  // The input code of a meter reply reaches the preset manager, then the list follows.
  ReportInput(0);  // analog: preset 0 is on air already
  // The list moves only when FollowOnAir runs after the reply has reached the preset manager.
  panel->FollowOnAir();
  EXPECT_EQ(list->currentRow(), 0);
  ReportInput(1);
  panel->FollowOnAir();
  EXPECT_EQ(list->currentRow(), 6);
  EXPECT_EQ(session.PresetState().Remembered(), 6);
  EXPECT_EQ(Name(Bytes(controls)), "COUNTRY         ");
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : COUNTRY          (src dep.)");
  // Following the device's input only updates the view; nothing is sent.
  EXPECT_TRUE(TakeFrames().isEmpty());

  // Back to the analog input.
  ReportInput(0);
  panel->FollowOnAir();
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(Name(Bytes(controls)), "CLASSIC         ");
}

// "Load preset to OnAir" with the list not focused: the loaded file goes on
// air, even when it equals what is shown.
TEST_F(PresetPanelTest, LoadToOnAir_ActivatesAndSendsEvenWhenEqual) {
  Read();
  // The file equals the on-air entry, which shows that a load sends even when there is no
  // difference.
  TIniDocument ini;
  WritePresetIni(data.PresetTable[kOnAirEntry], ini);
  const QString path = TempPath("same.varko");
  ASSERT_TRUE(ini.Save(path));
  Find<QLineEdit>("edProcName")->setFocus();
  ASSERT_FALSE(list->hasFocus());
  files.ExpectFile(path);
  panel->Load2Click();
  // The open dialog offers only .varko files.
  EXPECT_EQ(files.Options.last().Filter, "VARKO Files (*.varko)");
  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"020A00290002", "020900"}));
  EXPECT_EQ(Name(bench.Device.Presets[0]), "CLASSIC         ");
  EXPECT_EQ(bench.Device.Presets[0][2], char(18));
  EXPECT_EQ(list->count(), 19);
  EXPECT_EQ(list->currentRow(), 18);
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : CLASSIC         ");

  // A file of another format changes nothing and says so, once.
  TIniDocument bad;
  WritePresetIni(data.PresetTable[3], bad);
  // Only DSP_VERSION differs from what the program reads, and the message names both values.
  bad.WriteInteger("ProcInfo", "DSP_VERSION", 2);
  const QString badPath = TempPath("bad.varko");
  ASSERT_TRUE(bad.Save(badPath));
  files.ExpectFile(badPath);
  files.Expect(badPath +
                   " is of another preset format (DSP_VERSION 2, PRESET_VERSION 0; this program "
                   "reads 1 and 0).\r\nNothing was loaded.",
               mrOk);
  panel->Load2Click();
  // A refused file sends nothing, shows an error-kind dialog and leaves the on-air label as it
  // was.
  EXPECT_TRUE(TakeFrames().isEmpty());
  EXPECT_EQ(files.Shown().last().kind, TDlgKind::Error);
  EXPECT_EQ(Find<QLabel>("lbOnair")->text(), "OnAir : CLASSIC         ");
}

TEST_F(PresetPanelTest, LoadToOnAirRefused_SendsNoPresetAndKeepsTheTable) {
  Read();
  TIniDocument ini;
  TProcPreset p = data.PresetTable[5];
  SetPresetName(p, "FROM FILE");
  WritePresetIni(p, ini);
  ASSERT_TRUE(ini.Save(TempPath("p.varko")));
  // A snapshot of the modified entry, showing that a refused load leaves the table as it was.
  const QByteArray modified = Bytes(data.PresetTable[kModifiedEntry]);
  bench.Device.Faults.NakBlocks = 5;
  files.Expect(TProcTransfer::WriteErrorText(), mrOk);
  files.ExpectFile(TempPath("p.varko"));
  panel->Load2Click();
  // The selecting frame is tried five times, each attempt refused, and no preset block follows.
  EXPECT_EQ(TakeFrames(), QList<QByteArray>(5, "020A00290002")) << "no preset block after it";
  EXPECT_EQ(Bytes(data.PresetTable[kModifiedEntry]), modified);
  EXPECT_EQ(list->count(), 18);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(Name(Bytes(controls)), "CLASSIC         ");
}

TEST_F(PresetPanelTest, SavePresetToDisk_WritesTheEntryOfTheMenuItem) {
  SetDeviceName(bench.Device.Presets[14], "R&B");
  bench.Device.Presets[19][2] = char(0x93);
  SetDeviceName(bench.Device.Presets[19], "MODDED");
  Read();
  struct {
    int item;
    QString proposed;
    int entry;
  } cases[] = {{3, "USR 03 R&B", 14}, {8, "MOD MODDED", 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The chosen path has no extension, so the file is saved with ".varko" appended, and it is
    // read back from that name.
    const QString path = TempPath(QStringLiteral("saved%1").arg(c.item));
    files.ExpectFile(path);
    panel->Save2()->actions()[c.item]->trigger();
    // The proposed name is the menu text without Qt's doubled ampersand.
    EXPECT_EQ(files.Options.last().FileName, c.proposed);
    EXPECT_EQ(files.Options.last().Filter, "VARKO Files (*.varko)");
    TProcPreset back;
    ASSERT_TRUE(ReadPresetIni(back, TIniDocument(path + ".varko")));
    // The name and the AGC drive byte must survive the round trip through the file.
    EXPECT_EQ(Bytes(back).mid(3, 16), Bytes(data.PresetTable[c.entry]).mid(3, 16));
    EXPECT_EQ(back.Bytes[30], data.PresetTable[c.entry].Bytes[30]);
  }
  // The user asked for the file; a failure is said.
  const QString bad = TempPath("no/such/dir/x.varko");
  files.ExpectFile(bad);
  files.Expect(WriteFailedText(bad), mrOk);
  panel->ProcSave1Click(0);
  // Each failing target must keep its previous content and leave no extra file.
  for (const TSaveFailure& f : SaveFailures(TempDir(), "kept.varko", "[Preset]\r\n")) {
    files.ExpectFile(f.path);
    files.Expect(WriteFailedText(f.path), mrOk);
    panel->ProcSave1Click(0);
    ExpectPreviousKept(f);
  }
  // No dialog is expected here, and TearDown fails the test on any unexpected or unused dialog.
  panel->ProcSave1Click(9);  // no such item: nothing
}

TEST_F(PresetPanelTest, LoadAllPresets_FillsUserEntriesAndRefusesABadPackWhole) {
  bench.Device.Presets[19][2] = char(0x93);
  Read();
  TIniDocument pack;
  // Nine presets: pack indexes 0 to 7 fill the user entries (list rows 10 to 17), and index 8
  // fills the modified entry.
  for (int k = 0; k < 9; ++k) {
    TProcPreset p = data.PresetTable[1];
    SetPresetName(p, QStringLiteral("PACK %1").arg(k));
    WritePresetIni(p, pack, true, k);
  }
  ASSERT_TRUE(pack.Save(TempPath("all.varkopack")));
  files.ExpectFile(TempPath("all.varkopack"));
  QTest::mouseClick(root, Qt::LeftButton);  // nothing focused on purpose
  QAction* loadAll = nullptr;
  // The action is looked up by object name in the Processor menu, where a user reaches it.
  for (QAction* a : menu->actions())
    if (a->objectName() == "LoadAllPresets1") loadAll = a;
  ASSERT_TRUE(loadAll);
  EXPECT_EQ(loadAll->text(), "Load all presets");
  loadAll->trigger();
  EXPECT_EQ(files.Options.last().Filter, "VARKOPack Files (*.varkopack)");
  EXPECT_EQ(list->count(), 18) << "the pack's modified preset has slot byte 0";
  EXPECT_EQ(list->item(13)->text(), "PACK 3          ");
  EXPECT_EQ(Name(Bytes(data.PresetTable[kModifiedEntry])), "PACK 8          ");
  EXPECT_TRUE(TakeFrames().isEmpty()) << "nothing goes to the device";

  // One bad entry refuses the whole pack: no half pack in the list.
  for (int k = 0; k < 9; ++k) {
    TProcPreset p = data.PresetTable[1];
    SetPresetName(p, QStringLiteral("NEW %1").arg(k));
    WritePresetIni(p, pack, true, k);
  }
  // Section ProcInfo_2 belongs to pack index 2, and a wrong PRESET_VERSION there must refuse the
  // whole file.
  pack.WriteInteger("ProcInfo_2", "PRESET_VERSION", 5);
  ASSERT_TRUE(pack.Save(TempPath("all.varkopack")));
  files.ExpectFile(TempPath("all.varkopack"));
  // A byte snapshot of the whole table, showing that even entries before the bad one stay
  // unchanged.
  const QByteArray table =
      QByteArray(reinterpret_cast<const char*>(data.PresetTable.data()), sizeof(data.PresetTable));
  files.Expect(TempPath("all.varkopack") +
                   " (preset 2) is of another preset format (DSP_VERSION 1, PRESET_VERSION 5; "
                   "this program reads 1 and 0).\r\nNothing was loaded.",
               mrOk);
  panel->LoadAllPresets1Click();
  // The rows still show the first pack, not NEW 1 and NEW 2, which come before the bad entry.
  EXPECT_EQ(list->item(11)->text(), "PACK 1          ");
  EXPECT_EQ(list->item(12)->text(), "PACK 2          ");
  EXPECT_EQ(
      QByteArray(reinterpret_cast<const char*>(data.PresetTable.data()), sizeof(data.PresetTable)),
      table);
}

TEST_F(PresetPanelTest, SaveOnair_StoresIntoTheChosenUserSlotAndReadsBack) {
  Read();
  // Byte 19 is among the bytes PresetFromControls copies, so this edit reaches the stored preset.
  controls.Bytes[19] = 12;
  auto* name = Find<QLineEdit>("edProcName");
  name->selectAll();
  QTest::keyClicks(name, "KEEPER");
  QTest::mouseClick(Find<QPushButton>("cxButton9"), Qt::LeftButton);
  TakeFrames();

  TfrmDestPreset& dlg = panel->DestDialog();
  int step = 0;
  // The destination dialog runs modally inside the button's click, so this callback is posted
  // first and reposts itself until the dialog is visible; step makes it act only once.
  std::function<void()> drive = [&] {
    if (!dlg.isVisible()) return QTimer::singleShot(0, drive);
    QListWidget* dest = dlg.lvPresetName();
    if (step++ == 0) {
      EXPECT_EQ(dest->currentRow(), -1);
      files.Expect(TfrmDestPreset::NoSelectionText(), mrOk);
      QTest::mouseClick(dlg.findChild<QPushButton*>("btOK"), Qt::LeftButton);
      EXPECT_TRUE(dlg.isVisible()) << "stays open without a destination";
      QTest::mouseClick(dest->viewport(), Qt::LeftButton, {},
                        dest->visualItemRect(dest->item(3)).center());
      QTest::mouseClick(dlg.findChild<QPushButton*>("btOK"), Qt::LeftButton);
    }
  };
  QTimer::singleShot(0, drive);
  QTest::mouseClick(Find<QPushButton>("btSaveProcOnair"), Qt::LeftButton);
  // A type-09 write, then all 20 preset entries read back, then one type-0A read.
  EXPECT_EQ(TakeFrames(),
            QList<QByteArray>{"020984"} + Reads(9, 20) + QList<QByteArray>{"010A00000082"});
  EXPECT_EQ(Name(bench.Device.Presets[14]), "KEEPER          ");
  EXPECT_EQ(bench.Device.Presets[14][19], char(12));
  EXPECT_EQ(list->item(13)->text(), "KEEPER          ");
  EXPECT_EQ(dlg.lvPresetName()->item(3)->text(), "KEEPER          ");

  // Cancel stores nothing.
  QTimer::singleShot(0, [&] { dlg.findChild<QPushButton*>("btCancel")->click(); });
  // The posted click runs inside the dialog's own event loop, so this call returns only after
  // Cancel.
  panel->btSaveProcOnairClick();
  EXPECT_TRUE(TakeFrames().isEmpty());
}

// Colours as the user sees them, read back from the drawn list.
TEST_F(PresetPanelTest, LineColours_AreTheShadedGroupColours) {
  bench.Device.Presets[19][2] = char(0x93);
  bench.Device.Presets[0][2] = 18;
  Read();
  list->setCurrentRow(0);  // a selected factory line, for the picture only
  list->item(18)->setSelected(true);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->item(0)->setSelected(true);
  list->item(18)->setSelected(true);
  const QImage img = list->viewport()->grab().toImage();
  auto at = [&](int row) {
    const QRect r = list->visualItemRect(list->item(row));
    EXPECT_EQ(r.height(), TPresetLineDelegate::kItemHeight);
    // The colour is sampled at mid-height, two pixels inside the row's right edge.
    return QColor(img.pixel(r.right() - 2, r.center().y()));
  };
  EXPECT_EQ(at(1), QColor(0, 0, 51)) << "unselected factory line";
  EXPECT_EQ(at(0), QColor(0, 52, 141)) << "selected factory line";
  EXPECT_EQ(at(11), QColor(0, 51, 0)) << "unselected user line";
  EXPECT_EQ(at(18), QColor(141, 45, 0)) << "selected modified line";
}

TEST(PresetColors, AdjustColor_ShiftsAndClampsEachChannel) {
  // The expected values fit a shift of percent*255/100 per channel, truncated, then clamped to
  // 0..255: -80 gives -204, so FF becomes 33, and A6 and 55 drop to 0.
  EXPECT_EQ(AdjustColor(0xFFA655, -80), 0x330000u);
  // -45*255/100 truncates to -114: 9F becomes 2D, FF becomes 8D, and 40 clamps to 0.
  EXPECT_EQ(AdjustColor(0x409FFF, -45), 0x002D8Du);
  // +50 gives +127: 10 becomes 8F, while F0 and 80 clamp to FF.
  EXPECT_EQ(AdjustColor(0x10F080, 50), 0x8FFFFFu);
  EXPECT_EQ(AdjustColor(0x000001, -1), 0x000000u) << "-1 * 255 / 100 truncates to -2";
}

}  // namespace
