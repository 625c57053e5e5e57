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
  // On a session: the uploader gets the session's port, reports its progress
  // to the session, and an update switches the session's line mode and busy
  // state; "Load" and "Update" follow the busy state (no second command
  // while a transfer runs). The page fills container.
  TUpdatePage(TDeviceSession& session, ClUploader& uploader, QWidget* container);
  // Without a session, on comm (tests, tools).
  TUpdatePage(ClUploader& uploader, TMycomm* comm, QWidget* parent = nullptr);

  TFirmwareUpdate& Workflow() { return FWorkflow; }
  void SetButtonsEnabled(bool on);
  QPushButton* LoadButton() const { return FbtLoad; }
  QPushButton* UpdateButton() const { return FbtUpdate; }
  QPlainTextEdit* Memo() const { return mbUploader; }

 Q_SIGNALS:
  // "Update" found the port closed: the window connects with what its
  // connection page holds.
  void connectWanted();

 private:
  void Build(ClUploader& uploader);

  TFirmwareUpdate FWorkflow;
  QPushButton* FbtLoad = nullptr;
  QPushButton* FbtUpdate = nullptr;
  QPlainTextEdit* mbUploader = nullptr;
};
