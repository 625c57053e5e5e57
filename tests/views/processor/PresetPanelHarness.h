#pragma once
// The preset list's panel on the transfer fixture, built into a plain widget:
// two tabs (the presets tab with the list, a setup tab with the source
// choices), the commands under them and a "Processor" menu; the parameter
// controls are stood in for by a record that shows what they would hold.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "TPresetListBox.h"
#include "TPresetManager.h"
#include "TPresetPanel.h"
#include "XferFixture.h"

// Records the options of each file dialog.
class TFileOptionsDialogs : public TScriptedDialogs {
 public:
  QString SaveFileName(const TFileDialogOptions& o) override {
    Options << o;
    return TScriptedDialogs::SaveFileName(o);
  }
  QString OpenFileName(const TFileDialogOptions& o) override {
    Options << o;
    return TScriptedDialogs::OpenFileName(o);
  }
  QList<TFileDialogOptions> Options;
};

// The panel in a plain widget.
struct TPresetPanelRig {
  TPresetPanelRig(TDeviceSession& session, TProcPreset& controls) {
    TProcessorData& data = session.ProcData;
    root = std::make_unique<QWidget>();
    root->resize(600, 520);
    auto* col = new QVBoxLayout(root.get());
    tabs = new QTabWidget(root.get());
    col->addWidget(tabs);
    auto* page = new QWidget;
    tabs->addTab(page, "Processor Presets");
    auto* io = new QWidget;
    tabs->addTab(io, "AUDIO Input-Output");
    auto* cmds = new QWidget(root.get());
    col->addWidget(cmds);
    menu = new QMenu("Processor", root.get());

    TPresetPanelSetup s;
    s.pnPresetList = page;
    s.gbProcCmds = cmds;
    s.pnSourcePresets = io;
    s.pcProcessor = tabs;
    s.pgProcPresets = page;
    s.ProcessorMenu = menu;
    s.DialogParent = root.get();
    s.Session = &session;
    panel = std::make_unique<TPresetPanel>(s);
    panel->Hooks.ShowPreset = [&controls](const TProcPreset& p) { controls = p; };
    panel->Hooks.PresetFromControls = [&controls](TProcPreset& p) {
      // The fields the parameter pages show, nothing else.
      for (auto [from, to] : {std::pair{19, 31}, {34, 36}, {38, 42}, {47, 50}})
        std::copy(controls.Bytes + from, controls.Bytes + to + 1, p.Bytes + from);
    };
    // The setup pages' moves of the source choices.
    panel->Hooks.SetupToControls = [this, &data] {
      for (int i = 0; i < 3; ++i) {
        if (i > 0)
          for (int k = 0; k < sources[0]->count(); ++k)
            sources[i]->addItem(sources[0]->itemText(k));
        sources[i]->setCurrentIndex(data.SetupRecord.Bytes[38 + i]);
      }
      dep->setChecked(data.SetupRecord.Bytes[42] != 0);
    };
    panel->Hooks.SetupFromControls = [this, &data] {
      TProcSetup& setup = data.SetupRecord;
      for (int i = 0; i < 3; ++i) setup.Bytes[38 + i] = uint8_t(sources[i]->currentIndex());
      setup.Bytes[42] = dep->isChecked();
    };
    list = panel->lvPresetName();
    dep = root->findChild<QCheckBox*>("cbDepPresets");
    for (const char* n : {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"})
      sources << root->findChild<QComboBox*>(n);
    root->show();
    QApplication::setActiveWindow(root.get());
  }
  ~TPresetPanelRig() {
    panel.reset();
    root.reset();
  }

  QPoint LinePos(int row) const { return list->visualItemRect(list->item(row)).center(); }
  void Click(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LinePos(row)); }
  // What a user's double click delivers: a click, then the double click.
  void DoubleClick(int row) {
    Click(row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, LinePos(row));
  }
  template <typename T = QWidget>
  T* Find(const char* name) const {
    return root->findChild<T*>(name);
  }

  std::unique_ptr<QWidget> root;
  QTabWidget* tabs = nullptr;
  QMenu* menu = nullptr;
  QCheckBox* dep = nullptr;
  QList<QComboBox*> sources;
  std::unique_ptr<TPresetPanel> panel;
  TPresetListBox* list = nullptr;
};

class PresetPanelTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    TDialogs::SetCurrent(&files);
    rig = std::make_unique<TPresetPanelRig>(session, controls);
    root = rig->root.get();
    tabs = rig->tabs;
    menu = rig->menu;
    dep = rig->dep;
    sources = rig->sources;
    panel = rig->panel.get();
    list = rig->list;
  }
  void TearDown() override {
    rig.reset();
    TDialogs::SetCurrent(&dialogs);
    EXPECT_TRUE(files.Unexpected().isEmpty()) << files.Unexpected().join("; ").toStdString();
    EXPECT_TRUE(files.Unused().isEmpty()) << files.Unused().join("; ").toStdString();
    XferTest::TearDown();
  }

  void Read() {
    panel->btReadProcessorClick();
    TakeFrames();
  }
  // The device names input as the one on air in its next meter reply; the
  // meter request itself is not counted among the frames sent.
  void ReportInput(int input) {
    QByteArray rec(bench.Device.MeterSize(), '\0');
    rec[0] = char(input);
    bench.Device.FixedMeters = rec;
    session.SendMeterRequest();
    rt.Advance(100);
    bench.Device.ClearRecord();
  }
  void Click(int row) { rig->Click(row); }
  void DoubleClick(int row) { rig->DoubleClick(row); }
  template <typename T = QWidget>
  T* Find(const char* name) const {
    return rig->Find<T>(name);
  }
  static QByteArray Bytes(const TProcPreset& p) {
    return QByteArray(reinterpret_cast<const char*>(p.Bytes), kPresetSize);
  }
  static QByteArray Sealed(QByteArray b) {
    b.append(char(BlockSum(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()) + 1)));
    return b;
  }
  static QByteArray Name(const QByteArray& preset) {
    return preset.mid(TProcPreset::kNameOffset, TProcPreset::kNameWidth);
  }
  static void SetDeviceName(QByteArray& preset, const QByteArray& name) {
    preset.replace(TProcPreset::kNameOffset, TProcPreset::kNameWidth, name.leftJustified(16, ' '));
  }

  TFileOptionsDialogs files;
  TProcPreset controls;
  std::unique_ptr<TPresetPanelRig> rig;
  QWidget* root = nullptr;
  QTabWidget* tabs = nullptr;
  QMenu* menu = nullptr;
  QCheckBox* dep = nullptr;
  QList<QComboBox*> sources;
  TPresetPanel* panel = nullptr;
  TPresetListBox* list = nullptr;
};
