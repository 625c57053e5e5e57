#pragma once
// The main window: a front end of the device session. It builds the frame
// (the top tabs, the meters' column and one container per view), the menus
// and the connection page, shows what the session reports (status bar, identity,
// connection) and passes the user's commands to it. Each part's view (RDS,
// processor, meters, firmware update) builds itself into the container it is
// handed and follows the session's signals itself (see TDeviceSession.h):
// it shows its model's layout on deviceIdentified, resets itself on
// deviceViewReset and switches its own commands on controlsEnabledChanged.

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
#include "WindowWidgets.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class ClUploader;
class TConnectionPage;
class TUpdatePage;
class TProcessorView;
class TRdsPages;
class TRdsView;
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

class TForm1 : public QMainWindow {
  Q_OBJECT
  // First, so the references below bind to it.
  std::unique_ptr<TDeviceSession> FSession;

 public:
  explicit TForm1(TForm1Deps deps = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // ---- the device session and its parts ----
  TDeviceSession& Session() { return *FSession; }
  const TInfoRecord& InfoRecord() const { return FSession->InfoRecord(); }
  // The session's RDS model and processor records.
  TRdsModel& RdsModel;
  TProcessorData& ProcData;
  ClUploader& Uploader() { return *FUploader; }
  TUpdatePage& UpdatePage() { return *FUpdatePage; }
  TRdsView& RdsView() { return *FRdsView; }
  TRdsPages& RdsPages();
  // The meter panel, the loudness tab's meters and the loudness histogram.
  TMeterDisplay& Meters() { return *FMeters; }
  TConnectionPage& ConnectionPage() { return *FConnection; }
  TProcessorView& ProcessorView() { return *FProcView; }
  const QString& IniPath() const { return FIniPath; }

  // ---- the top tabs, and the views' tabs and groups (built by the views) ----
  QTabWidget* pcRDS() const { return FpcRDS; }
  QTabWidget* pcProcessor() const;
  QTabWidget* pcProcSubMenu() const;
  QTabWidget* pcRdsPages() const;
  QWidget* MeterPanel() const { return FMeterPanel; }
  QGroupBox* gbFlags() const;
  QWidget* gbProcCmds() const;
  QGroupBox* gbRdsPageCmds() const;
  // The bar menus' drop-downs and the "File" menu, for the other parts' items.
  QMenu* PassCodeMenu() const { return FPassCodeMenu; }
  QMenu* ProcessorMenu() const { return FProcessorMenu; }
  QMenu* RdsMenu() const { return FRdsMenu; }
  QMenu* SystemMenu() const { return FSystemMenu; }
  QMenu* FileMenu() const { return FFile1; }

  // ---- window-wide state (the device state lives in the session) ----
  // Through the session, so that every part switches its own commands.
  void SetControlsEnabled(bool on) { FSession->SetControlsEnabled(on); }
  bool GotInfo() const { return FSession->GotInfo(); }
  void SetGotInfo(bool on) { FSession->SetGotInfo(on); }
  bool Conform32xx() const { return FSession->Conform32xx(); }
  bool BrillianceVisible() const;

  // ---- start-up, settings, close ----
  void LoadAppSettings();
  void SaveAppSettings();
  void FormActivate();

  // ---- status ----
  void btAbortClick() { FSession->Abort(); }
  void SetStatusText(const QString& s);
  QString StatusText() const;
  // The status after a refused login: disconnected by the window, or (a
  // refusal of the keep-alive) still connected without a login.
  static QString PasscodeRefusedText();
  static QString NotLoggedInText();
  int StatusProgress() const;
  void SetStatusProgress(int p);

  // ---- connection and identity ----
  bool CheckPortOpen() { return FSession->CheckPortOpen(); }
  void rbConnIntfaceClick();
  void cbSerialPortChange(bool byUser);
  void btConnectClick(bool byUser);
  void RdsRead(int item);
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
  void ShowControlsEnabled(bool on);
  void ShowMenuButton(QAction* button, bool wanted);
  void FormCloseQuery();
  void PlaceOnScreen();
  void MoveFrame(const QPoint& p);

  TForm1Deps FDeps;
  QString FIniPath;
  std::unique_ptr<ClUploader> FUploader;
  TUpdatePage* FUpdatePage = nullptr;
  TRdsView* FRdsView = nullptr;
  TMeterDisplay* FMeters = nullptr;
  TConnectionPage* FConnection = nullptr;
  TProcessorView* FProcView = nullptr;
  // Settings from init.ini the views start with.
  bool FBrillianceEnabled = false;
  bool FUsPty = false, FAsciiSafe = true, FAllow875Af = false;
  bool FActivated = false;
  bool FPlaced = false;  // the first show placed the window
  bool FClosing = false;
  bool FControlsOn = true;
  QPointer<QWidget> FFocusBeforeBusy;

  // widgets
  QToolBar* FbarMenu = nullptr;
  QMenu* FFile1 = nullptr;
  QAction* FLoadConfiguration1 = nullptr;
  QAction* FSaveConfiguration1 = nullptr;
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
  QWidget* FProcContent = nullptr;  // the processor view's container, beside the meters
  QWidget* FpageRDSGen = nullptr;
  QWidget* FRdsContent = nullptr;  // the RDS page's scrolled content, the RDS view's container
  QWidget* FpageUpdate = nullptr;
  QWidget* FMeterPanel = nullptr;
  QProgressBar* FsBarProgress = nullptr;
  QLabel* FsBarText = nullptr;
};
