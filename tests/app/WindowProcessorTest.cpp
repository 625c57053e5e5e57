// Guards the processor pages in the window against the device: for every
// model, a change on each tab followed by "Update" reaches exactly the bytes
// it stands for, and a system configuration file brings the device's setup
// back.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "ProcIni.h"
#include "SimWindow.h"
#include "TProcessorPages.h"
#include "TProcessorView.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {
const auto& kModels = kModelCases;

QByteArray Bytes(const uint8_t* p, int n) {
  return QByteArray(reinterpret_cast<const char*>(p), n);
}
}  // namespace

class WindowProcessor : public TLumoTest {
 protected:
  // A fresh device of the model (with that model's factory data when asked),
  // the window connected to it.
  std::unique_ptr<TForm1> Connected(const TModelCase& m, bool factoryData = false) {
    TSimDevice fresh;
    std::swap(bench.Device, fresh);
    bench.Device.ModelFlags = m.flags;
    bench.Device.Firmware = m.firmware;
    if (factoryData) LoadFactoryData(bench.Device);
    auto w = ConnectedWindow(bench, TempPath("init.ini"));
    EXPECT_TRUE(w->GotInfo()) << m.name;
    return w;
  }
  void Type(TForm1& w, const char* control, const QString& text) {
    TypeIntoControl(w, control, text);
  }
  void Update(TForm1& w) {
    auto* b = w.findChild<QPushButton*>("cxButton9");
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void Trigger(TForm1& w, const char* action) {
    auto* a = w.SystemMenu()->findChild<QAction*>(QLatin1String(action));
    if (!a)
      for (QAction* x : w.SystemMenu()->actions())
        if (x->objectName() == QLatin1String(action)) a = x;
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }

  TSimBench bench{&rt};
};

// One control per tab, "Update" on that tab: the device changes in exactly
// the bytes of that control (and the on-air slot byte of a sent preset).
TEST_F(WindowProcessor, ChangeOnEachTabThenUpdate_OnlyTheIntendedBytesChange) {
  for (const TModelCase& m : kModels) {
    SCOPED_TRACE(m.name);
    auto w = Connected(m);
    const bool mpx = m.flags & 0x40, conform = m.firmware[1] >= 2;

    QByteArray preset = bench.Device.Presets[0];
    Type(*w, "seAGCDrive", "-3.5");
    Update(*w);
    EXPECT_EQ(ByteDiff(preset, bench.Device.Presets[0]), (QList<int>{2, 30, 31}));
    EXPECT_EQ(bench.Device.Presets[0][30], char(-35));

    QByteArray setup = bench.Device.Setup;
    Type(*w, "seAudioOutputLevel", "3.5");
    Update(*w);
    EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), QList<int>{54});
    EXPECT_EQ(bench.Device.Setup[54], 35);

    setup = bench.Device.Setup;
    Type(*w, "seProcNetPort", "8080");
    Update(*w);
    EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), (QList<int>{78, 79}));

    if (!mpx && conform) {
      setup = bench.Device.Setup;
      Type(*w, "seLoudnessLevel", "-18.0");
      Update(*w);
      EXPECT_EQ(ByteDiff(setup, bench.Device.Setup), QList<int>{58});
      EXPECT_EQ(uint8_t(bench.Device.Setup[58]), 180);
    }
    EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  }
}

// Save, change on the device, load, "Update": the device has its setup back.
// The saved file of each model's factory setup is kept as a golden file.
TEST_F(WindowProcessor, SystemFileSaveChangeLoadUpdate_RestoresTheDevice) {
  for (const TModelCase& m : kModels) {
    SCOPED_TRACE(m.name);
    auto w = Connected(m, true);
    const QByteArray original = bench.Device.Setup;
    const QString path = TempPath(QStringLiteral("sim_%1.varkosys").arg(m.name));
    dialogs.ExpectFile(path);
    Trigger(*w, "btSaveSysConfig");
    const QByteArray saved = ReadWholeFile(path);
    const QString golden = TestDataPath(QStringLiteral("processor/sim_%1.varkosys").arg(m.name));
    if (qEnvironmentVariableIntValue("LUMO_UPDATE_GOLDEN") == 1) WriteWholeFile(golden, saved);
    EXPECT_EQ(saved.toStdString(), ReadWholeFile(golden).toStdString());

    Type(*w, "seAudioOutputLevel", "-7.5");
    Type(*w, "seDigitalInputLevel", "4.0");
    Update(*w);
    ASSERT_NE(bench.Device.Setup, original);

    dialogs.ExpectFile(path);
    Trigger(*w, "btLoadSysConfig");
    w->pcProcessor()->setCurrentIndex(1);
    Update(*w);
    EXPECT_EQ(ByteDiff(original, bench.Device.Setup), QList<int>{});
    EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
  }
}

// The hidden developer export puts the preset in the controls on the clipboard.
TEST_F(WindowProcessor, HiddenClipboardButton_ExportsThePresetShown) {
  auto w = Connected(kModels[3]);
  auto* b = w->findChild<QPushButton*>("Button3");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(b->text(), "preset>clipboard ");
  Type(*w, "seBandThr1", "2.5");
  b->click();
  const QString line = QApplication::clipboard()->text();
  EXPECT_TRUE(line.startsWith("{\"CLASSIC         \",   ")) << line.toStdString();
  EXPECT_EQ(line.split(",   ").size(), 26);
  EXPECT_EQ(line.split(",   ")[4], "25");
}

// A preset whose stored values the controls cannot show (an AGC release of 0,
// below the control's 40; a Q of 1.45, finer than its one decimal) is shown,
// and "Update" without a change sends nothing.
TEST_F(WindowProcessor, UpdateWithoutChange_SendsNothingForUnshowableValues) {
  TSimDevice fresh;
  std::swap(bench.Device, fresh);
  for (int e : {0, 1}) {
    bench.Device.Presets[e][34] = 0;
    bench.Device.Presets[e][35] = 0;
    bench.Device.Presets[e][41] = char(145);
  }
  auto w = ConnectedWindow(bench, TempPath("init.ini"));
  ASSERT_TRUE(w->GotInfo());
  const QByteArray onAir = bench.Device.Presets[0];
  bench.Device.Frames.clear();
  w->pcProcessor()->setCurrentIndex(0);
  Update(*w);
  for (const QByteArray& f : bench.Device.Frames) EXPECT_FALSE(f.startsWith("0209")) << f.data();
  EXPECT_EQ(bench.Device.Presets[0], onAir);

  Type(*w, "seAGCRelSpeed", "150");
  Update(*w);
  EXPECT_EQ(ByteDiff(onAir, bench.Device.Presets[0]), (QList<int>{2, 34}));
  EXPECT_EQ(uint8_t(bench.Device.Presets[0][41]), 145) << "the Q was not touched";
}
