#pragma once
// The "RDS Generator" page on one session: the RDS pages on the session's
// RDS model, following its signals themselves (items received, the AF list
// shown, the busy state, the reset), "Program Coder", and the controls the
// processor setup shares (station ID, RadioText bit) handed out by reference.

#include <QObject>

#include "TRdsPages.h"

class QLineEdit;
class QPushButton;
class TDeviceSession;

struct TRdsViewSetup {
  TRdsPagesSetup Pages;  // Model and SetupRecord/ProcModel default to the session's
  // "Read Coder", which the busy state switches with "Program Coder" (not
  // "Abort").
  QPushButton* btReadCoder = nullptr;
};

class TRdsView : public QObject {
 public:
  TRdsView(TDeviceSession& session, const TRdsViewSetup& setup, QObject* parent = nullptr);
  ~TRdsView() override;

  TRdsPages& Pages() const { return *FPages; }
  QLineEdit* StationIdField() const { return FSetup.Pages.edStationID; }
  QCheckBox* RtEnabledBox() const { return FPages->cbRtEnabled(); }

 private:
  void SetControlsEnabled(bool on);
  // Says why the PI shown is not sent, when it must not be; true then.
  bool RefusedPi();

  TDeviceSession& FSession;
  TRdsViewSetup FSetup;
  TRdsPages* FPages = nullptr;
};
