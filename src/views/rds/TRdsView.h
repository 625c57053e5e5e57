#pragma once
// The "RDS Generator" page on one session: the RDS pages built into the
// container the window hands over, on the session's RDS model, following its
// signals themselves (items received, the AF list shown, the busy state, the
// reset, the model identified), the page commands, "Program Coder", "Abort",
// the RDS menu's file commands, and the station ID field, which it places on
// the Flags page or, on a model without the RDS pages, beside the identity.
// The controls the processor setup shares (station ID, RadioText bit) are
// handed out by reference.

#include <QObject>
#include <functional>

#include "TRdsPages.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TDeviceSession;

struct TRdsViewSetup {
  TRdsPagesSetup Pages;  // Model and SetupRecord/ProcModel default to the session's
  // The RDS menu gets "Load/Save Configuration"; the File menu's two entries
  // do the same. Each may be null.
  QMenu* RdsMenu = nullptr;
  QAction* FileLoad = nullptr;
  QAction* FileSave = nullptr;
  // Where the station ID goes on a model without the RDS pages: under
  // Identity (the identity list), with Update (the station ID's "Update"
  // button) at UpdateColumn's left edge. All null: it stays on the Flags page.
  QWidget* Identity = nullptr;
  QPushButton* Update = nullptr;
  QWidget* UpdateColumn = nullptr;
};

class TRdsView : public QObject {
 public:
  TRdsView(TDeviceSession& session, QWidget* container, const TRdsViewSetup& setup,
           QObject* parent = nullptr);
  ~TRdsView() override;

  TRdsPages& Pages() const { return *FPages; }
  QLineEdit* StationIdField() const { return FPages->edStationID(); }
  QCheckBox* RtEnabledBox() const { return FPages->cbRtEnabled(); }
  // "Read Coder": the window's command (it may end the connection).
  QPushButton* ReadCoderButton() const { return FPages->btReadCoder(); }

 private:
  void SetControlsEnabled(bool on);
  void PlaceStationId(bool onRdsPage);
  void DeviceViewReset();
  // Says why the PI shown is not sent, when it must not be; true then.
  bool RefusedPi();

  TDeviceSession& FSession;
  TRdsViewSetup FSetup;
  TRdsPages* FPages = nullptr;
};
