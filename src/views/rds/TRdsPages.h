#pragma once
// The contents of the "RDS Generator" pages: the Flags page controls (PI,
// country, coverage, programme type, flags), the PS and RadioText grids, the
// AF page (grid, list selector, popup commands), the command panel that moves
// with the active page, "Clear All"/"Clear Selected", the "All RDS
// parameters" commands, the station ID field and the file commands, all built
// into the container the owner hands over; every value shown lives in the
// RDS model.

#include <QObject>
#include <QWidget>
#include <functional>

#include "ProcFields.h"
#include "u_processor.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class TAfDelegate;
class TAfGridModel;
class TAsciiKeyFilter;
class TRdsModel;
class TRbdsCallField;
class TRdsTextGridModel;

// One tab of the RDS pages and the item type it stands for on the wire
// (kRdsFlags, kRdsPs, kRdsRadioText, kRdsAfList).
class TRdsTabPage : public QWidget {
 public:
  explicit TRdsTabPage(int itemType) : ItemType(itemType) {}
  const int ItemType;
};

// The "Current Page" commands.
enum class TRdsPageCommand { Read, Write, WriteModified };

// The commands whose work belongs to the device transfer.
struct TRdsPagesHooks {
  // "Read", "Write", "Write Modified" / "Write Current" of the page shown.
  std::function<void(TRdsPageCommand)> PageCommand;
  std::function<void()> ProgramCoder;
  // The user switched the North American (RBDS) mode; the window stores it.
  std::function<void(bool on)> RbdsModeChanged;
};

struct TRdsPagesSetup {
  TRdsModel* Model = nullptr;
  bool UsPty = false;  // North American (RBDS) mode at start
  bool AsciiSafe = true;
  // What a save writes after the RDS sections.
  std::function<const TProcSetup&()> SetupRecord;
  std::function<TProcModel()> ProcModel;
};

class TRdsPages : public QObject {
 public:
  // Builds the tabs and the command groups into container (which gets a
  // layout of its own).
  TRdsPages(QWidget* container, const TRdsPagesSetup& setup, QObject* parent = nullptr);
  ~TRdsPages() override;

  TRdsPagesHooks Hooks;

  // ---- for the window and the transfer host ----
  void pcRdsPagesChange();
  // The item type of the page shown.
  int ActiveItemType() const;
  // Why the PI shown must not be sent (typed call letters that make no PI),
  // else empty.
  QString PiProblem() const;
  // Model -> every control (after a reset, a read, a write, a load).
  void Refresh();
  // A reply of item type 1..4 changed the model.
  void RdsItemReceived(int type);
  int SelectedAfList() const;
  // Selects list n in the selector and shows it in the AF grid.
  void ShowAfList(int n);
  void SetAsciiSafe(bool on) { FAsciiSafe = on; }
  // Adds "Load Configuration"/"Save Configuration" (btRdsLoad, btRDSSave) to
  // the RDS menu and connects the File menu's "Load configuration"/"Save
  // configuration" entries to the same commands. Each may be null.
  void AttachMenus(QMenu* rdsMenu, QAction* fileLoad, QAction* fileSave);

  // ---- commands ----
  void Save1Click();
  void Load1Click();
  // "Clear All" (tag 0) and "Clear Selected" (tag 1).
  void btClearAllClick(int buttonTag);
  void lbListsItemClick(int itemIndex);
  void cl_listClick();
  void Sort_freqsClick();
  void pmBuildBListClick();
  void Insert1Click();
  void Remove1Click();
  void cbCountryCodeChange();
  void cbCoverageChange();
  // North American (RBDS) mode: programme type names from the RBDS table and
  // the call letters beside the PI. The selected programme type stays.
  void SetRbdsMode(bool on);
  bool RbdsMode() const { return FRbds; }

  // ---- parts, for the view, the window and tests ----
  QTabWidget* pcRdsPages() const { return FpcRdsPages; }
  QGroupBox* gbFlags() const { return FgbFlags; }
  QGroupBox* gbRdsPageCmds() const { return FgbRdsPageCmds; }
  QGroupBox* gbAllRds() const { return FgbAllRds; }
  QPushButton* btReadCoder() const { return FbtReadCoder; }
  QPushButton* btProgramCoder() const { return FbtProgramCoder; }
  QPushButton* btAbort() const { return FbtAbort; }
  // The station ID and its label; the view moves them to another page on a
  // model without the RDS pages.
  QLineEdit* edStationID() const { return FedStationID; }
  QLabel* lbStationID() const { return FlbStationID; }
  QTableView* grPS() const { return FgrPS; }
  QTableView* grRT() const { return FgrRT; }
  QTableView* grAFS() const { return FgrAFS; }
  QListWidget* lbLists() const { return FlbLists; }
  QWidget* menuBox() const { return FmenuBox; }
  // The RadioText bit, which the processor setup moves as well.
  QCheckBox* cbRtEnabled() const { return FcbRtEnabled; }
  TAfGridModel* AfGrid() const { return FAfModel; }
  TRdsTextGridModel* PsGrid() const { return FPsModel; }
  TRdsTextGridModel* RtGrid() const { return FRtModel; }
  // Note (list name) shown with a selector entry.
  QString ListNote(int n) const;

  static QString ClearQuestion();
  static QString ClearListQuestion();

 private:
  void BuildFrame(QWidget* container);
  void BuildFlags();
  void BuildTextPage(QWidget* page, QTableView*& grid, TRdsTextGridModel*& model, int type,
                     const char* name);
  void BuildAfPage();
  void BuildCommands();
  void RefreshFlags();
  void RefreshListNotes();
  int CurrentAfRow() const;

  TRdsPagesSetup FSetup;
  TRdsModel& FModel;
  bool FAsciiSafe = true;
  bool FUpdating = false;
  bool FRbds = false;

  QTabWidget* FpcRdsPages = nullptr;
  TRdsTabPage* FpageFlags = nullptr;
  TRdsTabPage* FpagePS = nullptr;
  TRdsTabPage* FpageRadioText = nullptr;
  TRdsTabPage* FpageAF = nullptr;
  QGroupBox* FgbFlags = nullptr;
  QLabel* FlbStationID = nullptr;
  QLineEdit* FedStationID = nullptr;
  QGroupBox* FgbAllRds = nullptr;
  QPushButton* FbtReadCoder = nullptr;
  QPushButton* FbtProgramCoder = nullptr;
  QPushButton* FbtAbort = nullptr;
  QGroupBox* FgbRdsPageCmds = nullptr;
  QWidget* FmenuBox = nullptr;
  QPushButton* FbtWriteModified = nullptr;
  QPushButton* FbtClearSelected = nullptr;
  QPushButton* FbtClearAll = nullptr;

  QLineEdit* FedPI = nullptr;
  QComboBox* FcbCountryCode = nullptr;
  QComboBox* FcbCoverage = nullptr;
  QComboBox* FcbPTY = nullptr;
  QCheckBox* FcbTA = nullptr;
  QCheckBox* FcbTP = nullptr;
  QCheckBox* FcbMusicspeech = nullptr;
  QCheckBox* FcbStereo = nullptr;
  QCheckBox* FcbArtificialHead = nullptr;
  QCheckBox* FcbCompressed = nullptr;
  QCheckBox* FcbRtEnabled = nullptr;
  QCheckBox* FcbRbds = nullptr;
  TRbdsCallField* FCallField = nullptr;

  TAsciiKeyFilter* FKeyFilter = nullptr;
  QTableView* FgrPS = nullptr;
  QTableView* FgrRT = nullptr;
  TRdsTextGridModel* FPsModel = nullptr;
  TRdsTextGridModel* FRtModel = nullptr;
  QTableView* FgrAFS = nullptr;
  TAfGridModel* FAfModel = nullptr;
  TAfDelegate* FAfDelegate = nullptr;
  QListWidget* FlbLists = nullptr;
};
