#pragma once
// The presets tab as the window provides it (pcProcessor with its presets
// tab holding pnPresetList and gbProcCmds, a "Processor" menu), the panel
// built into it on the transfer fixture, and parameter controls stood in for
// by a record that shows what the controls would hold.

#include <QApplication>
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

class PresetPanelTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    TDialogs::SetCurrent(&files);
    presets = std::make_unique<TPresetManager>(*proc, comm);
    root = std::make_unique<QWidget>();
    root->resize(600, 520);
    auto* col = new QVBoxLayout(root.get());
    tabs = new QTabWidget(root.get());
    tabs->setObjectName("pcProcessor");
    col->addWidget(tabs);
    auto* page = new QWidget;
    page->setObjectName("pgProcPresets");
    tabs->addTab(page, "Processor Presets");
    auto* io = new QWidget;
    io->setObjectName("pgProgAudioIO");
    tabs->addTab(io, "AUDIO Input-Output");
    auto* pageCol = new QVBoxLayout(page);
    auto* pn = new QWidget(page);
    pn->setObjectName("pnPresetList");
    pageCol->addWidget(pn);
    auto* cmds = new QGroupBox(root.get());
    cmds->setObjectName("gbProcCmds");
    col->addWidget(cmds);
    menu = new QMenu("Processor", root.get());

    TPresetPanelSetup s;
    s.pnPresetList = pn;
    s.pnSourcePresets = io;
    s.gbProcCmds = cmds;
    s.pcProcessor = tabs;
    s.pgProcPresets = page;
    s.ProcessorMenu = menu;
    s.DialogParent = root.get();
    s.Presets = presets.get();
    s.Proc = proc;
    panel = std::make_unique<TPresetPanel>(s);
    panel->Hooks.ShowPreset = [this](const TProcPreset& p) {
      controls = p;
      ++shows;
    };
    panel->Hooks.PresetFromControls = [this](TProcPreset& p) {
      // The fields the parameter pages show, nothing else.
      for (auto [from, to] : {std::pair{19, 31}, {34, 36}, {38, 42}, {47, 50}})
        std::copy(controls.Bytes + from, controls.Bytes + to + 1, p.Bytes + from);
    };
    list = panel->lvPresetName();
    root->show();
    QApplication::setActiveWindow(root.get());
  }
  void TearDown() override {
    panel.reset();
    root.reset();
    TDialogs::SetCurrent(&dialogs);
    EXPECT_TRUE(files.Unexpected().isEmpty()) << files.Unexpected().join("; ").toStdString();
    EXPECT_TRUE(files.Unused().isEmpty()) << files.Unused().join("; ").toStdString();
    XferTest::TearDown();
  }

  void Read() {
    panel->btReadProcessorClick();
    TakeFrames();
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
  std::unique_ptr<TPresetManager> presets;
  std::unique_ptr<QWidget> root;
  QTabWidget* tabs = nullptr;
  QMenu* menu = nullptr;
  std::unique_ptr<TPresetPanel> panel;
  TPresetListBox* list = nullptr;
  TProcPreset controls;
  int shows = 0;
};
