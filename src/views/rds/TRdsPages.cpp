/*
 * Builds the RDS generator's tabs into a container and keeps their controls in step with the RDS
 * model. The constructor runs the builders in a fixed order, because each one reuses widgets an
 * earlier one made: BuildFrame makes the tabs and the groups, BuildFlags fills FgbFlags, and
 * BuildCommands moves FgbRdsPageCmds and FgbAllRds into a panel. Control edits write straight into
 * FModel through lambdas. Refresh and RefreshFlags push the model back into the controls, and
 * FUpdating stops the country and coverage handlers from rewriting the PI meanwhile. Device work
 * leaves through Hooks, which the owner fills; the file commands load or save the model and then
 * refresh.
 */
#include "TRdsPages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "AfGrid.h"
#include "FileTexts.h"
#include "ListNoteDelegate.h"
#include "RdsBlocks.h"
#include "RdsFile.h"
#include "RdsTextGrid.h"
#include "TDialogs.h"
#include "TRbdsCallField.h"
#include "TRdsModel.h"
#include "uCountryCodes.h"

namespace {
// Key presses handed to a function; true eats the key.
class TKeyHook : public QObject {
 public:
  TKeyHook(std::function<bool(QKeyEvent*)> fn, QObject* parent)
      : QObject(parent), FFn(std::move(fn)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Only KeyPress events reach the function, and its result decides whether the key is eaten;
    // every other event passes through.
    return e->type() == QEvent::KeyPress && FFn(static_cast<QKeyEvent*>(e));
  }

 private:
  std::function<bool(QKeyEvent*)> FFn;
};

// The page's row layout, replacing whatever layout the page came with.
QHBoxLayout* RowLayout(QWidget* page) {
  // An existing horizontal layout is reused, so repeated calls add to one row; pcRdsPagesChange
  // calls this on every tab switch.
  if (auto* row = qobject_cast<QHBoxLayout*>(page->layout())) return row;
  // Any other layout goes first, since a widget holds only one layout and the new
  // QHBoxLayout(page) would otherwise not be installed.
  delete page->layout();
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 2, 2, 2);
  return row;
}

// A long list pops up as a list of the combo's visible items with a scroll
// bar: some styles otherwise open it over the whole height of the screen.
void ScrollingPopup(QComboBox* combo) {
  combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

// Creates a T owned by parent and gives it an object name, so findChild can look the part up by
// that name.
template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

// Sixteen entries, each index equal to the number before its colon; cbCoverageChange passes the
// combo index to PiWithCoverage, so the order must stay.
const char* const kCoverage[] = {
    "0:Local (NO AFs)", "1:Worldwide", "2:National",   "3:Supra-Regional",
    "4:Region 0",       "5:Region 1",  "6:Region 2",   "7:Region 3",
    "8:Region 4",       "9:Region 5",  "10:Region 6",  "11:Region 7",
    "12:Region 8",      "13:Region 9", "14:Region 10", "15:Region 11"};
}  // namespace

TRdsPages::TRdsPages(QWidget* container, const TRdsPagesSetup& setup, QObject* parent)
    : QObject(parent), FSetup(setup), FModel(*setup.Model), FAsciiSafe(setup.AsciiSafe) {
  // The filter gets a function, not a value, so a later SetAsciiSafe is seen each time the filter
  // calls back.
  FKeyFilter = new TAsciiKeyFilter([this] { return FAsciiSafe; }, this);

  // Must run first: it creates FpcRdsPages, the four pages and the groups the other builders fill.
  BuildFrame(container);
  QTabWidget* tabs = FpcRdsPages;
  BuildFlags();
  BuildTextPage(FpagePS, FgrPS, FPsModel, kRdsPs, "grPS");
  BuildTextPage(FpageRadioText, FgrRT, FRtModel, kRdsRadioText, "grRT");
  BuildAfPage();
  BuildCommands();

  tabs->setCurrentWidget(FpageFlags);
  connect(tabs, &QTabWidget::currentChanged, this, [this](int) { pcRdsPagesChange(); });
  Refresh();
  // Selects list 1 with the selector's signals blocked and shows it in the AF grid.
  ShowAfList(0);
  pcRdsPagesChange();
}

TRdsPages::~TRdsPages() = default;

// ---------------------------------------------------------------------------
// Building

// The tabs, each knowing its item type, the Flags page's group with the
// station ID, and the two command groups (which then move with the page
// shown, see BuildCommands).
void TRdsPages::BuildFrame(QWidget* container) {
  // The container gets its own row layout, in which the tab widget takes all spare width.
  auto* row = new QHBoxLayout(container);
  row->setContentsMargins(4, 4, 4, 4);
  FpcRdsPages = Named<QTabWidget>(container, "pcRdsPages");
  row->addWidget(FpcRdsPages, 1);
  // Each tab is a TRdsTabPage carrying its item type, which ActiveItemType reads back from the
  // current tab.
  auto page = [this](const char* name, const QString& caption, int itemType) {
    auto* p = new TRdsTabPage(itemType);
    p->setObjectName(QLatin1String(name));
    FpcRdsPages->addTab(p, caption);
    return p;
  };
  FpageFlags = page("pageFlags", QStringLiteral("Flags"), kRdsFlags);
  FpagePS = page("pagePS", QStringLiteral("PS"), kRdsPs);
  FpageRadioText = page("pageRadioText", QStringLiteral("RadioText"), kRdsRadioText);
  FpageAF = page("pageAF", QStringLiteral("AFList"), kRdsAfList);

  // The station ID sits with fixed geometry in the Flags group; TRdsView::PlaceStationId moves it
  // back to (10,300) and (110,298), so both places must agree.
  FgbFlags = Named<QGroupBox>(FpageFlags, "gbFlags");
  FlbStationID = Named<QLabel>(FgbFlags, "lbStationID");
  FlbStationID->setText(QStringLiteral("Station ID"));
  FlbStationID->setGeometry(10, 300, 100, 24);
  FedStationID = Named<QLineEdit>(FgbFlags, "edStationID");
  FedStationID->setGeometry(110, 298, 150, 26);
  FedStationID->setMaxLength(16);
  FlbStationID->setBuddy(FedStationID);

  // The command groups are parented to the container, not to a tab; BuildCommands later puts them
  // in FmenuBox.
  auto group = [container](const char* name, const QString& title) {
    auto* g = Named<QGroupBox>(container, name);
    g->setTitle(title);
    new QVBoxLayout(g);
    return g;
  };
  auto button = [](QGroupBox* g, const char* name, const QString& caption) {
    auto* b = Named<QPushButton>(g, name);
    b->setText(caption);
    g->layout()->addWidget(b);
    return b;
  };
  FgbAllRds = group("gbAllRds", QStringLiteral("All RDS parameters"));
  FbtReadCoder = button(FgbAllRds, "btReadCoder", QStringLiteral("Read Coder"));
  FbtProgramCoder = button(FgbAllRds, "btProgramCoder", QStringLiteral("Program Coder"));
  FbtAbort = button(FgbAllRds, "btAbort", QStringLiteral("Abort"));
  FgbRdsPageCmds = group("gbRdsPageCmds", QStringLiteral("Current Page "));
  const struct {
    const char* Name;
    const char* Caption;
    TRdsPageCommand Command;
  } commands[] = {{"btRead", "Read", TRdsPageCommand::Read},
                  {"btWrite", "Write", TRdsPageCommand::Write},
                  {"btWriteModified", "Write Modified", TRdsPageCommand::WriteModified}};
  for (const auto& c : commands) {
    QPushButton* b = button(FgbRdsPageCmds, c.Name, QLatin1String(c.Caption));
    // Copied out of the loop element so the lambda captures the command by value; it runs long
    // after this array is gone.
    const TRdsPageCommand command = c.Command;
    connect(b, &QPushButton::clicked, this, [this, command] {
      // With no hook set by the owner, the button does nothing.
      if (Hooks.PageCommand) Hooks.PageCommand(command);
    });
    // Kept so pcRdsPagesChange can retitle it "Write Current" on the AF page.
    if (command == TRdsPageCommand::WriteModified) FbtWriteModified = b;
  }
}

void TRdsPages::BuildFlags() {
  // The group fills the Flags page's row, and everything inside it is placed with fixed geometry.
  RowLayout(FpageFlags)->addWidget(FgbFlags, 1);
  // Each field's label is its buddy: it names the field for screen readers.
  auto label = [this](const QString& text, int top, QWidget* field) {
    auto* l = new QLabel(text, FgbFlags);
    l->setGeometry(10, top + 2, 100, 24);
    l->setBuddy(field);
  };
  FcbPTY = Named<QComboBox>(FgbFlags, "cbPTY");
  label(QStringLiteral("Program Type"), 28, FcbPTY);
  FcbPTY->setGeometry(110, 28, 210, 26);
  // Names follow the mode at start; SetRbdsMode swaps them later without changing the index.
  FcbPTY->addItems(PtyItems(FSetup.UsPty));
  FcbPTY->setCurrentIndex(0);
  FcbPTY->setMaxVisibleItems(16);
  ScrollingPopup(FcbPTY);

  FcbCountryCode = Named<QComboBox>(FgbFlags, "cbCountryCode");
  label(QStringLiteral("Country"), 64, FcbCountryCode);
  FcbCountryCode->setGeometry(110, 64, 210, 26);
  FcbCountryCode->setMaxVisibleItems(20);
  ScrollingPopup(FcbCountryCode);
  // Each country's item data is its PI digit, which the country and coverage handlers read back.
  for (const TCountryEntry& c : SortedCountryList()) FcbCountryCode->addItem(c.name, c.piDigit);
  // cbCountryCodeChange ignores index 0, so the first entry never rewrites the PI.
  FcbCountryCode->setCurrentIndex(0);

  FcbCoverage = Named<QComboBox>(FgbFlags, "cbCoverage");
  label(QStringLiteral("Coverage"), 100, FcbCoverage);
  FcbCoverage->setGeometry(110, 100, 210, 26);
  for (const char* c : kCoverage) FcbCoverage->addItem(QLatin1String(c));
  // Starts with no selection (-1), which cbCoverageChange ignores; the user's first choice then
  // rewrites the PI.
  FcbCoverage->setCurrentIndex(-1);

  FedPI = Named<QLineEdit>(FgbFlags, "edPI");
  label(QStringLiteral("PI Code"), 136, FedPI);
  FedPI->setGeometry(110, 136, 80, 26);
  FedPI->installEventFilter(new TKeyHook(
      [](QKeyEvent* k) {
        // Keys with no text, control characters below 32 and DEL (127) pass, so Backspace, arrows
        // and shortcuts keep working.
        const QString t = k->text();
        if (t.isEmpty() || t.at(0).unicode() < 32 || t.at(0).unicode() == 127) return false;
        // Any printable character is eaten unless PiKeyAllowed accepts it.
        return !PiKeyAllowed(t.at(0));
      },
      FedPI));

  // The pointer to member lets one lambda bind each box to its own TRdsFlags field; a toggle
  // writes the model at once, even during RefreshFlags.
  auto check = [this](const char* name, const QString& caption, int top, bool TRdsFlags::*member) {
    auto* cb = Named<QCheckBox>(FgbFlags, name);
    cb->setText(caption);
    cb->setGeometry(350, top, 160, 24);
    connect(cb, &QCheckBox::toggled, this, [this, member](bool on) { FModel.Flags.*member = on; });
    return cb;
  };
  FcbTA = check("cbTA", QStringLiteral("TA"), 28, &TRdsFlags::TA);
  FcbTP = check("cbTP", QStringLiteral("TP"), 56, &TRdsFlags::TP);
  FcbMusicspeech = check("cbMusicspeech", QStringLiteral("Music"), 84, &TRdsFlags::Music);
  FcbStereo = check("cbStereo", QStringLiteral("Stereo"), 112, &TRdsFlags::Stereo);
  // Built and kept in step with the model but never shown; Artificial Head takes the same top
  // (112).
  FcbStereo->hide();
  FcbArtificialHead =
      check("cbArtificialHead", QStringLiteral("Artificial Head"), 112, &TRdsFlags::ArtificialHead);
  FcbCompressed = check("cbCompressed", QStringLiteral("Compressed"), 140, &TRdsFlags::Compressed);
  FcbRtEnabled =
      check("cbRtEnabled", QStringLiteral("Enable Radiotext"), 168, &TRdsFlags::RtEnabled);

  // A setting of the program, not of the encoder: kept in init.ini only.
  FCallField = new TRbdsCallField(FgbFlags, FedPI);
  FcbRbds = Named<QCheckBox>(FgbFlags, "cbRbds");
  FcbRbds->setText(QStringLiteral("North American (RBDS): PI from call letters"));
  FcbRbds->setGeometry(10, 236, 330, 24);
  // The box starts from the same UsPty flag that picked the programme type names, so box, names
  // and call field agree at start.
  FRbds = FSetup.UsPty;
  FcbRbds->setChecked(FRbds);
  FCallField->SetShown(FRbds);
  // SetRbdsMode blocks this box's signals when it sets it, so calling it from here does not loop
  // back.
  connect(FcbRbds, &QCheckBox::toggled, this, [this](bool on) {
    SetRbdsMode(on);
    if (Hooks.RbdsModeChanged) Hooks.RbdsModeChanged(on);
  });

  // Every PI change reaches the model, including setText calls from the country and coverage
  // handlers and from RefreshFlags.
  connect(FedPI, &QLineEdit::textChanged, this, [this](const QString& t) { FModel.Flags.PI = t; });
  connect(FcbPTY, &QComboBox::currentIndexChanged, this, [this](int i) {
    // RefreshFlags shows an out-of-range Pty as -1; this guard keeps the model's value instead of
    // writing -1.
    if (i >= 0) FModel.Flags.Pty = i;
  });
  connect(FcbCountryCode, &QComboBox::currentIndexChanged, this,
          [this](int) { cbCountryCodeChange(); });
  connect(FcbCoverage, &QComboBox::currentIndexChanged, this, [this](int) { cbCoverageChange(); });
  FedStationID->setToolTip(QStringLiteral(
      "a label to identify your encoder. It will not be shown anywhere except on the encoder "
      "display"));
  connect(FedStationID, &QLineEdit::textChanged, this,
          [this](const QString& t) { FModel.Flags.StationId = t; });
}

// One builder serves PS and RadioText: type picks the model table and the accessible name, and
// grid and model are out-parameters that set the caller's members.
void TRdsPages::BuildTextPage(QWidget* page, QTableView*& grid, TRdsTextGridModel*& model, int type,
                              const char* name) {
  grid = Named<TRdsGrid>(page, name);
  grid->setAccessibleName(type == kRdsPs ? QStringLiteral("PS") : QStringLiteral("RadioText"));
  model = new TRdsTextGridModel(type == kRdsPs ? FModel.PS : FModel.RT, type, grid);
  SetupTextGrid(grid, model, FKeyFilter);
  RowLayout(page)->addWidget(grid, 1);
}

void TRdsPages::BuildAfPage() {
  FgrAFS = Named<TRdsGrid>(FpageAF, "grAFS");
  FgrAFS->setAccessibleName(QStringLiteral("AF list"));
  FAfModel = new TAfGridModel(FModel, FgrAFS);
  FAfDelegate = new TAfDelegate(FgrAFS);
  FgrAFS->setModel(FAfModel);
  FgrAFS->setItemDelegate(FAfDelegate);
  FgrAFS->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any key press opens the editor, so typing into a cell starts editing at once.
  FgrAFS->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  FgrAFS->verticalHeader()->setFixedWidth(64);
  FgrAFS->setColumnWidth(TAfGridModel::ColFreq, 90);
  FgrAFS->horizontalHeader()->setStretchLastSection(true);
  FgrAFS->installEventFilter(new TKeyHook(
      [this](QKeyEvent* k) {
        // While a cell editor is open, every key goes to it untouched.
        if (static_cast<TRdsGrid*>(FgrAFS)->Editing()) return false;
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
          // Delete is eaten even when no list is selected; CurrentAfRow gives the 1-based row.
          if (SelectedAfList() >= 0) FAfModel->RemoveAf(CurrentAfRow());
          return true;
        }
        // A paste opens the editor on the current cell with the text preloaded through the
        // delegate, so it goes the same way as typed input; the frequency column first runs it
        // through AfPasteText.
        if (k->matches(QKeySequence::Paste)) {
          const QModelIndex idx = FgrAFS->currentIndex();
          if (!idx.isValid() || !(FAfModel->flags(idx) & Qt::ItemIsEditable)) return true;
          const QString clip = QApplication::clipboard()->text();
          const QString text = idx.column() == TAfGridModel::ColFreq ? AfPasteText(clip) : clip;
          // A non-editable cell or empty text eats the paste with no change.
          if (text.isEmpty()) return true;
          FAfDelegate->SetPendingText(text);
          FgrAFS->edit(idx);
          return true;
        }
        return false;
      },
      FgrAFS));

  // The right-click menu lists the grid's actions in the order they are added below.
  FgrAFS->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto addAction = [this](const char* name, const QString& caption, void (TRdsPages::*fn)()) {
    auto* a = new QAction(caption, FgrAFS);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    FgrAFS->addAction(a);
  };
  addAction("cl_list", QStringLiteral("Clear list"), &TRdsPages::cl_listClick);
  addAction("Sort_freqs", QStringLiteral("Sort Frequencies"), &TRdsPages::Sort_freqsClick);
  addAction("pmBuildBList", QStringLiteral("Build B List"), &TRdsPages::pmBuildBListClick);
  addAction("Insert1", QStringLiteral("Insert"), &TRdsPages::Insert1Click);
  addAction("Remove1", QStringLiteral("Remove"), &TRdsPages::Remove1Click);

  FlbLists = Named<QListWidget>(FpageAF, "lbLists");
  FlbLists->setAccessibleName(QStringLiteral("AF lists"));
  FlbLists->setItemDelegate(new TListNoteDelegate(FlbLists));
  FlbLists->setSpacing(1);
  FlbLists->setFixedWidth(170);
  // The notes are cut to the width; nothing needs scrolling sideways.
  FlbLists->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // One entry per AF list; row n is list n, and the UserRole data repeats that index.
  for (int n = 0; n < kRdsEntries; ++n) {
    auto* item = new QListWidgetItem(QStringLiteral("Af list %1").arg(n + 1), FlbLists);
    item->setData(Qt::UserRole, n);  // the entry's tag: the list index
  }
  // Clicking the entry that is already current fires no currentRowChanged, so itemClicked shows it
  // again; a click on a new entry runs lbListsItemClick twice.
  connect(FlbLists, &QListWidget::currentRowChanged, this,
          [this](int row) { lbListsItemClick(row); });
  connect(FlbLists, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { lbListsItemClick(FlbLists->row(item)); });

  QHBoxLayout* row = RowLayout(FpageAF);
  row->addWidget(FgrAFS, 1);
  row->addWidget(FlbLists);
}

void TRdsPages::BuildCommands() {
  // The command groups sit beside the page shown (see pcRdsPagesChange).
  FmenuBox = new QWidget(FpcRdsPages);
  FmenuBox->setObjectName(QStringLiteral("menuBox"));
  FmenuBox->setFixedWidth(150);
  auto* col = new QVBoxLayout(FmenuBox);
  col->setContentsMargins(0, 0, 0, 0);
  QGroupBox* pageCmds = FgbRdsPageCmds;
  col->addWidget(pageCmds);
  col->addWidget(FgbAllRds);
  col->addStretch(1);

  // "Clear All" (0) and "Clear Selected" (1).
  auto addClear = [this, pageCmds](const char* name, const QString& caption, int which) {
    auto* b = Named<QPushButton>(pageCmds, name);
    b->setText(caption);
    pageCmds->layout()->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, which] { btClearAllClick(which); });
    return b;
  };
  // Added after Read, Write and Write Modified, Clear Selected before Clear All: that is their
  // order in the group.
  FbtClearSelected = addClear("btClearSelected", QStringLiteral("Clear Selected"), 1);
  FbtClearAll = addClear("btClearAll", QStringLiteral("Clear All"), 0);

  // Only Program Coder is wired here; TRdsView connects Abort to the session.
  connect(FbtProgramCoder, &QPushButton::clicked, this, [this] {
    if (Hooks.ProgramCoder) Hooks.ProgramCoder();
  });
}

void TRdsPages::AttachMenus(QMenu* rdsMenu, QAction* fileLoad, QAction* fileSave) {
  // Each argument may be null; the RDS menu gets two new actions, while the File entries are only
  // connected, so both routes run the same commands.
  if (rdsMenu) {
    QAction* load = rdsMenu->addAction(QStringLiteral("Load Configuration"));
    load->setObjectName(QStringLiteral("btRdsLoad"));
    connect(load, &QAction::triggered, this, [this] { Load1Click(); });
    QAction* save = rdsMenu->addAction(QStringLiteral("Save Configuration"));
    save->setObjectName(QStringLiteral("btRDSSave"));
    connect(save, &QAction::triggered, this, [this] { Save1Click(); });
  }
  if (fileLoad) connect(fileLoad, &QAction::triggered, this, [this] { Load1Click(); });
  if (fileSave) connect(fileSave, &QAction::triggered, this, [this] { Save1Click(); });
}

// ---------------------------------------------------------------------------
// Page change and refresh

int TRdsPages::ActiveItemType() const {
  // The cast relies on BuildFrame adding only TRdsTabPage tabs; with no tab, 0 is returned.
  const auto* page = static_cast<const TRdsTabPage*>(FpcRdsPages->currentWidget());
  return page ? page->ItemType : 0;
}

void TRdsPages::pcRdsPagesChange() {
  QWidget* page = FpcRdsPages->currentWidget();
  if (!page) return;
  const int tag = ActiveItemType();
  // Captions left empty hide their button below: on the Flags page all three stay empty and
  // hidden.
  QString clearAll, clearSelected, writeModified;
  if (tag == kRdsAfList) {
    clearAll = QStringLiteral("Clear All");
    writeModified = QStringLiteral("Write Current");
  } else if (tag == kRdsPs || tag == kRdsRadioText) {
    clearAll = QStringLiteral("Clear All");
    clearSelected = QStringLiteral("Clear Selected");
    writeModified = QStringLiteral("Write Modified");
  }
  // RowLayout returns the page's existing row, so the panel is appended at its right end.
  RowLayout(page)->addWidget(FmenuBox);
  FmenuBox->show();
  if (tag == kRdsAfList) {
    // Entering the AF page with no list selected selects list 1; the call after it shows whichever
    // list is current.
    if (SelectedAfList() < 0) FlbLists->setCurrentRow(0);
    lbListsItemClick(SelectedAfList());
  }
  const std::pair<QPushButton*, QString> captions[] = {{FbtClearAll, clearAll},
                                                       {FbtClearSelected, clearSelected},
                                                       {FbtWriteModified, writeModified}};
  for (const auto& [button, caption] : captions) {
    if (!button) continue;
    button->setText(caption);
    button->setVisible(!caption.isEmpty());
  }
}

void TRdsPages::RefreshFlags() {
  FUpdating = true;
  const TRdsFlags f = FModel.Flags;  // the controls write back as they change
  FedPI->setText(f.PI);
  FcbPTY->setCurrentIndex(f.Pty >= 0 && f.Pty < kPtyCount ? f.Pty : -1);
  FcbTA->setChecked(f.TA);
  FcbTP->setChecked(f.TP);
  FcbMusicspeech->setChecked(f.Music);
  FcbStereo->setChecked(f.Stereo);
  FcbArtificialHead->setChecked(f.ArtificialHead);
  FcbCompressed->setChecked(f.Compressed);
  FcbRtEnabled->setChecked(f.RtEnabled);
  // Setting only when different leaves the field and its cursor alone when it already shows the
  // value.
  if (FedStationID->text() != f.StationId) FedStationID->setText(f.StationId);
  FModel.Flags = f;
  FUpdating = false;
}

void TRdsPages::Refresh() {
  RefreshFlags();
  FPsModel->Reload();
  FRtModel->Reload();
  FAfModel->ShowList(SelectedAfList());
}

void TRdsPages::RdsItemReceived(int type) {
  // Only the part the reply changed reloads; AF lists arrive through ShowAfList, which the view
  // connects to afListShown.
  if (type == kRdsPs) FPsModel->Reload();
  if (type == kRdsRadioText) FRtModel->Reload();
  if (type == kRdsFlags) RefreshFlags();
}

int TRdsPages::SelectedAfList() const {
  return FlbLists->currentRow();
}

void TRdsPages::ShowAfList(int n) {
  {
    // Blocked so setCurrentRow does not call lbListsItemClick itself; it is called once below
    // instead.
    const QSignalBlocker block(FlbLists);
    FlbLists->setCurrentRow(n);
  }
  lbListsItemClick(SelectedAfList());
}

QString TRdsPages::ListNote(int n) const {
  const QListWidgetItem* item = FlbLists->item(n);
  // An index outside the selector gives an empty note.
  return item ? item->data(kListNoteRole).toString() : QString();
}

void TRdsPages::RefreshListNotes() {
  // Relies on the selector holding kRdsEntries items, as BuildAfPage creates; each gets its list's
  // name as note and tooltip.
  for (int n = 0; n < kRdsEntries; ++n) {
    QListWidgetItem* item = FlbLists->item(n);
    item->setData(kListNoteRole, FModel.AfLists[n].ListName);
    item->setToolTip(FModel.AfLists[n].ListName);
  }
}

// ---------------------------------------------------------------------------
// Flags page

void TRdsPages::cbCountryCodeChange() {
  const int i = FcbCountryCode->currentIndex();
  // The first entry and changes made during a refresh or a load leave the PI alone.
  if (i <= 0 || FUpdating) return;
  FedPI->setText(PiWithCountry(FedPI->text(), FcbCountryCode->itemData(i).toInt()));
}

void TRdsPages::cbCoverageChange() {
  const int i = FcbCoverage->currentIndex();
  if (i < 0 || FUpdating) return;
  const int country = FcbCountryCode->currentIndex();
  // With no country selected, digit 0 goes with the coverage index into PiWithCoverage.
  const int digit = country >= 0 ? FcbCountryCode->itemData(country).toInt() : 0;
  FedPI->setText(PiWithCoverage(FedPI->text(), i, digit));
}

void TRdsPages::SetRbdsMode(bool on) {
  FRbds = on;
  {
    // Blocked so a call from code does not fire the toggled handler, which would call back here
    // and tell the owner.
    const QSignalBlocker block(FcbRbds);
    FcbRbds->setChecked(on);
  }
  // Saved before clear(), which resets the index to -1; with signals blocked the model's Pty is
  // never touched, so index 5 stays 5 under its new name.
  const int pty = FcbPTY->currentIndex();
  {
    // Only the names change; the model keeps its index.
    const QSignalBlocker block(FcbPTY);
    FcbPTY->clear();
    FcbPTY->addItems(PtyItems(on));
    FcbPTY->setCurrentIndex(pty);
  }
  FCallField->SetShown(on);
}

// ---------------------------------------------------------------------------
// Clear

QString TRdsPages::ClearQuestion() {
  return QStringLiteral("Clear items ?");
}
QString TRdsPages::ClearListQuestion() {
  return QStringLiteral("Clear current AF list ?");
}

void TRdsPages::btClearAllClick(int buttonTag) {
  // Nothing changes unless the user answers Yes.
  if (TDialogs::Current().MessageDlg(ClearQuestion(), TDlgKind::Confirmation, mbYes | mbNo) !=
      mrYes)
    return;
  const int page = ActiveItemType();
  if (page == kRdsAfList) {
    // On the AF page every list is emptied whatever the tag; Clear Selected is hidden there.
    for (int n = 0; n < kRdsEntries; ++n) FModel.ClearAfList(n);
    FAfModel->Clear();
    return;
  }
  // The Flags page has nothing to clear.
  if (page != kRdsPs && page != kRdsRadioText) return;
  QTableView* grid = page == kRdsPs ? FgrPS : FgrRT;
  TRdsTextGridModel* model = page == kRdsPs ? FPsModel : FRtModel;
  for (int i = 0; i < kRdsEntries; ++i) {
    // Tag 1 skips rows that are not selected; tag 0 clears all kRdsEntries rows.
    if (buttonTag != 0 && !grid->selectionModel()->isRowSelected(i, QModelIndex())) continue;
    // The mark makes "Write Modified" send the emptied row to the device.
    TRdsTextRow& row = model->Table().Rows[i];
    row.Modified = !row.Text.isEmpty();
    row.Text.clear();
    row.Duration = QStringLiteral("0");
  }
  model->Reload();
}

// ---------------------------------------------------------------------------
// AF page

int TRdsPages::CurrentAfRow() const {
  const QModelIndex idx = FgrAFS->currentIndex();
  // One-based: a current cell in row 0 gives 1, and no current cell also gives 1.
  return idx.isValid() ? idx.row() + 1 : 1;
}

void TRdsPages::lbListsItemClick(int itemIndex) {
  // -1 means no list is selected, and then the grid keeps what it shows.
  if (itemIndex < 0) return;
  FAfModel->ShowList(itemIndex);
  // The cursor goes to the first frequency cell of the list now shown.
  FgrAFS->setCurrentIndex(FAfModel->index(0, TAfGridModel::ColFreq));
}

void TRdsPages::cl_listClick() {
  if (TDialogs::Current().MessageDlg(ClearListQuestion(), TDlgKind::Confirmation, mbYes | mbNo) !=
      mrYes)
    return;
  // The question comes first; with no list selected, a Yes then does nothing.
  const int n = SelectedAfList();
  if (n < 0) return;
  FModel.ClearAfList(n);
  FAfModel->Clear();
}

void TRdsPages::Sort_freqsClick() {
  FAfModel->Sort();
}
void TRdsPages::pmBuildBListClick() {
  FAfModel->BuildBList();
}
void TRdsPages::Insert1Click() {
  FAfModel->Insert(CurrentAfRow());
}
void TRdsPages::Remove1Click() {
  FAfModel->RemoveAf(CurrentAfRow());
}

// ---------------------------------------------------------------------------
// File commands

namespace {
TFileDialogOptions RdsFileOptions(const QString& title) {
  return FileOptionsFor(title, QStringLiteral("RDS"), QStringLiteral("rds"));
}
}  // namespace

void TRdsPages::Save1Click() {
  QString path =
      TDialogs::Current().SaveFileName(RdsFileOptions(QStringLiteral("Save Configuration")));
  if (path.isEmpty()) return;
  // The "rds" suffix is added through WithDefaultSuffix before saving.
  path = WithDefaultSuffix(path, QStringLiteral("rds"));
  // Static because setup is a reference that must stay valid; it is written when the setup gives
  // no SetupRecord function.
  static const TProcSetup kNoSetup{};
  const TProcSetup& setup = FSetup.SetupRecord ? FSetup.SetupRecord() : kNoSetup;
  const TProcModel procModel = FSetup.ProcModel ? FSetup.ProcModel() : TProcModel{};
  // A save the user asked for that did not reach the disk must not pass
  // unnoticed.
  if (!SaveRdsFile(path, FModel, setup, procModel))
    TDialogs::Current().MessageDlg(WriteFailedText(path), TDlgKind::Error, mbOK);
  FPsModel->Reload();  // empty durations became "0"
  FRtModel->Reload();
}

void TRdsPages::Load1Click() {
  const QString path =
      TDialogs::Current().OpenFileName(RdsFileOptions(QStringLiteral("Load Configuration")));
  if (path.isEmpty()) return;
  TFileVerdict verdict;
  // Refused shows the reason and returns before any refresh.
  TRdsLoadResult r = LoadRdsFile(path, FModel, &verdict);
  if (r == TRdsLoadResult::Refused) {
    TDialogs::Current().MessageDlg(NotLoadedText(verdict.Why), TDlgKind::Error, mbOK);
    return;
  }
  // An older file: the model is reset whatever the answer.
  if (r == TRdsLoadResult::Older &&
      TDialogs::Current().MessageDlg(RdsVersionQuestion(), TDlgKind::Warning, mbYes | mbNo) ==
          mrYes)
    r = LoadRdsFile(path, FModel, &verdict, true);
  // Still Older means the user declined: the country reset and the list notes are skipped, but the
  // controls are still refreshed below.
  if (r != TRdsLoadResult::Older) {
    FUpdating = true;
    // Under FUpdating, the reset to entry 0 does not rewrite the loaded PI.
    FcbCountryCode->setCurrentIndex(0);
    FUpdating = false;
    RefreshListNotes();
  }
  Refresh();
  ShowAfList(0);
}

QString TRdsPages::PiProblem() const {
  // Null only before BuildFlags has run; the PI problem is then empty.
  return FCallField ? FCallField->PiProblem() : QString();
}
