#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "FileTexts.h"
#include "TConnectionPage.h"
#include "TDeviceSession.h"
#include "TDialogs.h"
#include "TMeterDisplay.h"
#include "TProcessorPages.h"
#include "TProcessorView.h"
#include "TRdsPages.h"
#include "TRdsView.h"
#include "TScrollPage.h"
#include "TUpdatePage.h"
#include "TWheelGuard.h"
#include "T_Utils.h"
#include "WindowFrames.h"
#include "uploader.h"

namespace {
// The size the window opens at when init.ini holds none.
constexpr int kClientWidth = 695;
constexpr int kClientHeight = 515;
// The smallest window still fits, with its frame, a 1280x1024 screen at
// scale factor 2 (640x512); the pages scroll below their own size.
constexpr int kMinClientWidth = 620;
constexpr int kMinClientHeight = 470;
// Room left for the window manager's frame when a size is fitted to a screen.
constexpr int kFrameAllowanceW = 16, kFrameAllowanceH = 40;
// Whether the device has what a drop-down menu is for (see ShowMenuButton).
constexpr const char* kMenuWanted = "menuWanted";

// Events of another object handed to a function; true eats the event.
class TEventHook : public QObject {
 public:
  TEventHook(std::function<bool(QEvent*)> fn, QObject* parent)
      : QObject(parent), FFn(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override { return FFn(e); }

 private:
  std::function<bool(QEvent*)> FFn;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TForm1::TForm1(TForm1Deps deps, QWidget* parent)
    : QMainWindow(parent),
      FSession(std::make_unique<TDeviceSession>(std::move(deps.Serial), std::move(deps.Net))),
      RdsModel(FSession->RdsModel),
      ProcData(FSession->ProcData),
      FDeps(std::move(deps)) {
  FIniPath = FDeps.IniPath.isEmpty() ? DefaultIniPath() : FDeps.IniPath;
  if (!FDeps.Halt)
    FDeps.Halt = [](int code) {
      // Closing ends the program at once: nothing else is waited for.
      std::fflush(nullptr);
      std::_Exit(code);
    };
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setMinimumSize(kMinClientWidth, kMinClientHeight);
  resize(kClientWidth, kClientHeight);
  TWheelGuard::Install();

  BuildMenus();
  FpcRDS = Named<QTabWidget>(this, "pcRDS");
  setCentralWidget(FpcRDS);
  FpageGeneral = AddPage(FpcRDS, "pageGeneral", QStringLiteral("Connection"));
  FpgAudioProcessor = AddPage(FpcRDS, "pgAudioProcessor", QStringLiteral("Processor Params"));
  FpageRDSGen = AddPage(FpcRDS, "pageRDSGen", QStringLiteral("RDS Generator"));
  FpageUpdate = AddPage(FpcRDS, "pageUpdate", QStringLiteral("Firmware Update"));

  FGeneralContent = ScrollPage(FpageGeneral, TScrollWay::BothWays);
  FConnection = new TConnectionPage(FGeneralContent);
  // The connection page is placed by hand: it scrolls below its extent.
  FGeneralContent->setMinimumSize(FGeneralContent->childrenRect().bottomRight().x() + 10, 350);
  const TProcessorFrame proc = BuildProcessorFrame(FpgAudioProcessor);
  FMeterPanel = proc.MeterPanel;
  FProcContent = proc.Pages;
  FRdsContent = ScrollPage(FpageRDSGen, TScrollWay::BothWays);
  BuildStatusBar();

  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageUpdate), false);

  BindSession();
  GotInfoChanged(false);
  BuildUpdatePage();

  FConnection->FillSerialPorts(FDeps.EnumPorts ? FDeps.EnumPorts()
                                               : TDeviceSession::SerialPorts(QStringLiteral(":")));
  LoadAppSettings();
  TSessionConnection conn = FSession->ConnectionSettings();
  conn.Host = FConnection->edIP()->text();
  conn.Port = FConnection->seIpPort()->value();
  conn.Kind = InterfaceIndex() == 1   ? TSessionConnection::Tcp
              : InterfaceIndex() >= 2 ? TSessionConnection::Udp
                                      : TSessionConnection::Serial;
  FSession->SetConnectionSettings(conn);
  rbConnIntfaceClick();
  if (conn.Kind == TSessionConnection::Serial) cbSerialPortChange(false);

  RdsModel.Allow875Af = FAllow875Af;
  SetStatusProgress(0);
  FpcRDS->setCurrentIndex(0);

  // Meter requests while the processor page is shown, and the keep-alive.
  FSession->StartMeterPoll([this] { return ProcessorPageShown(); });
  BuildRdsPages();
  BuildProcessorPages();
  BuildMeters();
  // After the parts switched their own commands: the window's, and the focus.
  connect(FSession.get(), &TDeviceSession::controlsEnabledChanged, this,
          &TForm1::ShowControlsEnabled);
}

TRdsPages& TForm1::RdsPages() {
  return FRdsView->Pages();
}
QTabWidget* TForm1::pcRdsPages() const {
  return FRdsView->Pages().pcRdsPages();
}
QGroupBox* TForm1::gbFlags() const {
  return FRdsView->Pages().gbFlags();
}
QGroupBox* TForm1::gbRdsPageCmds() const {
  return FRdsView->Pages().gbRdsPageCmds();
}
QTabWidget* TForm1::pcProcessor() const {
  return FProcView->Pages().pcProcessor();
}
QTabWidget* TForm1::pcProcSubMenu() const {
  return FProcView->Pages().pcProcSubMenu();
}
QWidget* TForm1::gbProcCmds() const {
  return FProcView->Pages().gbProcCmds();
}

bool TForm1::BrillianceVisible() const {
  return FProcView->Pages().BrillianceShown();
}

TForm1::~TForm1() = default;

// The meters go into the left column of the processor page and into the
// loudness tab's container (the tab itself when its page has none), once
// the pages are built.
void TForm1::BuildMeters() {
  FMeterPanel->setFixedWidth(TMeterPanel::kBarsWidth);
  FMeters = new TMeterDisplay(FMeterPanel, FProcView->Pages().pnLoudnessMeters(), this);
  FProcView->Pages().SetNetInputLamp(FMeters->MeterPanel()->NetInputLamp());
  connect(FSession.get(), &TDeviceSession::meterReply, FMeters, &TMeterDisplay::MeterReply);
  if (TLoudnessPanel* panel = FMeters->LoudnessPanel())
    connect(panel, &TLoudnessPanel::histogramReset, this,
            [this] { SetStatusText(QStringLiteral("Histogram reset")); });
}

// What the session reports, shown in the window.
void TForm1::BindSession() {
  TDeviceSession* s = FSession.get();
  connect(s, &TDeviceSession::statusTextChanged, this,
          [this](const QString& t) { FsBarText->setText(t); });
  connect(s, &TDeviceSession::progressChanged, this, &TForm1::SetStatusProgress);
  connect(s, &TDeviceSession::gotInfoChanged, this, &TForm1::GotInfoChanged);
  connect(s, &TDeviceSession::connectionChanged, FConnection, &TConnectionPage::SetConnectButton);
  connect(s, &TDeviceSession::readStarted, this, &TForm1::ReadStarted);
  connect(s, &TDeviceSession::identityReceived, FConnection, &TConnectionPage::ShowIdentity);
  connect(s, &TDeviceSession::identityRefused, this, [](const QString& text) {
    TDialogs::Current().MessageDlg(text, TDlgKind::Warning, mbOK);
  });
  // A refused login leaves the port open but nothing usable: say so.
  connect(s, &TDeviceSession::passcodeRefused, this, [this] { SetStatusText(NotLoggedInText()); });
  connect(s, &TDeviceSession::deviceIdentified, this, &TForm1::DeviceIdentified);
  connect(s, &TDeviceSession::deviceViewReset, this, &TForm1::DeviceViewReset);

  TConnectionPage* c = FConnection;
  connect(c, &TConnectionPage::interfaceClicked, this, &TForm1::rbConnIntfaceClick);
  connect(c, &TConnectionPage::serialPortChosen, this, [this] { cbSerialPortChange(true); });
  connect(c, &TConnectionPage::connectClicked, this, [this] { btConnectClick(true); });
  connect(c, &TConnectionPage::infoClicked, this, [this] {
    if (!FSession->Connected()) return;
    FSession->GetInfo();
    RdsPages().Refresh();
  });
  connect(c->edPassCode(), &QLineEdit::textChanged, s, &TDeviceSession::SetPassCode);
  s->SetPassCode(c->edPassCode()->text());
}

// The firmware update page on the session's port; "Update" on a closed port
// connects as "Connect" does.
void TForm1::BuildUpdatePage() {
  FUploader = std::make_unique<ClUploader>();
  FUpdatePage = new TUpdatePage(*FSession, *FUploader, FpageUpdate);
  connect(FUpdatePage, &TUpdatePage::connectWanted, this, [this] { btConnectClick(false); });
}

// The RDS view on the session, in the RDS page; without the RDS pages its
// station ID goes under the connection page's identity.
void TForm1::BuildRdsPages() {
  TRdsViewSetup v;
  v.Pages.UsPty = FUsPty;
  v.Pages.AsciiSafe = FAsciiSafe;
  v.RdsMenu = FRdsMenu;
  v.FileLoad = FLoadConfiguration1;
  v.FileSave = FSaveConfiguration1;
  v.Identity = FConnection->lbProcInfo();
  v.Update = FConnection->btUpdateSID();
  v.UpdateColumn = FConnection->btInfo();
  FRdsView = new TRdsView(*FSession, FRdsContent, v, this);
  // Like the other settings, a file that cannot be written keeps its value.
  FRdsView->Pages().Hooks.RbdsModeChanged = [this](bool on) {
    FUsPty = on;
    SaveUsPtyFile(FIniPath, on);
  };
  connect(FRdsView->ReadCoderButton(), &QPushButton::clicked, this,
          [this] { btReadCoderClick(true); });
}

// The processor view in the processor frame; it shares the RDS view's
// station ID field and RadioText bit.
void TForm1::BuildProcessorPages() {
  TProcessorViewSetup v;
  v.ProcessorMenu = FProcessorMenu;
  v.SystemMenu = FSystemMenu;
  v.DialogParent = this;
  v.edStationID = FRdsView->StationIdField();
  v.cbRtEnabled = FRdsView->RtEnabledBox();
  v.BrillianceEnabled = [this] { return FBrillianceEnabled; };
  FProcView = new TProcessorView(*FSession, FProcContent, v, this);
}

void TForm1::BuildMenus() {
  FFile1 = menuBar()->addMenu(QStringLiteral("&File"));
  FFile1->setObjectName(QStringLiteral("File1"));
  FLoadConfiguration1 = FFile1->addAction(QStringLiteral("Load configuration"));
  FLoadConfiguration1->setObjectName(QStringLiteral("LoadConfiguration1"));
  FSaveConfiguration1 = FFile1->addAction(QStringLiteral("Save configuration"));
  FSaveConfiguration1->setObjectName(QStringLiteral("SaveConfiguration1"));

  FbarMenu = new QToolBar(QStringLiteral("barMenu"), this);
  FbarMenu->setObjectName(QStringLiteral("barMenu"));
  FbarMenu->setMovable(false);
  FbarMenu->setFloatable(false);
  FbarMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FbarMenu->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, FbarMenu);

  auto addDrop = [this](const char* name, const QString& caption, const QString& mnemonic,
                        QMenu*& menu) {
    menu = new QMenu(caption, this);
    QAction* a = menu->menuAction();
    a->setObjectName(QLatin1String(name));
    // The button shows the caption with its mnemonic (Alt+letter opens the
    // menu); the action keeps the plain caption.
    a->setIconText(mnemonic);
    // Entries added or removed later show or hide the button as well.
    menu->installEventFilter(new TEventHook(
        [this, a](QEvent* e) {
          if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved)
            ShowMenuButton(a, a->property(kMenuWanted).toBool());
          return false;
        },
        menu));
    FbarMenu->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(FbarMenu->widgetForAction(a))) {
      b->setPopupMode(QToolButton::InstantPopup);
      b->setFocusPolicy(Qt::TabFocus);
      // The mouse may leave while the menu is open: the button would keep
      // its raised frame until it is hovered again.
      connect(menu, &QMenu::aboutToHide, b, [b] {
        if (!b->rect().contains(b->mapFromGlobal(QCursor::pos()))) {
          QEvent leave(QEvent::Leave);
          QApplication::sendEvent(b, &leave);
        }
      });
    }
    return a;
  };
  FbtPassCodeMnu = addDrop("btPassCodeMnu", QStringLiteral("PassCode"), QStringLiteral("&PassCode"),
                           FPassCodeMenu);
  FbtProcessorMnu = addDrop("btProcessorMnu", QStringLiteral("Processor"),
                            QStringLiteral("Pr&ocessor"), FProcessorMenu);
  FbtRdsMnu = addDrop("btRdsMnu", QStringLiteral("RDS"), QStringLiteral("&RDS"), FRdsMenu);
  FbtSystemMnu =
      addDrop("btSystemMnu", QStringLiteral("System"), QStringLiteral("&System"), FSystemMenu);
  FbtMnuAbort = FbarMenu->addAction(QStringLiteral("Abort"));
  FbtMnuAbort->setIconText(QStringLiteral("A&bort"));
  if (auto* b = qobject_cast<QToolButton*>(FbarMenu->widgetForAction(FbtMnuAbort)))
    b->setFocusPolicy(Qt::TabFocus);
  // F10 opens the first menu, as on other desktops.
  auto* f10 = new QAction(this);
  f10->setShortcut(Qt::Key_F10);
  f10->setShortcutContext(Qt::WindowShortcut);
  addAction(f10);
  connect(f10, &QAction::triggered, this,
          [this] { menuBar()->setActiveAction(FFile1->menuAction()); });
  FbtMnuAbort->setObjectName(QStringLiteral("btMnuAbort"));
  connect(FbtMnuAbort, &QAction::triggered, this, [this] { btAbortClick(); });

  QAction* change = FPassCodeMenu->addAction(QStringLiteral("Change PassCode"));
  change->setObjectName(QStringLiteral("btChangePasscodeC"));
  change->setToolTip(QStringLiteral("Change PassCode"));
  connect(change, &QAction::triggered, this, [this] { mnuChangePasscodeClick(); });
  QAction* store = FPassCodeMenu->addAction(QStringLiteral("Store PassCode to disk"));
  store->setObjectName(QStringLiteral("btStorePasscode"));
  store->setToolTip(QStringLiteral("Store PassCode to disk"));
  connect(store, &QAction::triggered, this, [this] { mnuStorePasscodeClick(); });
}

void TForm1::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("sBar"));
  bar->setSizeGripEnabled(true);
  FsBarProgress = new QProgressBar(bar);
  FsBarProgress->setObjectName(QStringLiteral("sBarProgress"));
  FsBarProgress->setRange(0, 100);
  FsBarProgress->setValue(0);
  FsBarProgress->setTextVisible(false);
  FsBarProgress->setFixedWidth(247);
  FsBarText = new QLabel(bar);
  FsBarText->setObjectName(QStringLiteral("sBarText"));
  FsBarText->setMinimumWidth(115);
  bar->addWidget(FsBarProgress);
  bar->addWidget(FsBarText, 1);
}

// ---------------------------------------------------------------------------
// Settings, activation, close

void TForm1::LoadAppSettings() {
  const TAppSettings s = LoadAppSettingsFile(FIniPath);
  QComboBox* ports = FConnection->cbSerialPort();
  const int port = s.Serialport - 1;
  ports->setCurrentIndex(port >= 0 && port < ports->count() ? port : -1);
  FConnection->edIP()->setText(s.IpAddress);
  FConnection->seIpPort()->setValue(s.IpPort);
  FConnection->SetInterfaceIndex(s.CommInterface);
  FBrillianceEnabled = s.BrillianceEnabled;
  if (s.PassCode) FConnection->edPassCode()->setText(*s.PassCode);
  FUsPty = s.UsPty;
  FAsciiSafe = s.AsciiSafe;
  FAllow875Af = s.Allow875Af;
  // The place and size are applied when the window is first shown (see
  // PlaceOnScreen); until then they are what is written back.
  if (s.WindowLeft && s.WindowTop) FSavedPos = QPoint(*s.WindowLeft, *s.WindowTop);
  move(s.WindowLeft.value_or(x()), s.WindowTop.value_or(y()));
  if (s.WindowWidth && s.WindowHeight)
    resize(std::max(*s.WindowWidth, kMinClientWidth), std::max(*s.WindowHeight, kMinClientHeight));
}

// A saved place whose title bar is on a screen is kept (moved in so that
// the whole window is on it); otherwise (the screen was unplugged or the
// resolution lowered) the window opens centred on the primary screen. A
// size larger than that screen shrinks to fit.
void TForm1::PlaceOnScreen() {
  const QPoint saved = FSavedPos.value_or(QPoint(x(), y()));
  const QRect titleBar(saved, QSize(std::max(width(), 1), 24));
  QScreen* target = nullptr;
  if (FSavedPos) {
    for (QScreen* scr : QGuiApplication::screens()) {
      const QRect seen = scr->availableGeometry().intersected(titleBar);
      if (seen.width() >= 100 && seen.height() >= 8) target = scr;
    }
  }
  const bool keep = target != nullptr;
  if (!target) target = QGuiApplication::primaryScreen();
  if (!target) return;
  const QRect avail = target->availableGeometry();
  const QSize room(avail.width() - kFrameAllowanceW, avail.height() - kFrameAllowanceH);
  resize(std::max(std::min(width(), room.width()), minimumWidth()),
         std::max(std::min(height(), room.height()), minimumHeight()));
  if (keep) {
    // Partly off its screen (a smaller resolution, a larger scale): moved in.
    const int maxX = std::max(avail.left(), avail.right() + 1 - width() - kFrameAllowanceW);
    const int maxY = std::max(avail.top(), avail.bottom() + 1 - height() - kFrameAllowanceH);
    MoveFrame(QPoint(std::clamp(saved.x(), avail.left(), maxX),
                     std::clamp(saved.y(), avail.top(), maxY)));
  } else {
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    MoveFrame(frame.topLeft());
  }
}

// The point is the frame's: the resize above may have left the platform
// window placing its client area there instead.
void TForm1::MoveFrame(const QPoint& p) {
  move(p);
  if (QWindow* h = windowHandle()) h->setFramePosition(p);
}

void TForm1::SaveAppSettings() {
  const TSessionConnection conn = FSession->ConnectionSettings();
  TSavedConnection c;
  c.IpAddress = conn.Host;
  c.IpPort = conn.Port;
  c.CommInterface = InterfaceIndex();
  c.Serialport = conn.SerialPortNum;
  c.WindowLeft = x();
  c.WindowTop = y();
  // A maximised window keeps the size it comes back to.
  const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  c.WindowWidth = normal.width() > 0 ? normal.width() : width();
  c.WindowHeight = normal.height() > 0 ? normal.height() : height();
  SaveAppSettingsFile(FIniPath, c);
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::Show && !FPlaced) {
    FPlaced = true;
    PlaceOnScreen();
  }
  // The first show counts as the first activation: without a window manager,
  // or with focus-stealing prevention, the window may never be activated.
  if ((e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) && !FActivated)
    FormActivate();
  return QMainWindow::event(e);
}

void TForm1::FormActivate() {
  // Only the first activation: coming back from a dialog or another program
  // must not forget the device that is connected.
  FActivated = true;
  setWindowTitle(MainCaption(GetExeVersion()));
  FRdsView->Pages().pcRdsPagesChange();
  FSession->ResetDeviceView();
}

void TForm1::closeEvent(QCloseEvent* e) {
  e->accept();
  if (FClosing) return;
  FClosing = true;
  FormCloseQuery();
}

void TForm1::FormCloseQuery() {
  FSession->StopPolling();
  PumpDelay(500);
  SaveAppSettings();
  FDeps.Halt(0);
}

// ---------------------------------------------------------------------------
// Window-wide state

// A drop-down button that opens nothing is no use: it shows only while its
// menu has entries (and the device has what the menu is for).
void TForm1::ShowMenuButton(QAction* button, bool wanted) {
  button->setProperty(kMenuWanted, wanted);
  auto* menu = qobject_cast<QMenu*>(button->parent());
  button->setVisible(wanted && menu && !menu->isEmpty());
}

// The window's own commands; each part switches its own.
void TForm1::ShowControlsEnabled(bool on) {
  // A disabled button loses the focus to the next field; the focus goes back
  // to where it was (e.g. the "Get Info" just clicked) when the work is done.
  if (!on && FControlsOn) FFocusBeforeBusy = QApplication::focusWidget();
  FControlsOn = on;
  FFile1->menuAction()->setEnabled(on);
  for (QWidget* w : {static_cast<QWidget*>(FConnection->btInfo()),
                     static_cast<QWidget*>(FConnection->cbSerialPort()),
                     static_cast<QWidget*>(FConnection->btUpdateSID())})
    w->setEnabled(on);
  if (on && FFocusBeforeBusy && FFocusBeforeBusy->isEnabled() && FFocusBeforeBusy->isVisible() &&
      isAncestorOf(FFocusBeforeBusy))
    FFocusBeforeBusy->setFocus();
  if (on) FFocusBeforeBusy = nullptr;
}

void TForm1::GotInfoChanged(bool on) {
  FbtPassCodeMnu->setEnabled(on);
  FpcRDS->setTabEnabled(FpcRDS->indexOf(FpgAudioProcessor), on);
  FbtProcessorMnu->setEnabled(on);
  FbtSystemMnu->setEnabled(on);
}

bool TForm1::ProcessorPageShown() const {
  return FpcRDS->currentWidget() == FpgAudioProcessor;
}

void TForm1::SetStatusText(const QString& s) {
  FSession->SetStatusText(s);
}
QString TForm1::StatusText() const {
  return FsBarText->text();
}
int TForm1::StatusProgress() const {
  return FsBarProgress->value();
}
void TForm1::SetStatusProgress(int p) {
  FsBarProgress->setValue(p);
}

// ---------------------------------------------------------------------------
// Connection and identity

int TForm1::InterfaceIndex() const {
  return FConnection->InterfaceIndex();
}

void TForm1::rbConnIntfaceClick() {
  FSession->ClosePort();
  FConnection->ShowInterfaceFields();
}

void TForm1::cbSerialPortChange(bool byUser) {
  TSessionConnection conn = FSession->ConnectionSettings();
  if (byUser) conn.Kind = TSessionConnection::Serial;
  conn.SerialPortNum = FConnection->cbSerialPort()->currentIndex() + 1;
  conn.SerialPath.clear();
  FSession->SetConnectionSettings(conn);
  if (byUser) SaveAppSettings();
}

void TForm1::btConnectClick(bool byUser) {
  if (FConnection->ConnectButtonConnected()) {
    FConnection->ForgetConnected();
    FSession->Disconnect();
    return;
  }
  const int index = InterfaceIndex();
  TSessionConnection c;
  c.Kind = index == 1   ? TSessionConnection::Tcp
           : index >= 2 ? TSessionConnection::Udp
                        : TSessionConnection::Serial;
  c.Host = FConnection->edIP()->text();
  c.Port = FConnection->seIpPort()->value();
  c.SerialPortNum = FConnection->cbSerialPort()->currentIndex() + 1;
  FSession->ClearPasscodeRefused();  // a new connection logs in anew
  if (!FSession->Connect(c)) return;
  if (byUser && !GotInfo()) btReadCoderClick(false);
  if (byUser) SaveAppSettings();
}

void TForm1::RdsRead(int item) {
  FSession->ReadRdsItem(item);
  FRdsView->Pages().Refresh();
}

void TForm1::btReadCoderClick(bool byUser) {
  const TReadCoderResult r = FSession->ReadCoder(byUser);
  FRdsView->Pages().Refresh();
  // Without a login the device answers nothing: an open port would only
  // look connected. The way out is the passcode field and "Connect".
  if (FSession->PasscodeRefused() && FSession->Connected()) {
    FSession->Disconnect();
    SetStatusText(PasscodeRefusedText());
    return;
  }
  // A device this program does not support: end here.
  if (r == TReadCoderResult::Refused) close();
}

void TForm1::ReadStarted(int itemType) {
  if (itemType == itInfo) FConnection->ClearIdentity();
}

// The window's part of a forgotten device; the parts reset their own views.
void TForm1::DeviceViewReset() {
  FConnection->ClearIdentity();
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageRDSGen), false);
  for (QAction* menu : {FbtRdsMnu, FbtSystemMnu, FbtProcessorMnu, FbtPassCodeMnu})
    ShowMenuButton(menu, false);
}

// An accepted device: the pages and menus its model gets (the processor
// view lays out its own pages).
void TForm1::DeviceIdentified() {
  const TDeviceSession& s = *FSession;
  const bool rds = s.HasRdsGenerator();
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageRDSGen), rds);
  ShowMenuButton(FbtRdsMnu, rds);
  const bool proc = s.HasProcessor();
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpgAudioProcessor), proc);
  ShowMenuButton(FbtProcessorMnu, proc);
  ShowMenuButton(FbtPassCodeMnu, proc);
  ShowMenuButton(FbtSystemMnu, true);
}

// ---------------------------------------------------------------------------
// Passcode

void TForm1::mnuChangePasscodeClick() {
  if (!FSession->Connected()) return;
  int oldCode = 0, newCode = 0;
  if (!ConfirmPasscodeChange(FConnection->edPassCode()->text(), FConnection->edNewCode()->text(),
                             FConnection->edConfirmNewCode()->text(), oldCode, newCode))
    return SetStatusText(QString());
  const TPasscodeChangeResult r = FSession->ChangePasscode(oldCode, newCode);
  if (r == TPasscodeChangeResult::LoginRefused) return;  // the answer handler has told the user
  if (r == TPasscodeChangeResult::Changed)
    FConnection->edPassCode()->setText(FConnection->edNewCode()->text());
  SetStatusText(QString());
}

void TForm1::mnuStorePasscodeClick() {
  if (TDialogs::Current().MessageDlg(
          QStringLiteral("Store current pass code to disk as your default?"),
          TDlgKind::Confirmation, mbYes | mbNo, mbNo, QString()) != mrYes)
    return;
  // The user asked for it: a code that did not reach the disk must be said.
  if (!StorePassCodeFile(FIniPath, FConnection->edPassCode()->text()))
    TDialogs::Current().MessageDlg(WriteFailedText(FIniPath), TDlgKind::Error, mbOK);
}

QString TForm1::PasscodeRefusedText() {
  // Short enough for the status bar of the smallest window.
  return QStringLiteral("Disconnected, passcode refused: type the right one, then Connect");
}

QString TForm1::NotLoggedInText() {
  return QStringLiteral("Not logged in (passcode refused): fix PassCode, then reconnect");
}
