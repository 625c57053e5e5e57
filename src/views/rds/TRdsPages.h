#pragma once
// The contents of the "RDS Generator" pages: the Flags page controls (PI,
// country, coverage, programme type, flags), the PS and RadioText grids, the
// AF page (grid, list selector, popup commands), the command panel that moves
// with the active page, "Clear All"/"Clear Selected", and the file commands.
// The window provides the empty pages, the command groups and the station ID
// field; every value shown lives in the RDS model.

#include <QObject>
#include <functional>

#include "ProcFields.h"
#include "u_processor.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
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

// The commands whose work belongs to the device transfer.
struct TRdsPagesHooks {
  // "Read" (tag 0), "Write" (tag 1), "Write Modified" / "Write Current" (tag 128).
  std::function<void(int buttonTag)> PageCommand;
  std::function<void()> ProgramCoder;
  // The user switched the North American (RBDS) mode; the window stores it.
  std::function<void(bool on)> RbdsModeChanged;
};

struct TRdsPagesSetup {
  // With the pages pageFlags (tag 4, holding gbFlags), pagePS (2),
  // pageRadioText (3) and pageAF (1).
  QTabWidget* pcRdsPages = nullptr;
  QGroupBox* gbRdsPageCmds = nullptr;     // btRead, btWrite, btWriteModified
  QGroupBox* gbRdsGeneralCmds = nullptr;  // "All RDS parameters"; may be null
  QPushButton* btProgramCoder = nullptr;  // in gbRdsGeneralCmds; may be null
  QLineEdit* edStationID = nullptr;       // owned by the window
  TRdsModel* Model = nullptr;
  bool UsPty = false;  // North American (RBDS) mode at start
  bool AsciiSafe = true;
  // What a save writes after the RDS sections.
  std::function<const TProcSetup&()> SetupRecord;
  std::function<TProcModel()> ProcModel;
};

class TRdsPages : public QObject {
 public:
  explicit TRdsPages(const TRdsPagesSetup& setup, QObject* parent = nullptr);
  ~TRdsPages() override;

  TRdsPagesHooks Hooks;

  // ---- for the window and the transfer host ----
  void pcRdsPagesChange();
  int ActivePageTag() const;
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

  // ---- parts, for tests and the window ----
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

  QWidget* FpageFlags = nullptr;
  QWidget* FpagePS = nullptr;
  QWidget* FpageRadioText = nullptr;
  QWidget* FpageAF = nullptr;
  QGroupBox* FgbFlags = nullptr;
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
