#pragma once
// The main window: owns the port, the block writer, the item reader and the
// reply decoder, holds the window-wide state, and runs start-up, connect,
// identification, passcode, status and abort. Pages of the RDS, processor and
// firmware parts plug into the containers and hooks below.

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "TAppSettings.h"
#include "TDeviceInfo.h"
#include "TRdsModel.h"
#include "TTransport.h"
#include "u_processor.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class TCommunicator;
class TDecoder;
class TGetter;
class TMycomm;
class TProcPoller;
class ClUploader;
class TUpdatePage;
class TProcTransfer;
class TProcessorView;
class TRdsTransfer;
class TRdsPages;
class TWindowHost;
struct TReplyLine;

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
// skipped (reads then count as succeeded). Hooks are set after construction,
// so the pages apply their own start-up state (layouts with false) themselves.
struct TForm1Hooks {
  // After the RDS model was reset: refresh the RDS pages.
  std::function<void()> RdsCleanup;
  // Read Coder: AF lists, RadioText, PS, flags; false stops the sequence.
  std::function<bool()> ReadAllRds;
  // Read Coder: presets and setup of a device with a processor.
  std::function<void()> ReadProcessor;
  // Read Coder end: select AF list 0 and show it.
  std::function<void()> ShowFirstAfList;
  // Page read of an RDS item type 1..4 (the read itself, inside RdsRead).
  std::function<void(int item)> ReadRdsItem;
  // Preparation of a read of the given item type (AF lists, grids, presets).
  std::function<void(int itemType)> PrepareRead;
  // Model layouts of the processor pages.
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
 public:
  explicit TForm1(TForm1Deps deps = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  TForm1Hooks Hooks;

  // ---- long-lived objects ----
  TMycomm& Vacomm1() { return *FComm; }
  TCommunicator& Communicator() { return *FCommunicator; }
  TGetter& Getter() { return *FGetter; }
  TDecoder& Decoder() { return *FDecoder; }
  ClUploader& Uploader() { return *FUploader; }
  TUpdatePage& UpdatePage() { return *FUpdatePage; }
  const TInfoRecord& InfoRecord() const { return FInfoRecord; }
  TRdsTransfer& RdsTransfer() { return *FRdsTransfer; }
  TProcTransfer& ProcTransfer() { return *FProcTransfer; }
  TRdsPages& RdsPages() { return *FRdsPages; }
  TProcessorView& ProcessorView() { return *FProcView; }
  // The program-wide RDS model and processor records.
  TRdsModel RdsModel;
  TProcessorData ProcData;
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

  // ---- window-wide state ----
  void SetControlsEnabled(bool on);
  bool GotInfo() const { return FGotInfo; }
  void SetGotInfo(bool on);
  bool Conform32xx() const { return FConform32xx; }
  void SetConform32xx(bool on);
  bool IsTV = false, IsMpx = false;
  int InfoAction = 0;
  int FcurrInput = 0xFFFF;
  bool FJustSelected = false;
  bool FBrillianceEnabled = false;
  bool UsPty = false, AsciiSafe = true, Allow875Af = false;
  bool BrillianceVisible() const { return FBrillianceVisible; }

  // ---- start-up, settings, close ----
  void LoadAppSettings();
  void SaveAppSettings();
  void FormActivate();

  // ---- status, abort and errors ----
  void GetStarted(int ItemType, int ItemNumber);
  void GetEnded(int ItemType, bool GetResult);
  void CommError();
  void CommRetry();
  void btAbortClick();
  void ConfirmAbort(bool& CanAbort);
  void OnProgress(int progress);
  void SetStatusText(const QString& s);
  QString StatusText() const;
  int StatusProgress() const;
  void SetStatusProgress(int p);
  bool LastGetFailed = false;
  bool AbortSilently = false;
  bool Fcanabort = false;
  int PendingItems() const;
  void SetPendingItems(int n);

  // ---- connection and identity ----
  bool CheckPortOpen();
  void rbConnIntfaceClick();
  void cbSerialPortChange(bool byUser);
  void btConnectClick(bool byUser);
  void PortStateChanged(int oldState, int newState);
  void ReadInfo();
  void RdsRead(int item);
  void btReadClick(int tag);
  void btReadCoderClick(bool byUser);
  void ResetDeviceView();
  void InfoReceived(const QByteArray& line);
  int InterfaceIndex() const;

  // ---- passcode ----
  void SendLogin(int code);
  void PollPasscode();
  void PasscodeAnswer(const QByteArray& line);
  void mnuChangePasscodeClick();
  void mnuStorePasscodeClick();
  QByteArray PasscodeAnswerBytes() const { return FPasscodeAnswer; }
  bool PasscodeAnswered = false;
  int LoggedInCode = 0;

  // ---- polling timer (meter poll and passcode keep-alive) ----
  TProcPoller& procTimer() { return *FprocTimer; }
  bool ProcessorPageShown() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void BuildMenus();
  void BuildConnectionPage(QWidget* page);
  void BuildProcessorPage(QWidget* page);
  void BuildRdsPage(QWidget* page);
  void BuildUpdatePage(QWidget* page);
  void BuildStatusBar();
  void FormCreate();
  void FillSerialPorts();
  void SetConnectButton(bool connected);
  void SetInterfaceIndex(int i);
  void PlaceStationId(bool onRdsPage);
  void ClearProcessorEditors(QWidget* w);
  void SendPasscodeRequest(const QByteArray& payloadHead, int code);
  int PassCodeNumber(bool* ok) const;
  void FormCloseQuery();
  void BuildTransfers();
  TProcModel ProcModel() const;

  TForm1Deps FDeps;
  QString FIniPath;
  std::unique_ptr<TMycomm> FComm;
  std::unique_ptr<TCommunicator> FCommunicator;
  std::unique_ptr<TGetter> FGetter;
  std::unique_ptr<TDecoder> FDecoder;
  std::unique_ptr<TProcPoller> FprocTimer;
  std::unique_ptr<ClUploader> FUploader;
  TUpdatePage* FUpdatePage = nullptr;
  std::unique_ptr<TWindowHost> FHost;
  std::unique_ptr<TProcTransfer> FProcTransfer;
  std::unique_ptr<TRdsTransfer> FRdsTransfer;
  TRdsPages* FRdsPages = nullptr;
  TProcessorView* FProcView = nullptr;
  TInfoRecord FInfoRecord;
  bool FGotInfo = false;
  bool FConform32xx = false;
  bool FBrillianceVisible = false;
  bool FActivated = false;
  bool FClosing = false;
  QByteArray FPasscodeAnswer{2, '\0'};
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
  QGroupBox* FrbConnIntface = nullptr;
  QButtonGroup* FConnGroup = nullptr;
  QComboBox* FcbSerialPort = nullptr;
  QLineEdit* FedIP = nullptr;
  QSpinBox* FseIpPort = nullptr;
  QLabel* FlbComStatus = nullptr;
  QLabel* FlbPort = nullptr;
  QPushButton* FbtConnect = nullptr;
  QPushButton* FbtInfo = nullptr;
  QListWidget* FlbProcInfo = nullptr;
  QLabel* FlbStationID = nullptr;
  QLineEdit* FedStationID = nullptr;
  QPushButton* FbtUpdateSID = nullptr;
  QLineEdit* FedPassCode = nullptr;
  QLineEdit* FedNewCode = nullptr;
  QLineEdit* FedConfirmNewCode = nullptr;
  QProgressBar* FsBarProgress = nullptr;
  QLabel* FsBarText = nullptr;
};

// The tag property of a named control (buttons, pages), as the pages use it.
int Tag(const QObject* o);
void SetTag(QObject* o, int tag);
