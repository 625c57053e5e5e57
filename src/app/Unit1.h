#pragma once
// The main window: a front end of the device session. It builds the pages
// (connection, processor and RDS frames, firmware update), shows what the
// session reports (status bar, identity, connection) and passes the user's
// commands to it. Pages of the RDS, processor, meter and firmware parts plug
// into the containers and hooks below and bind to Session().
//
// Where a page learns of what happens: connect to Session()'s signals
// (see TDeviceSession.h) - connectionChanged, identityReceived /
// deviceIdentified (model flags), presetsRead / setupRead (records read),
// meterReply, deviceViewReset; or set the hooks below for the steps the
// window runs itself.

#include <QByteArray>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "TAppSettings.h"
#include "TDeviceSession.h"
#include "TTransport.h"
#include "WindowWidgets.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTabWidget;
class QToolBar;
class ClUploader;
class TConnectionPage;
class TUpdatePage;
class TProcessorView;
class TRdsPages;
class TMeterDisplay;

// What the window is built with; anything left empty takes the real thing.
struct TForm1Deps {
  QString IniPath;  // empty: DefaultIniPath()
  std::unique_ptr<TSerialTransport> Serial;
  std::unique_ptr<TNetTransport> Net;
  // Ports present in the system, "COMn" + ":" + friendly name.
  std::function<QStringList()> EnumPorts;
  // Ends the process after the close (exit code). Default: quit the event loop.
  std::function<void(int)> Halt;
};

// Steps of other parts that the window's sequences call. Unset hooks are
// skipped. Hooks are set after construction, so the pages apply their own
// start-up state (layouts with false) themselves.
struct TForm1Hooks {
  // After the RDS model was reset: refresh the RDS pages.
  std::function<void()> RdsCleanup;
  // Read Coder end: select AF list 0 and show it.
  std::function<void()> ShowFirstAfList;
  // A read of the given item type starts (AF lists, grids, presets): the
  // pages empty what the read will fill. The session prepares its records.
  std::function<void(int itemType)> PrepareRead;
  // Model layouts of the processor pages, run when a device is identified.
  std::function<void(bool)> ApplyMpxLayout;
  std::function<void(bool)> ApplyTvLayout;
  std::function<void(bool)> ApplyConform32xx;
  // The RDS page change handler (run at first activation).
  std::function<void()> RdsPagesChange;
  // After the records were zeroed: clear the destination-preset dialog's list.
  std::function<void()> ResetRecords;
};

class TForm1 : public QMainWindow {
  Q_OBJECT
  // First, so the references below bind to it.
  std::unique_ptr<TDeviceSession> FSession;

 public:
  explicit TForm1(TForm1Deps deps = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  TForm1Hooks Hooks;

  // ---- the device session and its parts ----
  TDeviceSession& Session() { return *FSession; }
  const TInfoRecord& InfoRecord() const { return FSession->InfoRecord(); }
  TRdsTransfer& RdsTransfer() { return FSession->RdsTransfer(); }
  TProcTransfer& ProcTransfer() { return FSession->ProcTransfer(); }
  // The session's RDS model and processor records.
  TRdsModel& RdsModel;
  TProcessorData& ProcData;
  ClUploader& Uploader() { return *FUploader; }
  TUpdatePage& UpdatePage() { return *FUpdatePage; }
  TRdsPages& RdsPages() { return *FRdsPages; }
  // The meter panel, the loudness tab's meters and the loudness histogram.
  TMeterDisplay& Meters() { return *FMeters; }
  TConnectionPage& ConnectionPage() { return *FConnection; }
  TProcessorView& ProcessorView() { return *FProcView; }
  const QString& IniPath() const { return FIniPath; }

  // ---- containers for the pages of other parts ----
  QTabWidget* pcRDS() const { return FpcRDS; }
  QTabWidget* pcProcessor() const { return FpcProcessor; }
  QTabWidget* pcProcSubMenu() const { return FpcProcSubMenu; }
  QTabWidget* pcRdsPages() const { return FpcRdsPages; }
  QWidget* MeterPanel() const { return FMeterPanel; }
  QGroupBox* gbFlags() const { return FgbFlags; }
  QGroupBox* gbProcCmds() const { return FgbProcCmds; }
  QGroupBox* gbRdsPageCmds() const { return FgbRdsPageCmds; }
  // The bar menus' drop-downs and the "File" menu, for the other parts' items.
  QMenu* PassCodeMenu() const { return FPassCodeMenu; }
  QMenu* ProcessorMenu() const { return FProcessorMenu; }
  QMenu* RdsMenu() const { return FRdsMenu; }
  QMenu* SystemMenu() const { return FSystemMenu; }
  QMenu* FileMenu() const { return FFile1; }

  // ---- window-wide state (the device state lives in the session) ----
  void SetControlsEnabled(bool on);
  bool GotInfo() const { return FSession->GotInfo(); }
  void SetGotInfo(bool on) { FSession->SetGotInfo(on); }
  bool Conform32xx() const { return FSession->Conform32xx(); }
  bool FBrillianceEnabled = false;
  bool UsPty = false, AsciiSafe = true, Allow875Af = false;
  bool BrillianceVisible() const { return FBrillianceVisible; }

  // ---- start-up, settings, close ----
  void LoadAppSettings();
  void SaveAppSettings();
  void FormActivate();

  // ---- status ----
  void btAbortClick() { FSession->Abort(); }
  void SetStatusText(const QString& s);
  QString StatusText() const;
  int StatusProgress() const;
  void SetStatusProgress(int p);

  // ---- connection and identity ----
  bool CheckPortOpen() { return FSession->CheckPortOpen(); }
  void rbConnIntfaceClick();
  void cbSerialPortChange(bool byUser);
  void btConnectClick(bool byUser);
  void RdsRead(int item);
  void btReadClick(int tag);
  void btReadCoderClick(bool byUser);
  int InterfaceIndex() const;

  // ---- passcode ----
  void mnuChangePasscodeClick();
  void mnuStorePasscodeClick();

  bool ProcessorPageShown() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void BuildMenus();
  void BuildStatusBar();
  void BuildUpdatePage();
  void BuildRdsPages();
  void BuildProcessorPages();
  void BuildMeters();
  void BindSession();
  void ReadStarted(int itemType);
  void DeviceIdentified();
  void DeviceViewReset();
  void GotInfoChanged(bool on);
  void ApplyConform32xx(bool on);
  void PlaceStationId(bool onRdsPage);
  void ShowMenuButton(QAction* button, bool wanted);
  void FormCloseQuery();
  void PlaceOnScreen();
  void MoveFrame(const QPoint& p);

  TForm1Deps FDeps;
  QString FIniPath;
  std::unique_ptr<ClUploader> FUploader;
  TUpdatePage* FUpdatePage = nullptr;
  TRdsPages* FRdsPages = nullptr;
  TMeterDisplay* FMeters = nullptr;
  TConnectionPage* FConnection = nullptr;
  TProcessorView* FProcView = nullptr;
  bool FBrillianceVisible = false;
  bool FActivated = false;
  bool FPlaced = false;  // the first show placed the window
  bool FClosing = false;
  bool FControlsOn = true;
  QPointer<QWidget> FFocusBeforeBusy;
  int FStationIdPrevTop = 0, FStationIdPrevLeft = 0;
  int FlbStationIdPrevTop = 0, FlbStationIdPrevLeft = 0;

  // widgets
  QToolBar* FbarMenu = nullptr;
  QMenu* FFile1 = nullptr;
  QAction* FbtPassCodeMnu = nullptr;
  QAction* FbtProcessorMnu = nullptr;
  QAction* FbtRdsMnu = nullptr;
  QAction* FbtSystemMnu = nullptr;
  QAction* FbtMnuAbort = nullptr;
  QMenu* FPassCodeMenu = nullptr;
  QMenu* FProcessorMenu = nullptr;
  QMenu* FRdsMenu = nullptr;
  QMenu* FSystemMenu = nullptr;
  QTabWidget* FpcRDS = nullptr;
  QWidget* FpageGeneral = nullptr;
  QWidget* FGeneralContent = nullptr;  // the connection page's scrolled content
  std::optional<QPoint> FSavedPos;     // WindowPos from init.ini
  QWidget* FpgAudioProcessor = nullptr;
  QWidget* FpageRDSGen = nullptr;
  QWidget* FpageUpdate = nullptr;
  QTabWidget* FpcProcessor = nullptr;
  QTabWidget* FpcProcSubMenu = nullptr;
  QTabWidget* FpcRdsPages = nullptr;
  QWidget* FMeterPanel = nullptr;
  QGroupBox* FgbFlags = nullptr;
  QGroupBox* FgbProcCmds = nullptr;
  QGroupBox* FgbRdsPageCmds = nullptr;
  QGroupBox* FgbAllRds = nullptr;
  QLabel* FlbStationID = nullptr;
  QLineEdit* FedStationID = nullptr;
  QProgressBar* FsBarProgress = nullptr;
  QLabel* FsBarText = nullptr;
};
