#pragma once
// The page widgets as the main window provides them (four tagged pages of
// pcRdsPages, gbFlags with the station ID, the two command groups), with the
// RDS pages built into them.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "TRdsModel.h"
#include "TRdsPages.h"

struct TRdsPagesHarness {
  explicit TRdsPagesHarness(TRdsModel& model, bool asciiSafe = true, bool usPty = false) {
    root = std::make_unique<QWidget>();
    root->resize(695, 460);
    auto* row = new QHBoxLayout(root.get());
    tabs = new QTabWidget(root.get());
    tabs->setObjectName("pcRdsPages");
    row->addWidget(tabs, 1);
    auto page = [&](const char* name, const char* caption, int tag) {
      auto* p = new QWidget;
      p->setObjectName(name);
      p->setProperty("tag", tag);
      tabs->addTab(p, caption);
      return p;
    };
    QWidget* flags = page("pageFlags", "Flags", 4);
    page("pagePS", "PS", 2);
    page("pageRadioText", "RadioText", 3);
    page("pageAF", "AFList", 1);
    auto* gbFlags = new QGroupBox(flags);
    gbFlags->setObjectName("gbFlags");
    (new QVBoxLayout(flags))->addWidget(gbFlags);
    auto* lb = new QLabel("Station ID", gbFlags);
    lb->setObjectName("lbStationID");
    lb->setGeometry(10, 300, 100, 24);
    stationId = new QLineEdit(gbFlags);
    stationId->setObjectName("edStationID");
    stationId->setMaxLength(16);
    stationId->setGeometry(110, 298, 150, 26);

    auto* cmds = new QVBoxLayout;
    row->addLayout(cmds);
    auto group = [&](const char* name, const char* title) {
      auto* g = new QGroupBox(title, root.get());
      g->setObjectName(name);
      new QVBoxLayout(g);
      cmds->addWidget(g);
      return g;
    };
    auto button = [](QGroupBox* g, const char* name, const char* caption, int tag) {
      auto* b = new QPushButton(caption, g);
      b->setObjectName(name);
      b->setProperty("tag", tag);
      g->layout()->addWidget(b);
      return b;
    };
    QGroupBox* all = group("gbAllRds", "All RDS parameters");
    button(all, "btReadCoder", "Read Coder", 0);
    QPushButton* programCoder = button(all, "btProgramCoder", "Program Coder", 0);
    button(all, "btAbort", "Abort", 0);
    QGroupBox* pageCmds = group("gbRdsPageCmds", "Current Page ");
    button(pageCmds, "btRead", "Read", 0);
    button(pageCmds, "btWrite", "Write", 1);
    button(pageCmds, "btWriteModified", "Write Modified", 128);

    TRdsPagesSetup s;
    s.pcRdsPages = tabs;
    s.gbRdsPageCmds = pageCmds;
    s.gbRdsGeneralCmds = all;
    s.btProgramCoder = programCoder;
    s.edStationID = stationId;
    s.Model = &model;
    s.AsciiSafe = asciiSafe;
    s.UsPty = usPty;
    pages = std::make_unique<TRdsPages>(s);
    root->show();
  }

  template <typename T = QWidget>
  T* Find(const char* name) const {
    return root->findChild<T*>(name);
  }
  void ShowPage(const char* name) { tabs->setCurrentWidget(Find(name)); }

  std::unique_ptr<QWidget> root;
  QTabWidget* tabs = nullptr;
  QLineEdit* stationId = nullptr;
  std::unique_ptr<TRdsPages> pages;
};
