#include "TBasicTransferHost.h"

#include "TDecoder.h"
#include "TDialogs.h"
#include "TMycomm.h"
#include "blk_comm.h"
#include "u_comm.h"

TBasicTransferHost::TBasicTransferHost(const TDeviceLink& link) : FLink(link) {
  FLink.Getter.OnGetStart = [this](int t, int n) { GetStarted(t, n); };
  FLink.Getter.OnGetEnd = [this](int t, bool r) { GetEnded(t, r); };
  FLink.Getter.Onabort = [this](bool& can) { ConfirmAbort(can); };
  FLink.Communicator.OnError = [this] { CommError(); };
  FLink.Communicator.OnRetry = [this] { CommRetry(); };
  FLink.Communicator.OnAbort = [this](bool& can) { ConfirmAbort(can); };
}

void TBasicTransferHost::SetStatusText(const QString& text) {
  FStatus = text;
  if (OnStatusText) OnStatusText(text);
}

void TBasicTransferHost::SetProgress(int percent) {
  FProgress = percent;
  if (OnProgressChange) OnProgressChange(percent);
}

bool TBasicTransferHost::CheckPortOpen() {
  if (FLink.Comm.Active()) return true;
  TDialogs::Current().MessageDlg(QStringLiteral("Communication port is closed"), TDlgKind::Error,
                                 mbOK);
  return false;
}

void TBasicTransferHost::GetStarted(int itemType, int /*itemNumbers*/) {
  StopPolling();
  FLastGetFailed = false;
  FLink.Decoder.SetLineEventMode(true);
  SetControlsEnabled(false);
  FLink.Comm.ReadText();  // a late answer must not count for this read
  FLink.Comm.SetEventChar('>');
  if (PrepareRead) {
    const TReadPrep prep = PrepareRead(itemType);
    if (prep.Known) {
      SetStatusText(prep.Status);
      FLink.Decoder.SetPendingItems(prep.Pending);
    }
  }
  FLink.Getter.SetCanBeAborted(true);
}

void TBasicTransferHost::GetEnded(int itemType, bool result) {
  FLink.Getter.SetCanBeAborted(false);
  SetStatusText(QString());
  SetProgress(0);
  StartPolling();
  FLastGetFailed = !result;
  SetControlsEnabled(true);
  if (result && itemType == 0) FGotInfo = true;
}

void TBasicTransferHost::AbortClick() {
  FCanAbort = false;
  FLink.Getter.DoAbort();
  FLink.Communicator.SetAbortRq(true);
}

void TBasicTransferHost::ConfirmAbort(bool& canAbort) {
  if (AbortSilently)
    canAbort = true;
  else
    canAbort = TDialogs::Current().MessageDlg(QStringLiteral("Abort operation ?"),
                                              TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
  FCanAbort = canAbort;
  AbortSilently = false;
}

void TBasicTransferHost::CommError() {
  switch (FLink.Communicator.LastError()) {
    case TCommunicator::errNoReady:
      SetStatusText(QStringLiteral("Error NoAnswer"));
      break;
    case TCommunicator::errNak:
      SetStatusText(QStringLiteral("Error NAK"));
      break;
    default:
      SetStatusText(QStringLiteral("Error unknown"));
      break;
  }
}

void TBasicTransferHost::CommRetry() {
  SetStatusText(QStringLiteral("Retry"));
}
