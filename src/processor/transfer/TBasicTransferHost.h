#pragma once
// The window-independent half of a transfer host: outcome flags, status text
// and progress kept as values, and the item reader's and block writer's
// events handled as the window handles them (read start and end, abort
// question, transfer errors and retries). A front end without widgets derives
// from it and adds the identity and the reset of its own state.

#include <functional>

#include "TTransferHost.h"

class TBasicTransferHost : public TTransferHost {
 public:
  // Installs the read start/end and abort handlers into the link's reader and
  // block writer; the host must outlive those handlers.
  explicit TBasicTransferHost(const TDeviceLink& link);

  // What a read of the given item type shows and expects (usually
  // TRdsTransfer::PrepareRead); unset: nothing is prepared.
  std::function<TReadPrep(int type)> PrepareRead;
  // Observers of the status bar (a console progress line, a log).
  std::function<void(const QString&)> OnStatusText;
  std::function<void(int)> OnProgressChange;

  // The user's abort command.
  void AbortClick();
  // The next abort question is answered yes without being shown.
  bool AbortSilently = false;

  // Item reader and block writer events.
  void GetStarted(int itemType, int itemNumbers);
  void GetEnded(int itemType, bool result);
  void ConfirmAbort(bool& canAbort);
  void CommError();
  void CommRetry();

  // TTransferHost
  void SetStatusText(const QString& text) override;
  void SetProgress(int percent) override;
  void SetControlsEnabled(bool on) override { FControlsEnabled = on; }
  bool LastGetFailed() const override { return FLastGetFailed; }
  void SetLastGetFailed(bool on) override { FLastGetFailed = on; }
  bool CanAbort() const override { return FCanAbort; }
  void SetCanAbort(bool on) override { FCanAbort = on; }
  void SetJustSelected(bool on) override { FJustSelected = on; }
  bool CheckPortOpen() override;
  bool GotInfo() const override { return FGotInfo; }

  const QString& StatusText() const { return FStatus; }
  int Progress() const { return FProgress; }
  bool ControlsEnabled() const { return FControlsEnabled; }
  bool JustSelected() const { return FJustSelected; }
  void SetGotInfo(bool on) { FGotInfo = on; }

 protected:
  TDeviceLink FLink;

 private:
  QString FStatus;
  int FProgress = 0;
  bool FControlsEnabled = true;
  bool FLastGetFailed = false;
  bool FCanAbort = false;
  bool FJustSelected = false;
  bool FGotInfo = false;
};
