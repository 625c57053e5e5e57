#pragma once
// The processor page as the main window provides it (meter panel with the
// input lamp, pcProcessor with its four tabs and the preset sub-pages, the
// command group), the name box a preset list would add, and the station ID
// and RadioText controls of the other pages, with the parameter pages built
// into them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "TProcessorPages.h"

struct TProcPagesHarness {
  explicit TProcPagesHarness(TProcModel model = {}, bool show = true) {
    root = std::make_unique<QWidget>();
    root->resize(505, 420);
    auto* row = new QHBoxLayout(root.get());
    auto* meters = new QWidget(root.get());
    meters->setObjectName("pnMeters");
    lbNetInput = new QLabel("NET", meters);
    lbNetInput->setObjectName("lbNetInput");
    tabs = new QTabWidget(root.get());
    tabs->setObjectName("pcProcessor");
    row->addWidget(tabs, 1);
    auto page = [](QTabWidget* t, const char* name, const char* caption) {
      auto* p = new QWidget;
      p->setObjectName(name);
      t->addTab(p, caption);
      return p;
    };
    QWidget* presets = page(tabs, "pgProcPresets", "Processor Presets");
    page(tabs, "pgProgAudioIO", "AUDIO Input-Output");
    page(tabs, "pgProcSys", "System");
    page(tabs, "tsLoudnessLimiter", "ITU1770 Limiter");
    auto* col = new QVBoxLayout(presets);
    auto* sub = new QTabWidget(presets);
    sub->setObjectName("pcProcSubMenu");
    page(sub, "pgAGC", "AGC");
    page(sub, "pgMultiband", "Multiband");
    page(sub, "pgBassEq", "Bass EQ");
    col->addWidget(sub, 1);
    auto* cmds = new QGroupBox(presets);
    cmds->setObjectName("gbProcCmds");
    col->addWidget(cmds);

    stationId = new QLineEdit;
    stationId->setObjectName("edStationID");
    rtEnabled = new QCheckBox("Enable Radiotext");
    rtEnabled->setObjectName("cbRtEnabled");

    TProcessorPagesSetup s;
    s.pcProcessor = tabs;
    s.edStationID = stationId;
    s.cbRtEnabled = rtEnabled;
    s.lbNetInput = lbNetInput;
    pages = std::make_unique<TProcessorPages>(s);
    // What the preset list's panel adds: the name box above the list, and
    // the source-dependent choices.
    procName = new QLineEdit(pages->pnPresetList());
    procName->setObjectName("edProcName");
    procName->setMaxLength(16);
    (new QVBoxLayout(pages->pnPresetList()))->addWidget(procName);
    QWidget* src = pages->pnSourcePresets();
    auto* dep = new QCheckBox("Source dependent presets", src);
    dep->setObjectName("cbDepPresets");
    src->layout()->addWidget(dep);
    const char* names[] = {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"};
    const char* captions[] = {"Preset for analog", "Preset for digital", "Preset for network"};
    for (int i = 0; i < 3; ++i) {
      auto* lb = new QLabel(captions[i], src);
      source[i] = new QComboBox(src);
      source[i]->setObjectName(names[i]);
      lb->setBuddy(source[i]);
      src->layout()->addWidget(lb);
      src->layout()->addWidget(source[i]);
    }
    ApplyModel(model);
    if (show) root->show();
  }
  ~TProcPagesHarness() {
    delete stationId;
    delete rtEnabled;
  }

  // Identification order: RDS presence, MPX, TV, firmware 3.2.
  void ApplyModel(const TProcModel& m) {
    pages->SetHasRds(m.HasRds);
    pages->ApplyMpxLayout(m.IsMpx);
    pages->ApplyTvLayout(m.IsTV);
    pages->SetConform32xx(m.Conform32xx);
  }

  template <class T = QWidget>
  T* W(const char* name) const {
    auto* w = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Shown on its page (whatever tab is current).
  bool Shown(const char* name) const { return !W(name)->isHidden(); }

  std::unique_ptr<QWidget> root;
  QTabWidget* tabs = nullptr;
  QLabel* lbNetInput = nullptr;
  QLineEdit* stationId = nullptr;
  QCheckBox* rtEnabled = nullptr;
  QLineEdit* procName = nullptr;
  QComboBox* source[3] = {};
  std::unique_ptr<TProcessorPages> pages;
};
