#pragma once
// The processor parameter pages built into a plain widget, with the meter
// panel's input lamp, the station ID and RadioText controls of the RDS pages,
// and the name box and source choices a preset list would add and hand over.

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
    lbNetInput = new QLabel("NET", root.get());
    lbNetInput->setObjectName("lbNetInput");
    stationId = new QLineEdit;
    stationId->setObjectName("edStationID");
    rtEnabled = new QCheckBox("Enable Radiotext");
    rtEnabled->setObjectName("cbRtEnabled");

    TProcessorPagesSetup s;
    s.edStationID = stationId;
    s.cbRtEnabled = rtEnabled;
    s.lbNetInput = lbNetInput;
    pages = std::make_unique<TProcessorPages>(root.get(), s);
    tabs = pages->pcProcessor();
    // What the preset list's panel adds: the name box above the list, and
    // the source-dependent choices.
    procName = new QLineEdit(pages->pnPresetList());
    procName->setObjectName("edProcName");
    procName->setMaxLength(16);
    (new QVBoxLayout(pages->pnPresetList()))->addWidget(procName);
    pages->AddExternal(procName);
    QWidget* src = pages->pnSourcePresets();
    auto* dep = new QCheckBox("Source dependent presets", src);
    dep->setObjectName("cbDepPresets");
    src->layout()->addWidget(dep);
    pages->AddExternal(dep);
    const char* names[] = {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"};
    const char* captions[] = {"Preset for analog", "Preset for digital", "Preset for network"};
    for (int i = 0; i < 3; ++i) {
      auto* lb = new QLabel(captions[i], src);
      source[i] = new QComboBox(src);
      source[i]->setObjectName(names[i]);
      lb->setBuddy(source[i]);
      src->layout()->addWidget(lb);
      src->layout()->addWidget(source[i]);
      pages->AddExternal(source[i], lb);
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
