#pragma once
// The "Load" and "Update" commands of the firmware update without widgets:
// the update page calls them, and so can a command-line front end. Dialogs go
// through TDialogs; the port preparation is delegated to the owner.

#include <QString>
#include <functional>

#include "TUpdateOutcome.h"

class ClUploader;
class TMycomm;

class TFirmwareUpdate {
 public:
  TFirmwareUpdate(ClUploader& uploader, TMycomm* comm) : FUploader(uploader), FComm(comm) {}
  // On the port the uploader was given (its owner attached it).
  explicit TFirmwareUpdate(ClUploader& uploader);

  // Hooks into the main window; each has a plain default when unset.
  std::function<void()> OnConnect;                // the "Connect" command; default: open the port
  std::function<void(bool on)> SetLineEventMode;  // default: set the port's events directly
  std::function<void(bool on)> SetControlsEnabled;

  // Asks for a HEX file and loads it. False when cancelled or not loaded.
  bool LoadClick();
  // Confirms and runs the update. False when refused or cancelled before the run.
  bool UpdateClick();
  // How the last "Update" ended (NotRun when it was refused or cancelled).
  const TUpdateOutcome& Outcome() const { return FOutcome; }

  ClUploader& Uploader() { return FUploader; }
  TMycomm* Comm() { return FComm; }

 private:
  ClUploader& FUploader;
  TMycomm* FComm;
  TUpdateOutcome FOutcome;
};
