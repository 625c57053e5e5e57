#include "TRdsView.h"

#include <QGroupBox>
#include <QPushButton>

#include "RdsBlocks.h"
#include "TDeviceSession.h"
#include "TDialogs.h"

TRdsView::TRdsView(TDeviceSession& session, const TRdsViewSetup& setup, QObject* parent)
    : QObject(parent), FSession(session), FSetup(setup) {
  TRdsPagesSetup& ps = FSetup.Pages;
  if (!ps.Model) ps.Model = &session.RdsModel;
  if (!ps.SetupRecord)
    ps.SetupRecord = [&session]() -> const TProcSetup& { return session.ProcData.SetupRecord; };
  if (!ps.ProcModel) ps.ProcModel = [&session] { return session.Model(); };
  FPages = new TRdsPages(ps, this);
  FPages->Hooks.ProgramCoder = [this] {
    if (RefusedPi()) return;
    FSession.ProgramCoder();
    FPages->Refresh();
  };
  // "Read"/"Write"/"Write Modified" of the page shown.
  FPages->Hooks.PageCommand = [this](int tag) {
    if (!FSession.Connected()) return;
    if (tag != 0 && FPages->ActivePageTag() == kRdsFlags && RefusedPi()) return;
    FSession.RdsPageCommand(tag, FPages->ActivePageTag());
    FPages->Refresh();
  };
  session.AfListSelection = [this] { return FPages->SelectedAfList(); };
  connect(&session, &TDeviceSession::rdsItemReceived, this,
          [this](int type, int) { FPages->RdsItemReceived(type); });
  connect(&session, &TDeviceSession::afListShown, FPages, &TRdsPages::ShowAfList);
  connect(&session, &TDeviceSession::deviceViewReset, FPages, &TRdsPages::Refresh);
  connect(&session, &TDeviceSession::controlsEnabledChanged, this,
          [this](bool on) { SetControlsEnabled(on); });
  FPages->Refresh();
}

TRdsView::~TRdsView() = default;

bool TRdsView::RefusedPi() {
  const QString why = FPages->PiProblem();
  if (why.isEmpty()) return false;
  TDialogs::Current().MessageDlg(why, TDlgKind::Warning, mbOK);
  return true;
}

void TRdsView::SetControlsEnabled(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(FSetup.Pages.gbRdsPageCmds),
                     static_cast<QWidget*>(FSetup.btReadCoder),
                     static_cast<QWidget*>(FSetup.Pages.btProgramCoder)})
    if (w) w->setEnabled(on);
}
