/*
 * Connects the RDS pages to the device session. The constructor fills any setup field left open
 * (model, setup record, processor model) from the session and builds the pages. It then sets the
 * hooks so that Program Coder and the page commands run on the session and then refresh the pages.
 * Session signals flow back to the pages: item replies, AF lists to show, resets, device
 * identification and the enabled state. Any write that includes the Flags page is stopped with a
 * warning while the PI has a problem.
 */
#include "TRdsView.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "RdsBlocks.h"
#include "TDeviceSession.h"
#include "TDialogs.h"
#include "TRdsTransfer.h"

TRdsView::TRdsView(TDeviceSession& session, QWidget* container, const TRdsViewSetup& setup,
                   QObject* parent)
    : QObject(parent), FSession(session), FSetup(setup) {
  TRdsPagesSetup& ps = FSetup.Pages;
  if (!ps.Model) ps.Model = &session.RdsModel;
  if (!ps.SetupRecord)
    ps.SetupRecord = [&session]() -> const TProcSetup& { return session.ProcData.SetupRecord; };
  if (!ps.ProcModel) ps.ProcModel = [&session] { return session.Model(); };
  FPages = new TRdsPages(container, ps, this);
  FPages->AttachMenus(FSetup.RdsMenu, FSetup.FileLoad, FSetup.FileSave);
  FPages->Hooks.ProgramCoder = [this] {
    // Checked first, so a PI that typed call letters cannot back is never programmed.
    if (RefusedPi()) return;
    FSession.ProgramCoder();
    FPages->Refresh();
  };
  // "Read"/"Write"/"Write Modified" of the page shown.
  FPages->Hooks.PageCommand = [this](TRdsPageCommand command) {
    if (!FSession.Connected()) return;
    const int page = FPages->ActiveItemType();
    // Read is always allowed; only a write from the Flags page checks the PI.
    if (command != TRdsPageCommand::Read && page == kRdsFlags && RefusedPi()) return;
    // Read maps to 0, Write to kRdsWriteAll, and anything else to kRdsWriteModified, which also
    // covers "Write Current" on the AF page.
    const int how = command == TRdsPageCommand::Read    ? 0
                    : command == TRdsPageCommand::Write ? kRdsWriteAll
                                                        : kRdsWriteModified;
    FSession.RdsPageCommand(how, page);
    FPages->Refresh();
  };
  connect(FPages->btAbort(), &QPushButton::clicked, &session, &TDeviceSession::Abort);
  if (FSetup.Update)
    connect(FSetup.Update, &QPushButton::clicked, this,
            [this] { FSession.UpdateStationId(StationIdField()->text()); });
  // The session asks the view for the selected AF list through this function.
  session.AfListSelection = [this] { return FPages->SelectedAfList(); };
  connect(&session, &TDeviceSession::rdsItemReceived, this,
          [this](int type, int) { FPages->RdsItemReceived(type); });
  connect(&session, &TDeviceSession::afListShown, FPages, &TRdsPages::ShowAfList);
  connect(&session, &TDeviceSession::deviceViewReset, this, [this] { DeviceViewReset(); });
  connect(&session, &TDeviceSession::deviceIdentified, this,
          [this] { PlaceStationId(FSession.HasRdsGenerator()); });
  connect(&session, &TDeviceSession::controlsEnabledChanged, this,
          [this](bool on) { SetControlsEnabled(on); });
  FPages->Refresh();
}

TRdsView::~TRdsView() = default;

bool TRdsView::RefusedPi() {
  const QString why = FPages->PiProblem();
  if (why.isEmpty()) return false;
  // Shows the reason, then returns true so the caller stops.
  TDialogs::Current().MessageDlg(why, TDlgKind::Warning, mbOK);
  return true;
}

void TRdsView::SetControlsEnabled(bool on) {
  // Only these three follow the enabled state; Abort is not in the list and keeps its own state.
  for (QWidget* w : {static_cast<QWidget*>(FPages->gbRdsPageCmds()),
                     static_cast<QWidget*>(FPages->btReadCoder()),
                     static_cast<QWidget*>(FPages->btProgramCoder())})
    w->setEnabled(on);
}

void TRdsView::DeviceViewReset() {
  FPages->Refresh();
  if (FSetup.Update) FSetup.Update->hide();
  // Hidden until deviceIdentified calls PlaceStationId.
  FPages->edStationID()->hide();
  FPages->lbStationID()->hide();
}

// On the Flags page where it was built, or (no RDS pages) under the identity
// list, right-aligned with it, with its "Update" button beside it.
void TRdsView::PlaceStationId(bool onRdsPage) {
  QLabel* label = FPages->lbStationID();
  QLineEdit* field = FPages->edStationID();
  QGroupBox* flags = FPages->gbFlags();
  // Without an identity widget, the station ID also stays on the Flags page.
  if (onRdsPage || !FSetup.Identity) {
    if (FSetup.Update) FSetup.Update->hide();
    // Reparented only when elsewhere; the coordinates match those BuildFrame used.
    if (label->parentWidget() != flags) {
      label->setParent(flags);
      label->move(10, 300);
      field->setParent(flags);
      field->move(110, 298);
    }
  } else {
    QWidget* page = FSetup.Identity->parentWidget();
    label->setParent(page);
    field->setParent(page);
    const QRect info = FSetup.Identity->geometry();
    label->move(info.left(), info.top() + info.height() + 16);
    // Right edge aligned with the identity's: with the identity at x 20, width 300 and a field 150
    // wide, the field goes to x 170.
    field->move(info.left() + info.width() - field->width(), label->y());
    if (FSetup.Update) {
      // The Update button takes UpdateColumn's x when given, otherwise keeps its own, and the
      // field's y.
      FSetup.Update->move(FSetup.UpdateColumn ? FSetup.UpdateColumn->x() : FSetup.Update->x(),
                          field->y());
      FSetup.Update->show();
    }
  }
  // setParent hides a widget, so both are shown again whichever branch ran.
  label->show();
  field->show();
}
