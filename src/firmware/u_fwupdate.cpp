#include "u_fwupdate.h"

#include "TDialogs.h"
#include "TMycomm.h"
#include "uploader.h"

TFirmwareUpdate::TFirmwareUpdate(ClUploader& uploader)
    : FUploader(uploader), FComm(uploader.MyComm) {}

bool TFirmwareUpdate::LoadClick() {
  const QString name = TDialogs::Current().OpenFileName(
      FileOptionsFor(QString(), QStringLiteral("HEX"), QStringLiteral("hex")));
  if (name.isEmpty()) return false;
  return FUploader.LoadFile(name);
}

bool TFirmwareUpdate::UpdateClick() {
  FOutcome = TUpdateOutcome();
  if (!FUploader.IsLoaded()) {
    TDialogs::Current().MessageDlg(QStringLiteral("No file loaded"), TDlgKind::Warning, mbOK);
    return false;
  }
  if (!FComm) return false;
  if (!FComm->Active()) {
    if (OnConnect)
      OnConnect();
    else
      FComm->Open();
  }
  // Received bytes must stay in the buffer for the uploader, not feed the reply decoder.
  if (SetLineEventMode)
    SetLineEventMode(false);
  else if (!(FComm->MonitorEvents() & ceRxChar))
    FComm->SetMonitorEvents(ceRxChar);
  if (FComm->CommOnIp() && FComm->SocketProto() == protoUDP) {
    TDialogs::Current().MessageDlg(
        QStringLiteral(
            "Firmware update not allowed through UDP.\r\nPlease use serial COM port or TCP"),
        TDlgKind::Warning, mbOK);
    return false;
  }
  if (TDialogs::Current().MessageDlg(
          QStringLiteral("This operation will update your equipment.\r\nContinue?"),
          TDlgKind::Confirmation, mbYes | mbNo) != mrYes)
    return false;
  if (SetControlsEnabled) SetControlsEnabled(false);
  FOutcome = FUploader.DoPgm();
  if (SetControlsEnabled) SetControlsEnabled(true);
  return true;
}
