#include "TWindowHost.h"

#include "TProcPoller.h"
#include "TProcessorView.h"
#include "TRdsPages.h"
#include "Unit1.h"

void TWindowHost::SetStatusText(const QString& text) {
  FWin.SetStatusText(text);
}
void TWindowHost::SetProgress(int percent) {
  FWin.SetStatusProgress(percent);
}
void TWindowHost::SetControlsEnabled(bool on) {
  FWin.SetControlsEnabled(on);
}
bool TWindowHost::LastGetFailed() const {
  return FWin.LastGetFailed;
}
void TWindowHost::SetLastGetFailed(bool on) {
  FWin.LastGetFailed = on;
}
bool TWindowHost::CanAbort() const {
  return FWin.Fcanabort;
}
void TWindowHost::SetCanAbort(bool on) {
  FWin.Fcanabort = on;
}
void TWindowHost::SetJustSelected(bool on) {
  FWin.FJustSelected = on;
}
bool TWindowHost::CheckPortOpen() {
  return FWin.CheckPortOpen();
}
void TWindowHost::ReadInfo() {
  FWin.ReadInfo();
}
bool TWindowHost::GotInfo() const {
  return FWin.GotInfo();
}
bool TWindowHost::HasRdsGenerator() const {
  return FWin.InfoRecord().HasRdsGenerator();
}
bool TWindowHost::HasProcessor() const {
  return FWin.InfoRecord().HasProcessor();
}
bool TWindowHost::IdentityRefused() const {
  return FWin.InfoAction == 1 && FWin.GotInfo();
}
void TWindowHost::ResetDeviceView() {
  FWin.ResetDeviceView();
}
void TWindowHost::StopPolling() {
  FWin.procTimer().Stop();
}
void TWindowHost::StartPolling() {
  FWin.procTimer().Start();
}

void TWindowHost::RdsItemReceived(int type, int) {
  if (FPages) FPages->RdsItemReceived(type);
}

int TWindowHost::SelectedAfList() const {
  return FPages ? FPages->SelectedAfList() : -1;
}

void TWindowHost::ShowAfList(int n) {
  if (FPages) FPages->ShowAfList(n);
}

void TWindowHost::ClearPresetViews() {
  if (FProc) FProc->ClearPresetViews();
}

// After a processor read: lists, the preset on air and the setup shown.
void TWindowHost::SetupToControls() {
  if (FProc) FProc->ShowProcessorRead();
}
