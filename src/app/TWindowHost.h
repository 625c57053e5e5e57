#pragma once
// The window as seen by the device transfers: status bar, command controls,
// outcome flags, identity and the RDS pages that show what arrives.

#include "TTransferHost.h"

class TForm1;
class TProcessorView;
class TRdsPages;

class TWindowHost : public TTransferHost {
 public:
  explicit TWindowHost(TForm1& w) : FWin(w) {}
  void SetPages(TRdsPages* p) { FPages = p; }
  void SetProcessorView(TProcessorView* v) { FProc = v; }

  void SetStatusText(const QString& text) override;
  void SetProgress(int percent) override;
  void SetControlsEnabled(bool on) override;
  bool LastGetFailed() const override;
  void SetLastGetFailed(bool on) override;
  bool CanAbort() const override;
  void SetCanAbort(bool on) override;
  void SetJustSelected(bool on) override;
  bool CheckPortOpen() override;
  void ReadInfo() override;
  bool GotInfo() const override;
  bool HasRdsGenerator() const override;
  bool HasProcessor() const override;
  bool IdentityRefused() const override;
  void ResetDeviceView() override;
  void StopPolling() override;
  void StartPolling() override;
  void RdsItemReceived(int type, int index) override;
  int SelectedAfList() const override;
  void ShowAfList(int n) override;
  void ClearPresetViews() override;
  void SetupToControls() override;

 private:
  TForm1& FWin;
  TRdsPages* FPages = nullptr;
  TProcessorView* FProc = nullptr;
};
