#pragma once
// The "Processor Params" page put together: the parameter pages and the
// preset list's panel on one session's records, transfers and preset
// operations, the "System" menu commands and the hidden preset export. The
// panel and the pages meet here; the view follows the session itself
// (identification, reads, the input on air, the busy state, the reset).

#include <QObject>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;
class TDeviceSession;
class TPresetPanel;
class TProcessorPages;

struct TProcessorViewSetup {
  QMenu* ProcessorMenu = nullptr;  // the preset file commands
  QMenu* SystemMenu = nullptr;     // "Load/Save System Configuration"
  QWidget* DialogParent = nullptr;
  // Controls of the RDS view that the setup moves; may be null.
  QLineEdit* edStationID = nullptr;
  QCheckBox* cbRtEnabled = nullptr;
  // The setting that offers Brilliance on firmware before 3107.
  std::function<bool()> BrillianceEnabled;
};

class TProcessorView : public QObject {
 public:
  // Builds the tabs and the command group into container.
  TProcessorView(TDeviceSession& session, QWidget* container, const TProcessorViewSetup& setup,
                 QObject* parent = nullptr);
  ~TProcessorView() override;

  TProcessorPages& Pages() const { return *FPages; }
  TPresetPanel& Panel() const { return *FPanel; }

  // After a processor read: lists, the preset on air and the setup shown.
  void ShowProcessorRead();

  void btLoadSysConfigClick();
  void btSaveSysConfigClick();

 private:
  void DeviceIdentified();
  void DeviceViewReset();

  TDeviceSession& FSession;
  TProcessorViewSetup FSetup;
  TProcessorPages* FPages = nullptr;
  TPresetPanel* FPanel = nullptr;
  QPushButton* FButton3 = nullptr;
};
