#include "TProcessorView.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "TPresetManager.h"
#include "TPresetPanel.h"
#include "TProcTransfer.h"
#include "TProcessorPages.h"
#include "Unit1.h"

TProcessorView::TProcessorView(TForm1& w) : QObject(&w), FWin(w) {
  QTabWidget* tabs = w.pcProcessor();
  TProcessorPagesSetup ps;
  ps.pcProcessor = tabs;
  ps.edStationID = w.findChild<QLineEdit*>(QStringLiteral("edStationID"));
  ps.cbRtEnabled = w.findChild<QCheckBox*>(QStringLiteral("cbRtEnabled"));
  FPages = new TProcessorPages(ps, this);

  TPresetPanelSetup s;
  s.pnPresetList = FPages->pnPresetList();
  s.pnSourcePresets = FPages->pnSourcePresets();
  s.gbProcCmds = w.gbProcCmds();
  s.pcProcessor = tabs;
  s.pgProcPresets = tabs->findChild<QWidget*>(QStringLiteral("pgProcPresets"));
  s.ProcessorMenu = w.ProcessorMenu();
  s.DialogParent = &w;
  s.Presets = &w.Session().Presets();
  s.Proc = &w.ProcTransfer();
  FPanel = new TPresetPanel(s, this);
  TProcessorData& data = w.ProcData;
  FPanel->Hooks.ShowPreset = [this](const TProcPreset& p) { FPages->ShowPreset(p); };
  FPanel->Hooks.PresetFromControls = [this](TProcPreset& p) { FPages->PresetFromControls(p); };
  FPanel->Hooks.SetupToControls = [this, &data] { FPages->SetupToControls(data.SetupRecord); };
  FPanel->Hooks.SetupFromControls = [this, &data] { FPages->SetupFromControls(data.SetupRecord); };
  FPanel->Hooks.Status = [&w](const QString& text) { w.SetStatusText(text); };
  // What the parameter controls hold, as the bytes they would send.
  FPanel->Hooks.ControlsSnapshot = [this, &data] {
    TProcPreset p = data.PresetTable[kOnAirEntry];
    FPages->PresetFromControls(p);
    TProcSetup setup = data.SetupRecord;
    FPages->SetupFromControls(setup);
    return QByteArray(reinterpret_cast<const char*>(&p), sizeof p) +
           QByteArray(reinterpret_cast<const char*>(&setup), sizeof setup);
  };

  TDeviceSession& session = w.Session();
  connect(&session, &TDeviceSession::presetViewsCleared, this, [this] { FPanel->ClearViews(); });
  connect(&session, &TDeviceSession::setupRead, this, [this] { ShowProcessorRead(); });
  // After each meter reply the preset operations have taken the input on
  // air; with source-dependent presets the list follows it.
  connect(&session, &TDeviceSession::inputReported, this, [this] { FPanel->FollowOnAir(); });
  connect(&session, &TDeviceSession::deviceViewReset, this, [this] { FPanel->DeviceViewReset(); });

  QAction* load = w.SystemMenu()->addAction(QStringLiteral("Load System Configuration"));
  load->setObjectName(QStringLiteral("btLoadSysConfig"));
  connect(load, &QAction::triggered, this, [this] { btLoadSysConfigClick(); });
  QAction* save = w.SystemMenu()->addAction(QStringLiteral("Save System Configuration"));
  save->setObjectName(QStringLiteral("btSaveSysConfig"));
  connect(save, &QAction::triggered, this, [this] { btSaveSysConfigClick(); });

  // Developer export of the preset in the controls; the button is never shown.
  if (QWidget* update = w.findChild<QWidget*>(QStringLiteral("pageUpdate"))) {
    FButton3 = new QPushButton(QStringLiteral("preset>clipboard "), update);
    FButton3->setObjectName(QStringLiteral("Button3"));
    FButton3->hide();
    connect(FButton3, &QPushButton::clicked, this,
            [this, &data] { FPages->CopyPresetToClipboard(data.PresetTable[kOnAirEntry]); });
  }
}

TProcessorView::~TProcessorView() = default;

void TProcessorView::ShowProcessorRead() {
  // Called inside the read, before the session takes the on-air entry.
  FWin.Session().Presets().AfterRead();
  FPanel->ShowRead();
}

void TProcessorView::btLoadSysConfigClick() {
  QString path;
  FPages->btLoadSysConfigClick(FWin.ProcData.SetupRecord, &path);
  if (!path.isEmpty())
    FWin.SetStatusText(TPresetPanel::LoadedText(path) + QStringLiteral(" (not sent)"));
}

void TProcessorView::btSaveSysConfigClick() {
  QString path;
  if (FPages->btSaveSysConfigClick(FWin.ProcData.SetupRecord, &path))
    FWin.SetStatusText(TPresetPanel::SavedText(path));
}
