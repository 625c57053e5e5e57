#pragma once
// The "Firmware Update" page: "Load", "Update" and the update log.

#include <QWidget>

#include "u_fwupdate.h"

class QPlainTextEdit;
class QPushButton;
class TDeviceSession;

class TUpdatePage : public QWidget {
  Q_OBJECT
 public:
  // Becomes the uploader's log: its report lines go to the memo mbUploader.
  TUpdatePage(ClUploader& uploader, TMycomm* comm, QWidget* parent = nullptr);
  // On the port the uploader was given.
  explicit TUpdatePage(ClUploader& uploader, QWidget* parent = nullptr);

  // Hooks for the main window (OnConnect, SetLineEventMode, SetControlsEnabled).
  TFirmwareUpdate& Workflow() { return FWorkflow; }
  // "Load" and "Update" follow the session's busy state (no second command
  // while a transfer runs).
  void FollowSession(const TDeviceSession& session);
  void SetButtonsEnabled(bool on);
  QPushButton* LoadButton() const { return AdvGlowButton3; }
  QPushButton* UpdateButton() const { return AdvGlowButton4; }
  QPlainTextEdit* Memo() const { return mbUploader; }

  // Shared click handler of both buttons, told apart by their "tag" property.
  void AdvGlowButton3Click(QObject* Sender);

 private:
  TFirmwareUpdate FWorkflow;
  QPushButton* AdvGlowButton3;
  QPushButton* AdvGlowButton4;
  QPlainTextEdit* mbUploader;
};
