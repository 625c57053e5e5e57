#include "Unit1.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "HexUtils.h"
#include "TAppSecrets.h"
#include "TDecoder.h"
#include "TDialogs.h"
#include "TMycomm.h"
#include "TPasscode.h"
#include "TProcPoller.h"
#include "TProcTransfer.h"
#include "TRdsPages.h"
#include "TRdsTransfer.h"
#include "TRuntime.h"
#include "TUpdatePage.h"
#include "TWindowHost.h"
#include "T_Utils.h"
#include "blk_comm.h"
#include "u_comm.h"
#include "u_serial_enum.h"
#include "uploader.h"

namespace {
constexpr int kClientWidth = 695;
constexpr int kClientHeight = 515;
constexpr int kSerialPortCount = 255;

template <class T>
T* Named(QObject* parent, const char* name, QObject* owner = nullptr) {
  auto* o = new T(owner ? static_cast<QWidget*>(owner) : static_cast<QWidget*>(parent));
  o->setObjectName(QLatin1String(name));
  return o;
}

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& r, const char* name = nullptr) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QLatin1String(name));
  l->setGeometry(r);
  return l;
}

QWidget* AddPage(QTabWidget* tabs, const char* name, const QString& caption, int tag = 0) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(name));
  SetTag(page, tag);
  tabs->addTab(page, caption);
  return page;
}

// Empties whatever kind of control carries the name (list, combo, edit).
void ClearNamed(QWidget* root, const char* name) {
  for (QWidget* w : root->findChildren<QWidget*>(QLatin1String(name))) {
    if (auto* le = qobject_cast<QLineEdit*>(w))
      le->clear();
    else if (auto* cb = qobject_cast<QComboBox*>(w))
      cb->clear();
    else if (auto* lw = qobject_cast<QListWidget*>(w))
      lw->clear();
    else
      QMetaObject::invokeMethod(w, "clear");
  }
}

void SetNamedVisible(QWidget* root, const char* name, bool on) {
  for (QWidget* w : root->findChildren<QWidget*>(QLatin1String(name))) w->setVisible(on);
}
}  // namespace

int Tag(const QObject* o) {
  return o ? o->property("tag").toInt() : 0;
}
void SetTag(QObject* o, int tag) {
  if (o) o->setProperty("tag", tag);
}

// ---------------------------------------------------------------------------
// Construction

TForm1::TForm1(TForm1Deps deps, QWidget* parent) : QMainWindow(parent), FDeps(std::move(deps)) {
  FIniPath = FDeps.IniPath.isEmpty() ? DefaultIniPath() : FDeps.IniPath;
  if (!FDeps.Halt)
    FDeps.Halt = [](int code) {
      // Closing ends the program at once: nothing else is waited for.
      std::fflush(nullptr);
      std::_Exit(code);
    };
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  BuildMenus();
  FpcRDS = new QTabWidget(this);
  FpcRDS->setObjectName(QStringLiteral("pcRDS"));
  setCentralWidget(FpcRDS);
  FpageGeneral = AddPage(FpcRDS, "pageGeneral", QStringLiteral("Connection"));
  FpgAudioProcessor = AddPage(FpcRDS, "pgAudioProcessor", QStringLiteral("Processor Params"));
  FpageRDSGen = AddPage(FpcRDS, "pageRDSGen", QStringLiteral("RDS Generator"));
  FpageUpdate = AddPage(FpcRDS, "pageUpdate", QStringLiteral("Firmware Update"));
  BuildConnectionPage(FpageGeneral);
  BuildProcessorPage(FpgAudioProcessor);
  BuildRdsPage(FpageRDSGen);
  BuildUpdatePage(FpageUpdate);
  BuildStatusBar();
  FormCreate();
  BuildTransfers();
}

// The RDS and processor transfers and the RDS pages: they work on the
// window's records and report through the window's status bar and flags.
void TForm1::BuildTransfers() {
  FHost = std::make_unique<TWindowHost>(*this);
  const TDeviceLink link{*FComm, *FCommunicator, *FGetter, *FDecoder};
  FProcTransfer = std::make_unique<TProcTransfer>(link, ProcData, *FHost);
  FRdsTransfer = std::make_unique<TRdsTransfer>(link, RdsModel, *FProcTransfer, *FHost);
  FRdsTransfer->RegisterHandlers();

  RdsModel.Allow875Af = Allow875Af;
  TRdsPagesSetup s;
  s.pcRdsPages = FpcRdsPages;
  s.gbRdsPageCmds = FgbRdsPageCmds;
  s.gbRdsGeneralCmds = findChild<QGroupBox*>(QStringLiteral("gbAllRds"));
  s.edStationID = FedStationID;
  s.Model = &RdsModel;
  s.UsPty = UsPty;
  s.AsciiSafe = AsciiSafe;
  s.SetupRecord = [this]() -> const TProcSetup& { return ProcData.SetupRecord; };
  s.ProcModel = [this] { return ProcModel(); };
  FRdsPages = new TRdsPages(s, this);
  FHost->SetPages(FRdsPages);
  FRdsPages->AttachMenus(FRdsMenu, FFile1);
  FRdsPages->Hooks.PageCommand = [this](int tag) { btReadClick(tag); };
  FRdsPages->Hooks.ProgramCoder = [this] {
    FRdsTransfer->ProgramCoder();
    FRdsPages->Refresh();
  };
  connect(FbtUpdateSID, &QPushButton::clicked, this,
          [this] { FRdsTransfer->UpdateStationId(FedStationID->text()); });

  Hooks.RdsPagesChange = [this] { FRdsPages->pcRdsPagesChange(); };
  Hooks.RdsCleanup = [this] { FRdsPages->Refresh(); };
  Hooks.ShowFirstAfList = [this] { FRdsPages->ShowAfList(0); };
  Hooks.PrepareRead = [this](int type) { FRdsTransfer->PrepareRead(type); };
  FRdsPages->Refresh();
}

TProcModel TForm1::ProcModel() const {
  TProcModel m;
  m.IsMpx = IsMpx;
  m.IsTV = IsTV;
  m.Conform32xx = FConform32xx;
  m.HasRds = FInfoRecord.HasRdsGenerator();
  return m;
}

TForm1::~TForm1() {
  // The port's handlers point into this window; silence them first.
  if (FComm) {
    FComm->OnChangeState = nullptr;
    FComm->OnRxFlag = nullptr;
  }
  if (FprocTimer) FprocTimer->Stop();
}

void TForm1::BuildMenus() {
  FFile1 = menuBar()->addMenu(QStringLiteral("File"));
  FFile1->setObjectName(QStringLiteral("File1"));
  FFile1->addAction(QStringLiteral("Load configuration"))
      ->setObjectName(QStringLiteral("LoadConfiguration1"));
  FFile1->addAction(QStringLiteral("Save configuration"))
      ->setObjectName(QStringLiteral("SaveConfiguration1"));

  FbarMenu = new QToolBar(QStringLiteral("barMenu"), this);
  FbarMenu->setObjectName(QStringLiteral("barMenu"));
  FbarMenu->setMovable(false);
  FbarMenu->setFloatable(false);
  FbarMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FbarMenu->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, FbarMenu);

  auto addDrop = [this](const char* name, const QString& caption, QMenu*& menu) {
    menu = new QMenu(caption, this);
    QAction* a = menu->menuAction();
    a->setObjectName(QLatin1String(name));
    FbarMenu->addAction(a);
    if (auto* b = qobject_cast<QToolButton*>(FbarMenu->widgetForAction(a)))
      b->setPopupMode(QToolButton::InstantPopup);
    return a;
  };
  FbtPassCodeMnu = addDrop("btPassCodeMnu", QStringLiteral("PassCode"), FPassCodeMenu);
  FbtProcessorMnu = addDrop("btProcessorMnu", QStringLiteral("Processor"), FProcessorMenu);
  FbtRdsMnu = addDrop("btRdsMnu", QStringLiteral("RDS"), FRdsMenu);
  FbtSystemMnu = addDrop("btSystemMnu", QStringLiteral("System"), FSystemMenu);
  FbtMnuAbort = FbarMenu->addAction(QStringLiteral("Abort"));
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

void TForm1::BuildConnectionPage(QWidget* page) {
  FrbConnIntface = Named<QGroupBox>(page, "rbConnIntface");
  FrbConnIntface->setTitle(QStringLiteral("Comm Interface"));
  FrbConnIntface->setGeometry(10, 8, 340, 56);
  auto* row = new QHBoxLayout(FrbConnIntface);
  FConnGroup = new QButtonGroup(this);
  const char* items[] = {"Serial", "TCP-IP", "UDP"};
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(QLatin1String(items[i]), FrbConnIntface);
    rb->setObjectName(QStringLiteral("rbConnIntface_%1").arg(i));
    row->addWidget(rb);
    FConnGroup->addButton(rb, i);
  }
  connect(FConnGroup, &QButtonGroup::idClicked, this, [this](int) { rbConnIntfaceClick(); });

  FlbComStatus = AddLabel(page, QStringLiteral("Serial port:"), {10, 76, 80, 24}, "lbComStatus");
  FcbSerialPort = Named<QComboBox>(page, "cbSerialPort");
  FcbSerialPort->setGeometry(92, 74, 258, 26);
  connect(FcbSerialPort, &QComboBox::activated, this, [this](int) { cbSerialPortChange(true); });
  FedIP = Named<QLineEdit>(page, "edIP");
  FedIP->setGeometry(92, 74, 140, 26);
  FedIP->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^(\\d{1,3}(\\.\\d{0,3}){0,3})?$")), FedIP));
  FlbPort = AddLabel(page, QStringLiteral("Port:"), {240, 76, 36, 24}, "lbPort");
  FseIpPort = Named<QSpinBox>(page, "seIpPort");
  FseIpPort->setRange(0, 65535);
  FseIpPort->setGeometry(276, 74, 74, 26);

  FbtConnect = Named<QPushButton>(page, "btConnect");
  FbtConnect->setGeometry(10, 110, 130, 30);
  SetConnectButton(false);
  connect(FbtConnect, &QPushButton::clicked, this, [this] { btConnectClick(true); });
  FbtInfo = Named<QPushButton>(page, "btInfo");
  FbtInfo->setText(QStringLiteral("Get Info"));
  SetTag(FbtInfo, 256);
  FbtInfo->setGeometry(270, 110, 100, 30);
  connect(FbtInfo, &QPushButton::clicked, this, [this] { btReadClick(Tag(FbtInfo)); });

  FlbProcInfo = Named<QListWidget>(page, "lbProcInfo");
  FlbProcInfo->setGeometry(10, 150, 250, 150);
  FlbProcInfo->setSelectionMode(QAbstractItemView::NoSelection);
  FlbProcInfo->setFocusPolicy(Qt::NoFocus);
  QFont mono = FlbProcInfo->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  FlbProcInfo->setFont(mono);

  FbtUpdateSID = Named<QPushButton>(page, "btUpdateSID");
  FbtUpdateSID->setText(QStringLiteral("Update"));
  FbtUpdateSID->setGeometry(270, 316, 100, 28);
  FbtUpdateSID->hide();

  // Passcode fields: four digits, never shown in clear.
  const QString hint = QStringLiteral("Password is a 4 digits number");
  auto addCode = [&](const char* name, const QString& caption, int top) {
    AddLabel(page, caption, {400, top + 2, 120, 24});
    auto* e = Named<QLineEdit>(page, name);
    e->setGeometry(525, top, 80, 26);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(4);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,4}$")), e));
    e->setToolTip(hint);
    e->setText(TAppSecrets::Current().DefaultPassCode);
    return e;
  };
  FedPassCode = addCode("edPassCode", QStringLiteral("PassCode"), 16);
  FedNewCode = addCode("edNewCode", QStringLiteral("NewCode"), 50);
  FedConfirmNewCode = addCode("edConfirmNewCode", QStringLiteral("NewCodeConfirm"), 84);
}

void TForm1::BuildProcessorPage(QWidget* page) {
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 4, 4, 4);
  FMeterPanel = new QWidget(page);
  FMeterPanel->setObjectName(QStringLiteral("pnMeters"));
  FMeterPanel->setFixedWidth(190);
  row->addWidget(FMeterPanel);
  FpcProcessor = Named<QTabWidget>(page, "pcProcessor");
  row->addWidget(FpcProcessor, 1);
  QWidget* presets = AddPage(FpcProcessor, "pgProcPresets", QStringLiteral("Processor Presets"));
  AddPage(FpcProcessor, "pgProgAudioIO", QStringLiteral("AUDIO Input-Output"));
  AddPage(FpcProcessor, "pgProcSys", QStringLiteral("System"));
  AddPage(FpcProcessor, "tsLoudnessLimiter", QStringLiteral("ITU1770 Limiter"));

  auto* col = new QVBoxLayout(presets);
  FpcProcSubMenu = Named<QTabWidget>(presets, "pcProcSubMenu");
  AddPage(FpcProcSubMenu, "pgAGC", QStringLiteral("AGC"));
  AddPage(FpcProcSubMenu, "pgMultiband", QStringLiteral("Multiband"));
  AddPage(FpcProcSubMenu, "pgBassEq", QStringLiteral("Bass EQ"));
  col->addWidget(FpcProcSubMenu, 1);
  FgbProcCmds = Named<QGroupBox>(presets, "gbProcCmds");
  FgbProcCmds->setMinimumHeight(40);
  col->addWidget(FgbProcCmds);
}

void TForm1::BuildRdsPage(QWidget* page) {
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 4, 4, 4);
  FpcRdsPages = Named<QTabWidget>(page, "pcRdsPages");
  row->addWidget(FpcRdsPages, 1);
  QWidget* flags = AddPage(FpcRdsPages, "pageFlags", QStringLiteral("Flags"), 4);
  AddPage(FpcRdsPages, "pagePS", QStringLiteral("PS"), 2);
  AddPage(FpcRdsPages, "pageRadioText", QStringLiteral("RadioText"), 3);
  AddPage(FpcRdsPages, "pageAF", QStringLiteral("AFList"), 1);

  FgbFlags = Named<QGroupBox>(flags, "gbFlags");
  auto* flagsLayout = new QVBoxLayout(flags);
  flagsLayout->setContentsMargins(0, 0, 0, 0);
  flagsLayout->addWidget(FgbFlags);
  FlbStationID =
      AddLabel(FgbFlags, QStringLiteral("Station ID"), {10, 300, 100, 24}, "lbStationID");
  FedStationID = Named<QLineEdit>(FgbFlags, "edStationID");
  FedStationID->setGeometry(110, 298, 150, 26);

  auto* cmds = new QVBoxLayout;
  row->addLayout(cmds);
  auto* all = new QGroupBox(QStringLiteral("All RDS parameters"), page);
  all->setObjectName(QStringLiteral("gbAllRds"));
  auto* allCol = new QVBoxLayout(all);
  auto addButton = [&](QWidget* parent, QVBoxLayout* lay, const char* name, const QString& caption,
                       int tag) {
    auto* b = Named<QPushButton>(parent, name);
    b->setText(caption);
    SetTag(b, tag);
    lay->addWidget(b);
    return b;
  };
  auto* readCoder = addButton(all, allCol, "btReadCoder", QStringLiteral("Read Coder"), 0);
  connect(readCoder, &QPushButton::clicked, this, [this] { btReadCoderClick(true); });
  addButton(all, allCol, "btProgramCoder", QStringLiteral("Program Coder"), 0);
  auto* abort = addButton(all, allCol, "btAbort", QStringLiteral("Abort"), 0);
  connect(abort, &QPushButton::clicked, this, [this] { btAbortClick(); });
  cmds->addWidget(all);

  FgbRdsPageCmds = Named<QGroupBox>(page, "gbRdsPageCmds");
  FgbRdsPageCmds->setTitle(QStringLiteral("Current Page "));
  auto* pageCol = new QVBoxLayout(FgbRdsPageCmds);
  addButton(FgbRdsPageCmds, pageCol, "btRead", QStringLiteral("Read"), 0);
  addButton(FgbRdsPageCmds, pageCol, "btWrite", QStringLiteral("Write"), 1);
  addButton(FgbRdsPageCmds, pageCol, "btWriteModified", QStringLiteral("Write Modified"), 128);
  cmds->addWidget(FgbRdsPageCmds);
  cmds->addStretch(1);
}

void TForm1::BuildUpdatePage(QWidget* page) {
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
}

void TForm1::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("sBar"));
  bar->setSizeGripEnabled(false);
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
// Start-up

void TForm1::FormCreate() {
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageUpdate), false);
  SetConform32xx(false);
  FStationIdPrevTop = FedStationID->y();
  FStationIdPrevLeft = FedStationID->x();
  FlbStationIdPrevTop = FlbStationID->y();
  FlbStationIdPrevLeft = FlbStationID->x();
  InfoAction = 0;
  if (Hooks.ApplyMpxLayout) Hooks.ApplyMpxLayout(false);
  if (Hooks.ApplyTvLayout) Hooks.ApplyTvLayout(false);
  IsTV = IsMpx = false;
  AbortSilently = false;
  FcurrInput = 0xFFFF;

  FComm = std::make_unique<TMycomm>();
  if (FDeps.Serial) FComm->SetSerialTransport(std::move(FDeps.Serial));
  if (FDeps.Net) FComm->SetNetTransport(std::move(FDeps.Net));
  FGetter = std::make_unique<TGetter>();
  FGetter->OnGetStart = [this](int t, int n) { GetStarted(t, n); };
  FGetter->OnGetEnd = [this](int t, bool r) { GetEnded(t, r); };
  FGetter->Onabort = [this](bool& can) { ConfirmAbort(can); };

  FDecoder = std::make_unique<TDecoder>(*FComm, *FGetter);
  FDecoder->PortStateChanged = [this](int o, int n) { PortStateChanged(o, n); };
  FComm->OnChangeState = FDecoder->PortStateChanged;
  FDecoder->InstallRxFlagHandler();
  FComm->SetMonitorEvents(ceRxFlag);
  FDecoder->RegisterHandler(rcRead, itInfo, [this](const TReplyLine& l) { InfoReceived(l.line); });
  FDecoder->RegisterHandler(rcCommand, itPasscode,
                            [this](const TReplyLine& l) { PasscodeAnswer(l.line); });

  FpcProcSubMenu->setCurrentIndex(0);
  FJustSelected = false;
  SetGotInfo(false);
  FedStationID->setMaxLength(16);

  FUploader = std::make_unique<ClUploader>();
  FUploader->MyComm = FComm.get();
  FUploader->OnProgress = [this](void*, int p) { OnProgress(p); };
  FUpdatePage = new TUpdatePage(*FUploader, FComm.get(), FpageUpdate);
  FpageUpdate->layout()->addWidget(FUpdatePage);
  FUpdatePage->Workflow().OnConnect = [this] { btConnectClick(false); };
  FUpdatePage->Workflow().SetLineEventMode = [this](bool on) { FDecoder->SetLineEventMode(on); };
  FUpdatePage->Workflow().SetControlsEnabled = [this](bool on) { SetControlsEnabled(on); };

  FillSerialPorts();
  LoadAppSettings();
  FComm->SetSocketAddress(FedIP->text());
  FComm->SetSocketPort(FseIpPort->value());
  FComm->SetCommOnIp(InterfaceIndex() > 0);
  rbConnIntfaceClick();
  if (!FComm->CommOnIp()) cbSerialPortChange(false);

  RdsModel.Allow875Af = Allow875Af;
  LastGetFailed = false;
  FCommunicator = std::make_unique<TCommunicator>();
  FCommunicator->OnError = [this] { CommError(); };
  FCommunicator->OnRetry = [this] { CommRetry(); };
  FCommunicator->OnAbort = [this](bool& can) { ConfirmAbort(can); };
  SetStatusProgress(0);
  FpcRDS->setCurrentIndex(0);
  FpcProcessor->setCurrentIndex(0);

  FprocTimer = std::make_unique<TProcPoller>(*FComm);
  FprocTimer->PortActive = [this] { return FComm->Active(); };
  FprocTimer->ProcessorPageShown = [this] { return ProcessorPageShown(); };
  FprocTimer->GotInfo = [this] { return FGotInfo; };
  FprocTimer->LoggedInCode = [this] { return LoggedInCode; };
  FprocTimer->PollPasscode = [this] { PollPasscode(); };
}

void TForm1::FillSerialPorts() {
  FcbSerialPort->clear();
  for (int i = 1; i <= kSerialPortCount; ++i)
    FcbSerialPort->addItem(QStringLiteral("COM%1").arg(i));
  const QStringList present =
      FDeps.EnumPorts ? FDeps.EnumPorts() : EnumSerialPorts(QStringLiteral(":"));
  for (const QString& entry : present) {
    const int at = FcbSerialPort->findText(entry.section(QLatin1Char(':'), 0, 0));
    if (at >= 0) FcbSerialPort->setItemText(at, entry);
  }
}

void TForm1::LoadAppSettings() {
  const TAppSettings s = LoadAppSettingsFile(FIniPath);
  const int port = s.Serialport - 1;
  FcbSerialPort->setCurrentIndex(port >= 0 && port < FcbSerialPort->count() ? port : -1);
  FedIP->setText(s.IpAddress);
  FseIpPort->setValue(s.IpPort);
  SetInterfaceIndex(s.CommInterface);
  FBrillianceEnabled = s.BrillianceEnabled;
  if (s.PassCode) FedPassCode->setText(*s.PassCode);
  UsPty = s.UsPty;
  AsciiSafe = s.AsciiSafe;
  Allow875Af = s.Allow875Af;
  // The window is centred when first shown; the stored place only counts
  // for what is written back when it was never shown.
  move(s.WindowLeft.value_or(x()), s.WindowTop.value_or(y()));
}

void TForm1::SaveAppSettings() {
  TSavedConnection c;
  c.IpAddress = FComm->SocketAddress();
  c.IpPort = FComm->SocketPort();
  c.CommInterface = InterfaceIndex();
  c.Serialport = FComm->PortNum();
  c.WindowLeft = x();
  c.WindowTop = y();
  SaveAppSettingsFile(FIniPath, c);
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::Show && !FActivated) {
    if (const QScreen* scr = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(scr->availableGeometry().center());
      move(frame.topLeft());
    }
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
  if (Hooks.RdsPagesChange) Hooks.RdsPagesChange();
  ResetDeviceView();
}

void TForm1::closeEvent(QCloseEvent* e) {
  e->accept();
  if (FClosing) return;
  FClosing = true;
  FormCloseQuery();
}

void TForm1::FormCloseQuery() {
  FprocTimer->Stop();
  PumpDelay(500);
  SaveAppSettings();
  FDeps.Halt(0);
}

// ---------------------------------------------------------------------------
// Window-wide state

void TForm1::SetControlsEnabled(bool on) {
  static const char* const kControls[] = {
      "gbRdsPageCmds",  "btReadCoder",    "btProgramCoder", "btInfo",     "File1",
      "AdvGlowButton3", "AdvGlowButton4", "cbSerialPort",   "gbProcCmds", "btUpdateSID"};
  for (const char* name : kControls) {
    if (qstrcmp(name, "File1") == 0) {
      FFile1->menuAction()->setEnabled(on);
      continue;
    }
    for (QWidget* w : findChildren<QWidget*>(QLatin1String(name))) w->setEnabled(on);
  }
}

void TForm1::SetGotInfo(bool on) {
  FGotInfo = on;
  FbtPassCodeMnu->setEnabled(on);
  FpcRDS->setTabEnabled(FpcRDS->indexOf(FpgAudioProcessor), on);
  FbtProcessorMnu->setEnabled(on);
  FbtSystemMnu->setEnabled(on);
}

void TForm1::SetConform32xx(bool on) {
  FConform32xx = on;
  const int limiter = FpcProcessor->indexOf(FpcProcessor->findChild<QWidget*>("tsLoudnessLimiter"));
  if (limiter >= 0) FpcProcessor->setTabVisible(limiter, on && !IsMpx);
  if (Hooks.ApplyConform32xx) Hooks.ApplyConform32xx(on);
}

bool TForm1::ProcessorPageShown() const {
  return FpcRDS->currentWidget() == FpgAudioProcessor;
}

// ---------------------------------------------------------------------------
// Status, abort and errors

void TForm1::SetStatusText(const QString& s) {
  FsBarText->setText(s);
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
void TForm1::OnProgress(int progress) {
  SetStatusProgress(progress);
}
int TForm1::PendingItems() const {
  return FDecoder->PendingItems();
}
void TForm1::SetPendingItems(int n) {
  FDecoder->SetPendingItems(n);
}

void TForm1::GetStarted(int ItemType, int /*ItemNumber*/) {
  FprocTimer->Stop();
  LastGetFailed = false;
  FDecoder->SetLineEventMode(true);
  SetControlsEnabled(false);
  FComm->ReadText();
  FComm->SetEventChar('>');
  static const struct {
    int type;
    const char* text;
    int pending;
  } kReads[] = {{0, "Reading Infos", 1},           {1, "Reading AF Lists", 24},
                {2, "Reading PS names", 24},       {3, "Reading Radiotext", 24},
                {4, "Reading Flags", 1},           {9, "Reading presets", 20},
                {10, "Reading Processor Setup", 1}};
  for (const auto& r : kReads) {
    if (r.type != ItemType) continue;
    if (ItemType == 0) FlbProcInfo->clear();
    if (Hooks.PrepareRead) Hooks.PrepareRead(ItemType);
    SetStatusText(QLatin1String(r.text));
    SetPendingItems(r.pending);
  }
  FGetter->SetCanBeAborted(true);
}

void TForm1::GetEnded(int ItemType, bool GetResult) {
  FGetter->SetCanBeAborted(false);
  SetStatusText(QString());
  SetStatusProgress(0);
  FprocTimer->Start();
  LastGetFailed = !GetResult;
  SetControlsEnabled(true);
  if (GetResult && ItemType == 0) SetGotInfo(true);
}

void TForm1::btAbortClick() {
  Fcanabort = false;
  FGetter->DoAbort();
  FCommunicator->SetAbortRq(true);
}

void TForm1::ConfirmAbort(bool& CanAbort) {
  if (AbortSilently)
    CanAbort = true;
  else
    CanAbort = TDialogs::Current().MessageDlg(QStringLiteral("Abort operation ?"),
                                              TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
  Fcanabort = CanAbort;
  AbortSilently = false;
}

void TForm1::CommError() {
  QString text;
  switch (FCommunicator->LastError()) {
    case 1:
      text = QStringLiteral("Error NoAnswer");
      break;
    case 2:
      text = QStringLiteral("Error NAK");
      break;
    default:
      text = QStringLiteral("Error unknown");
      break;
  }
  statusBar()->setUpdatesEnabled(false);
  SetStatusText(text);
  statusBar()->setUpdatesEnabled(true);
}

void TForm1::CommRetry() {
  SetStatusText(QStringLiteral("Retry"));
}

// ---------------------------------------------------------------------------
// Connection and identity

bool TForm1::CheckPortOpen() {
  if (FComm->Active()) return true;
  TDialogs::Current().MessageDlg(QStringLiteral("Communication port is closed"), TDlgKind::Error,
                                 mbOK);
  return false;
}

int TForm1::InterfaceIndex() const {
  return FConnGroup->checkedId();
}

void TForm1::SetInterfaceIndex(int i) {
  if (i < 0) {
    // No interface selected (behaves as serial).
    FConnGroup->setExclusive(false);
    for (QAbstractButton* b : FConnGroup->buttons()) b->setChecked(false);
    FConnGroup->setExclusive(true);
    return;
  }
  if (QAbstractButton* b = FConnGroup->button(i)) b->setChecked(true);
}

void TForm1::rbConnIntfaceClick() {
  FComm->Close();
  const bool serial = InterfaceIndex() <= 0;
  FcbSerialPort->setVisible(serial);
  FlbPort->setVisible(!serial);
  FedIP->setVisible(!serial);
  FseIpPort->setVisible(!serial);
  FlbComStatus->setText(serial ? QStringLiteral("Serial port:") : QStringLiteral("Ip:"));
}

void TForm1::cbSerialPortChange(bool byUser) {
  FComm->Close();
  if (byUser) FComm->SetCommOnIp(false);
  FComm->SetPortNum(FcbSerialPort->currentIndex() + 1);
  if (byUser) SaveAppSettings();
}

void TForm1::SetConnectButton(bool connected) {
  SetTag(FbtConnect, connected ? 1 : 0);
  FbtConnect->setProperty("imageIndex", connected ? 1 : 0);
  FbtConnect->setIcon(style()->standardIcon(connected ? QStyle::SP_DialogCancelButton
                                                      : QStyle::SP_DialogApplyButton));
  FbtConnect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void TForm1::PortStateChanged(int /*oldState*/, int newState) {
  if (newState == psConnected) {
    SetConnectButton(true);
  } else {
    ResetDeviceView();
    SetConnectButton(false);
  }
}

void TForm1::btConnectClick(bool byUser) {
  if (Tag(FbtConnect) == 1) {
    SetGotInfo(false);
    SetTag(FbtConnect, 0);
    FComm->Close();
    return;
  }
  FComm->Close();
  const int index = InterfaceIndex();
  FComm->SetSocketAddress(FedIP->text());
  FComm->SetSocketPort(FseIpPort->value());
  FComm->SetCommOnIp(index >= 1);
  FComm->SetSocketProto(index == 1 ? protoTCP : protoUDP);
  FComm->SetPortNum(FcbSerialPort->currentIndex() + 1);
  FComm->Open();
  bool active = FComm->Active();
  WaitForFlagPolling(TRuntime::Current(), 5000, active, [&] { active = FComm->Active(); });
  if (!active) return;
  PumpDelay(500);
  if (byUser && !FGotInfo) btReadCoderClick(false);
  if (byUser) SaveAppSettings();
}

void TForm1::ReadInfo() {
  SendLogin(-1);
  FGetter->GetItem(*FComm, QByteArray(), itInfo, 1);
}

void TForm1::btReadClick(int tag) {
  if (!FComm->Active()) return;
  FRdsTransfer->PageButtonClick(tag, FRdsPages->ActivePageTag());
  FRdsPages->Refresh();
}

void TForm1::RdsRead(int item) {
  FRdsTransfer->RdsRead(item);
  FRdsPages->Refresh();
}

void TForm1::btReadCoderClick(bool byUser) {
  const TReadCoderResult r = FRdsTransfer->ReadCoder(byUser);
  FRdsPages->Refresh();
  // A device this program does not support: end here.
  if (r == TReadCoderResult::Refused) close();
}

void TForm1::ClearProcessorEditors(QWidget* w) {
  for (QObject* child : w->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    if (!cw) continue;
    if (auto* sb = qobject_cast<QSpinBox*>(cw))
      sb->setValue(0);
    else if (auto* db = qobject_cast<QDoubleSpinBox*>(cw))
      db->setValue(0);
    else if (auto* cb = qobject_cast<QCheckBox*>(cw))
      cb->setChecked(false);
    else if (!qobject_cast<QAbstractSpinBox*>(cw))
      ClearProcessorEditors(cw);
  }
}

void TForm1::ResetDeviceView() {
  FbtUpdateSID->hide();
  FedStationID->hide();
  FlbStationID->hide();
  RdsModel.RdsCleanup();
  if (Hooks.RdsCleanup) Hooks.RdsCleanup();
  FcurrInput = 0xFFFF;
  SetGotInfo(false);
  FlbProcInfo->clear();
  for (QWidget* list : findChildren<QWidget*>(QStringLiteral("lvPresetName"))) SetTag(list, -1);
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageRDSGen), false);
  FbtRdsMnu->setVisible(false);
  FbtSystemMnu->setVisible(false);
  FbtProcessorMnu->setVisible(false);
  FbtPassCodeMnu->setVisible(false);
  for (const char* name : {"lvPresetName", "edProcName", "cbAnalogProc", "cbDigitalProc",
                           "cbNetworkProc", "edProcessorIp", "edProcessorGateway", "edNetMask"})
    ClearNamed(this, name);
  FInfoRecord.Clear();
  ProcData.Clear();
  if (Hooks.ResetRecords) Hooks.ResetRecords();
  ClearProcessorEditors(FpcProcessor);
}

void TForm1::PlaceStationId(bool onRdsPage) {
  if (onRdsPage) {
    FbtUpdateSID->hide();
    if (FlbStationID->parentWidget() != FgbFlags) {
      FlbStationID->setParent(FgbFlags);
      FlbStationID->move(FlbStationIdPrevLeft, FlbStationIdPrevTop);
      FedStationID->setParent(FgbFlags);
      FedStationID->move(FStationIdPrevLeft, FStationIdPrevTop);
    }
  } else {
    FlbStationID->setParent(FpageGeneral);
    FedStationID->setParent(FpageGeneral);
    const QRect info = FlbProcInfo->geometry();
    FlbStationID->move(info.left(), info.top() + info.height() + 16);
    FedStationID->move(info.left() + info.width() - FedStationID->width(), FlbStationID->y());
    FbtUpdateSID->move(FbtInfo->x(), FedStationID->y());
    FbtUpdateSID->show();
  }
  FlbStationID->show();
  FedStationID->show();
}

void TForm1::InfoReceived(const QByteArray& line) {
  InfoAction = 0;
  const TIdentityReply r = DecodeIdentityReply(line);
  std::copy_n(r.Record.Bytes.begin(), 4, FInfoRecord.Bytes.begin());
  if (r.Kind == TIdentityReply::OldLayout) {
    FlbProcInfo->hide();
    FlbProcInfo->addItems(r.Lines);
    return;
  }
  FlbProcInfo->show();
  if (r.Kind == TIdentityReply::Incompatible) {
    TDialogs::Current().MessageDlg(QStringLiteral("Not Compatible with this device"),
                                   TDlgKind::Warning, mbOK);
    ResetDeviceView();
    InfoAction = 1;
    return;
  }
  FInfoRecord = r.Record;
  FlbProcInfo->clear();
  FlbProcInfo->addItems(r.Lines);
  if (r.Kind == TIdentityReply::BadFirmware) {
    TDialogs::Current().MessageDlg(QStringLiteral("Firmware version not compatible."),
                                   TDlgKind::Warning, mbOK);
    ResetDeviceView();
    InfoAction = 1;
    return;
  }
  const bool rds = FInfoRecord.HasRdsGenerator();
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpageRDSGen), rds);
  IsTV = FInfoRecord.IsTV();
  IsMpx = FInfoRecord.IsMpx();
  if (Hooks.ApplyMpxLayout) Hooks.ApplyMpxLayout(IsMpx);
  if (Hooks.ApplyTvLayout) Hooks.ApplyTvLayout(IsTV);
  SetConform32xx(FInfoRecord.FirmwareRelease() >= 32);
  FBrillianceVisible = !IsMpx && (FInfoRecord.FirmwareNumber() >= 3107 || FBrillianceEnabled);
  SetNamedVisible(this, "lbBrilliance", FBrillianceVisible);
  SetNamedVisible(this, "seBrilliance", FBrillianceVisible);
  FbtRdsMnu->setVisible(rds);
  PlaceStationId(rds);
  const bool proc = FInfoRecord.HasProcessor();
  FpcRDS->setTabVisible(FpcRDS->indexOf(FpgAudioProcessor), proc);
  FbtProcessorMnu->setVisible(proc);
  FbtPassCodeMnu->setVisible(proc);
  FbtSystemMnu->setVisible(true);
}

// ---------------------------------------------------------------------------
// Passcode

int TForm1::PassCodeNumber(bool* ok) const {
  return FedPassCode->text().toInt(ok);
}

void TForm1::SendPasscodeRequest(const QByteArray& payloadHead, int code) {
  FComm->WriteText(FrameCommand(payloadHead + PasscodeHex(code)));
}

void TForm1::SendLogin(int code) {
  if (FedPassCode->text().isEmpty() || !FComm->Active()) return;
  if (code == -1) {
    bool ok = false;
    code = PassCodeNumber(&ok);
    if (!ok) return;
  }
  SendPasscodeRequest("02F000", code);
}

void TForm1::PollPasscode() {
  if (FComm->Active()) FComm->WriteText(PasscodePollFrame());
}

void TForm1::PasscodeAnswer(const QByteArray& line) {
  FPasscodeAnswer = PasscodeAnswerData(line);
  PasscodeAnswered = true;
  if (FPasscodeAnswer[0] != 0) {
    FComm->PurgeReadWrite();
    AbortSilently = true;
    LoggedInCode = -1;
    ResetDeviceView();
    TDialogs::Current().MessageDlg(QStringLiteral("Invalid PassCode!\r\n"), TDlgKind::Error, mbOK);
    const bool busy = FGetter->CanBeAborted() || FCommunicator->IsSending();
    btAbortClick();
    // Nothing was running to take the abort: a left-over silent abort would
    // cancel the user's next write without a word.
    if (!busy) AbortSilently = false;
    // Only a running write takes the block writer's request; otherwise it
    // would ask "Abort operation ?" before the next write, long after the
    // refusal that caused it.
    if (!FCommunicator->IsSending()) FCommunicator->SetAbortRq(false);
    return;
  }
  bool ok = false;
  const int n = PassCodeNumber(&ok);
  LoggedInCode = ok ? n : -1;
}

void TForm1::mnuChangePasscodeClick() {
  if (!FComm->Active()) return;
  int oldCode = 0, newCode = 0;
  if (!ConfirmPasscodeChange(FedPassCode->text(), FedNewCode->text(), FedConfirmNewCode->text(),
                             oldCode, newCode))
    return SetStatusText(QString());

  FDecoder->SetLineEventMode(true);
  FComm->ReadText();
  FComm->SetEventChar('>');
  FComm->PurgeReadWrite();

  const TPasscodeChangeResult r =
      RunPasscodeChange(oldCode, newCode, [this](const QString& status, const QByteArray& frame) {
        SetStatusText(status);
        PasscodeAnswered = false;
        FComm->WriteText(frame);
        WaitForFlag(TRuntime::Current(), kPasscodeAnswerWaitMs, PasscodeAnswered);
        return PasscodeAnswered ? (FPasscodeAnswer[0] == 0 ? 0 : 1) : -1;
      });
  if (r == TPasscodeChangeResult::LoginRefused) return;  // the answer handler has told the user
  if (r == TPasscodeChangeResult::Changed) FedPassCode->setText(FedNewCode->text());
  SetStatusText(QString());
}

void TForm1::mnuStorePasscodeClick() {
  if (TDialogs::Current().MessageDlg(
          QStringLiteral("Store current pass code to disk as your default?"),
          TDlgKind::Confirmation, mbYes | mbNo, mbNo, QString()) != mrYes)
    return;
  // The user asked for it: a code that did not reach the disk must be said.
  if (!StorePassCodeFile(FIniPath, FedPassCode->text()))
    TDialogs::Current().MessageDlg(QStringLiteral("Could not write the file %1").arg(FIniPath),
                                   TDlgKind::Error, mbOK);
}
