/*
 * Builds the RDS pages into a plain, shown widget on a model the test owns, which must outlive the
 * harness; tests then reach each control by its object name.
 */
#pragma once
// The RDS pages built into a plain widget, on a model of the test's own.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "RdsBlocks.h"
#include "TRdsModel.h"
#include "TRdsPages.h"

struct TRdsPagesHarness {
  explicit TRdsPagesHarness(TRdsModel& model, bool asciiSafe = true, bool usPty = false) {
    root = std::make_unique<QWidget>();
    root->resize(695, 460);
    TRdsPagesSetup s;
    s.Model = &model;
    s.AsciiSafe = asciiSafe;
    s.UsPty = usPty;
    pages = std::make_unique<TRdsPages>(root.get(), s);
    tabs = pages->pcRdsPages();
    stationId = pages->edStationID();
    root->show();
  }

  template <typename T = QWidget>
  T* Find(const char* name) const {
    return root->findChild<T*>(name);
  }
  void ShowPage(const char* name) { tabs->setCurrentWidget(Find(name)); }

  // Declared before pages, so C++ destroys it after them and the pages never outlive the widget
  // they were built in.
  std::unique_ptr<QWidget> root;
  std::unique_ptr<TRdsPages> pages;
  QTabWidget* tabs = nullptr;
  QLineEdit* stationId = nullptr;
};
