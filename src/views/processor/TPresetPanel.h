#pragma once
// The presets tab of the processor page: the preset list with its on-air
// label and name field, the source-dependent preset choices, the commands
// "read", "Update" and "Save Onair", and the preset file commands of the
// "Processor" menu. What goes on air is decided by the shared preset
// manager of the session (one remembered index and one input on air for
// every front end), reached through the session's verbs;
// the parameter controls are reached through the hooks.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include "TPresetManager.h"
#include "u_processor.h"
#include "u_select_destproc.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TPresetListBox;
class TDeviceSession;

struct TPresetPanelHooks {
  // The parameter controls (name excluded, the panel keeps edProcName).
  std::function<void(const TProcPreset&)> ShowPreset;
  // Only the fields the controls show are changed; bytes 0-2 and the bytes
  // the program does not interpret keep what the record held.
  std::function<void(TProcPreset&)> PresetFromControls;
  // The setup pages (the source-dependent choices included) from and into
  // the setup record.
  std::function<void()> SetupToControls;
  std::function<void()> SetupFromControls;
  // The status bar: what an operation did.
  std::function<void(const QString&)> Status;
  // What the parameter controls hold (any stable form): compared with what
  // they held when last shown or sent, to find edits not sent.
  std::function<QByteArray()> ControlsSnapshot;
};

struct TPresetPanelSetup {
  QWidget* pnPresetList = nullptr;  // list, on-air label, name
  QWidget* gbProcCmds = nullptr;    // "read", "Update", "Save Onair"; null: pnPresetList
  // "Source dependent presets" and the three choices; null: pnPresetList.
  // The setup pages move their values; the panel fills and enables them.
  QWidget* pnSourcePresets = nullptr;
  // The tabs and the presets tab among them; null: the presets tab counts
  // as shown.
  QTabWidget* pcProcessor = nullptr;
  QWidget* pgProcPresets = nullptr;
  QMenu* ProcessorMenu = nullptr;  // receives the preset file commands; may be null
  QWidget* DialogParent = nullptr;
  TDeviceSession* Session = nullptr;  // the preset operations and the records
};

class TPresetPanel : public QObject {
 public:
  explicit TPresetPanel(const TPresetPanelSetup& setup, QObject* parent = nullptr);
  ~TPresetPanel() override;

  TPresetPanelHooks Hooks;

  // Rebuilds the list, the analog choice, the destination list and the
  // "Save Preset to disk" entries from the preset table.
  void FillPresetLists();
  // Before a preset read: nothing listed, nothing to choose.
  void ClearViews();
  // The device was forgotten: no list, no name, no source dependence, no
  // menu entries, no destinations.
  void DeviceViewReset();
  // After a processor read: lists, the preset on air selected and shown,
  // the setup shown.
  void ShowRead();
  // Shows entry in the controls, the on-air label and the "Save Onair" state
  // for list index listIndex.
  void ShowPreset(const TProcPreset& entry, int listIndex);

  void lvPresetNameDblClick();
  // "Update": bySender false is the call of "Load preset to OnAir".
  void btUpdateOnair(bool bySender = true);
  void btSaveProcOnairClick();
  void btReadProcessorClick();
  void ProcSave1Click(int k);
  void Load2Click();
  void LoadAllPresets1Click();
  void pcProcessorChange();
  void cbDepPresetsClick();
  // The list follows the preset manager when the input on air already
  // reached it another way.
  void FollowOnAir();

  // The controls whose values the setup and preset moves take (the name
  // box, the source dependence and its three choices), each with its label.
  struct TMovedControl {
    QWidget* Control;
    QLabel* Label;
  };
  QList<TMovedControl> MovedControls() const;

  TPresetListBox* lvPresetName() const { return FList; }
  TfrmDestPreset& DestDialog() const { return *FDest; }
  QMenu* Save2() const { return FSave2; }

  static QString OnAirText(const TProcPreset& p, bool sourceDependent);
  static QString NotOnDeviceText();
  static QString SendLoadedQuestion(const QString& name);
  // Status texts: "Saved <file>", "Loaded <file>" (the file's name alone).
  static QString SavedText(const QString& path);
  static QString LoadedText(const QString& path);
  static QString StoredText(int userSlot);
  static QString StoreFailedText(int userSlot);
  static QString ReadFailedText();
  static QString DiscardEditsQuestion();
  static QString SaveOnairDiscardQuestion();
  static QString NothingToSendText();

 private:
  void Build(const TPresetPanelSetup& s);
  bool PresetsTabShown() const;
  void SelectRemembered();
  // The three source choices show the setup record's bytes 38-40.
  void ShowSourceChoices();
  void MarkLoadedEntries();
  void ActivateStored(int listIndex);
  void ActivateLoaded(int listIndex);
  TProcessorData& Data() const;
  bool SourceDependent() const;
  void Status(const QString& text) const {
    if (Hooks.Status) Hooks.Status(text);
  }
  bool HasUnsentEdits() const;
  // The controls as shown or sent: the base for HasUnsentEdits.
  void TakeShownSnapshot();
  QComboBox* SourceCombo(int input) const {
    return input >= 0 && input <= 2 ? FcbSource[input] : nullptr;
  }

  TDeviceSession& FSession;
  const TPresetManager& FPresets;  // what the list shows; changes go through the session
  QTabWidget* FpcProcessor = nullptr;
  QWidget* FpgProcPresets = nullptr;
  TPresetListBox* FList = nullptr;
  QLabel* FlbOnair = nullptr;
  QLineEdit* FedProcName = nullptr;
  QCheckBox* FcbDepPresets = nullptr;
  QComboBox* FcbSource[3] = {};
  QLabel* FlbSource[3] = {};
  QPushButton* FbtReadProcessor = nullptr;
  QPushButton* FbtUpdate = nullptr;
  QPushButton* FbtSaveProcOnair = nullptr;
  QPointer<QMenu> FSave2;
  QAction* FbtLoadProcess = nullptr;
  QAction* FLoadAllPresets = nullptr;
  QPointer<TfrmDestPreset> FDest;
  bool FActivating = false;
  QByteArray FShown;
  // The setup as last read from or sent to the device: a setup "Update"
  // that would send the same sends nothing. A file loaded into the record
  // is not on the device, so the record itself is no such measure.
  std::optional<TProcSetup> FDeviceSetup;
};
