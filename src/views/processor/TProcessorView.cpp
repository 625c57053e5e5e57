/*
 * Wires one device session's processor records to the parameter pages and the preset panel. The
 * pages are built first, because the panel's setup takes the pages' preset list, source-preset
 * area, command group and tabs. The controls the panel builds are then registered back with the
 * pages, so the preset and setup moves reach them. The panel's hooks send every show and take to
 * the pages on session.ProcData. The session's signals drive the model layout, reads, the input on
 * air, the reset and the command group's enabled state, and the "System" menu and the hidden
 * export button call the pages with the session's setup record.
 */
#include "TProcessorView.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "FileTexts.h"
#include "TDeviceSession.h"
#include "TPresetPanel.h"
#include "TProcessorPages.h"

TProcessorView::TProcessorView(TDeviceSession& session, QWidget* container,
                               const TProcessorViewSetup& setup, QObject* parent)
    : QObject(parent), FSession(session), FSetup(setup) {
  TProcessorPagesSetup ps;
  ps.edStationID = setup.edStationID;
  ps.cbRtEnabled = setup.cbRtEnabled;
  // The pages must exist here because the panel's setup below is filled from their parts.
  FPages = new TProcessorPages(container, ps, this);

  TPresetPanelSetup s;
  s.pnPresetList = FPages->pnPresetList();
  s.pnSourcePresets = FPages->pnSourcePresets();
  s.gbProcCmds = FPages->gbProcCmds();
  s.pcProcessor = FPages->pcProcessor();
  s.pgProcPresets = FPages->pgProcPresets();
  s.ProcessorMenu = setup.ProcessorMenu;
  s.DialogParent = setup.DialogParent;
  s.Session = &session;
  FPanel = new TPresetPanel(s, this);
  // The panel builds these controls, but their values live in the preset and setup records;
  // AddExternal files them under their object names so the pages' record moves find them.
  for (const TPresetPanel::TMovedControl& c : FPanel->MovedControls())
    FPages->AddExternal(c.Control, c.Label);
  // A reference into the session that the lambdas below capture; they read the session's current
  // records each time they run, not a copy made now.
  TProcessorData& data = session.ProcData;
  FPanel->Hooks.ShowPreset = [this](const TProcPreset& p) { FPages->ShowPreset(p); };
  FPanel->Hooks.PresetFromControls = [this](TProcPreset& p) { FPages->PresetFromControls(p); };
  FPanel->Hooks.SetupToControls = [this, &data] { FPages->SetupToControls(data.SetupRecord); };
  FPanel->Hooks.SetupFromControls = [this, &data] { FPages->SetupFromControls(data.SetupRecord); };
  FPanel->Hooks.Status = [&session](const QString& text) { session.SetStatusText(text); };
  // What the parameter controls hold, as the bytes they would send.
  FPanel->Hooks.ControlsSnapshot = [this, &data] {
    // Starts from a copy of the on-air preset and of the setup, so bytes the controls do not own
    // keep their stored values. The stored records themselves are not changed. The result is the
    // preset's bytes followed by the setup's bytes.
    TProcPreset p = data.PresetTable[kOnAirEntry];
    FPages->PresetFromControls(p);
    TProcSetup setup = data.SetupRecord;
    FPages->SetupFromControls(setup);
    return QByteArray(reinterpret_cast<const char*>(&p), sizeof p) +
           QByteArray(reinterpret_cast<const char*>(&setup), sizeof setup);
  };

  connect(&session, &TDeviceSession::presetViewsCleared, this, [this] { FPanel->ClearViews(); });
  connect(&session, &TDeviceSession::setupRead, this, [this] { ShowProcessorRead(); });
  // After each meter reply the preset operations have taken the input on
  // air; with source-dependent presets the list follows it.
  connect(&session, &TDeviceSession::inputReported, this, [this] { FPanel->FollowOnAir(); });
  connect(&session, &TDeviceSession::deviceIdentified, this, [this] { DeviceIdentified(); });
  connect(&session, &TDeviceSession::deviceViewReset, this, [this] { DeviceViewReset(); });
  connect(&session, &TDeviceSession::controlsEnabledChanged, FPages->gbProcCmds(),
          &QWidget::setEnabled);

  if (QMenu* menu = setup.SystemMenu) {
    QAction* load = menu->addAction(QStringLiteral("Load System Configuration"));
    load->setObjectName(QStringLiteral("btLoadSysConfig"));
    connect(load, &QAction::triggered, this, [this] { btLoadSysConfigClick(); });
    QAction* save = menu->addAction(QStringLiteral("Save System Configuration"));
    save->setObjectName(QStringLiteral("btSaveSysConfig"));
    connect(save, &QAction::triggered, this, [this] { btSaveSysConfigClick(); });
  }

  // Developer export of the preset in the controls; the button is never shown.
  FButton3 = new QPushButton(QStringLiteral("preset>clipboard "), container);
  FButton3->setObjectName(QStringLiteral("Button3"));
  FButton3->hide();
  connect(FButton3, &QPushButton::clicked, this,
          [this, &data] { FPages->CopyPresetToClipboard(data.PresetTable[kOnAirEntry]); });
}

TProcessorView::~TProcessorView() = default;

// The model's layouts, in identification order: RDS, MPX, TV, 3.2, then
// Brilliance (which depends on MPX).
void TProcessorView::DeviceIdentified() {
  const TDeviceSession& s = FSession;
  FPages->SetHasRds(s.HasRdsGenerator());
  FPages->ApplyMpxLayout(s.IsMpx());
  FPages->ApplyTvLayout(s.IsTV());
  FPages->SetConform32xx(s.Conform32xx());
  // BrillianceEnabled is an optional std::function; when it is empty the setting counts as false
  // instead of being called.
  FPages->ApplyBrillianceRule(s.InfoRecord().FirmwareNumber(),
                              FSetup.BrillianceEnabled && FSetup.BrillianceEnabled());
}

void TProcessorView::DeviceViewReset() {
  FPages->ClearControls();
  FPanel->DeviceViewReset();
}

void TProcessorView::ShowProcessorRead() {
  // Called inside the read; the panel has the session take the read
  // presets before it shows them.
  FPanel->ShowRead();
}

void TProcessorView::btLoadSysConfigClick() {
  QString path, refused;
  // The pages fill path with the file that was read and refused with the one that was not taken;
  // either may stay empty. The record is shown but not sent.
  FPages->btLoadSysConfigClick(FSession.ProcData.SetupRecord, &path, &refused);
  // When both are given, the loaded text is set after this one.
  if (!refused.isEmpty()) FSession.SetStatusText(NotLoadedStatus(refused));
  if (!path.isEmpty())
    FSession.SetStatusText(TPresetPanel::LoadedText(path) + QStringLiteral(" (not sent)"));
}

void TProcessorView::btSaveSysConfigClick() {
  QString path;
  // A cancelled or failed save leaves the status line as it was; a failure is reported by the
  // pages.
  if (FPages->btSaveSysConfigClick(FSession.ProcData.SetupRecord, &path))
    FSession.SetStatusText(TPresetPanel::SavedText(path));
}
