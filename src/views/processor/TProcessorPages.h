#pragma once
// The controls of the processor parameter pages ("Processor Presets" with its
// AGC / Multiband / Bass EQ sub-pages, "AUDIO Input-Output", "System" and
// "ITU1770 Limiter"), generated from the setup and preset field tables; the
// model-dependent layout; the moves between the records and the controls;
// and the system configuration file commands, all built into the container
// the owner hands over, with the command group under the tabs. The owner
// passes the records in; nothing here talks to the device.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "ProcFields.h"
#include "u_processor.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

struct TProcessorPagesSetup {
  // Controls of other pages that the setup moves use; may be null.
  QLineEdit* edStationID = nullptr;
  QCheckBox* cbRtEnabled = nullptr;
  // The meter panel's network input lamp, captioned "SDI" on TV models; may
  // be null (see SetNetInputLamp).
  QLabel* lbNetInput = nullptr;
};

struct TProcessorPagesHooks {
  // After ShowPreset: the on-air label and the "Save Onair" state.
  std::function<void()> PresetShown;
  // After SetupToControls: select the on-air preset in the list and show it.
  std::function<void()> SetupShown;
};

class TProcessorPages : public QObject {
 public:
  // Builds pcProcessor (pgProcPresets holding pcProcSubMenu with pgAGC,
  // pgMultiband, pgBassEq; pgProgAudioIO, pgProcSys, tsLoudnessLimiter) and
  // the empty command group gbProcCmds under it into container.
  TProcessorPages(QWidget* container, const TProcessorPagesSetup& setup, QObject* parent = nullptr);
  ~TProcessorPages() override;

  TProcessorPagesHooks Hooks;

  // ---- model-dependent layout (identification order: RDS, MPX, TV, 3.2) ----
  void SetHasRds(bool on);
  void ApplyMpxLayout(bool isMpx);
  void ApplyTvLayout(bool isTv);
  void SetConform32xx(bool on);
  // The lamp, when the meters are built after the pages; captioned at once.
  void SetNetInputLamp(QLabel* lamp);
  // Brilliance is offered on non-MPX devices from processor firmware 3107,
  // or earlier when the setting asks for it.
  void ApplyBrillianceRule(int firmwareNumber, bool settingEnabled);
  bool BrillianceShown() const { return FBrillianceShown; }
  const TProcModel& Model() const { return FModel; }
  int AnalogLevelDivider() const { return FModel.Conform32xx ? 10 : 1; }
  // The controls that exist only on MPX models, in their fixed order; the
  // RDS three of them follow the RDS generator instead.
  const QList<QWidget*>& MpxOnlyControls() const { return FMpxOnly; }
  bool FollowsRds(const QWidget* w) const { return FFollowRds.contains(w); }

  // ---- records <-> controls ----
  // preset -> controls, then Hooks.PresetShown.
  void ShowPreset(const TProcPreset& preset);
  // controls -> name and parameter bytes; bytes 0-2 and the bytes the
  // program does not interpret stay as they are.
  void PresetFromControls(TProcPreset& target) const;
  // setup -> controls, then Hooks.SetupShown.
  void SetupToControls(const TProcSetup& setup);
  // controls -> the setup bytes the pages own; every other byte stays.
  void SetupFromControls(TProcSetup& target) const;
  void cbAudioBackupEnabledClick();
  // The device was forgotten: numbers at zero (or their minimum), boxes
  // unchecked, addresses empty.
  void ClearControls();

  // ---- "System" menu ----
  // Open dialog, read the file into record, then show it whatever the
  // result. The device is not written.
  // loaded/saved, when given, receives the file that was read or written.
  void btLoadSysConfigClick(TProcSetup& record, QString* loaded = nullptr,
                            QString* refused = nullptr);
  // Save dialog, controls into record, then the file. False when nothing was
  // written (cancelled or failed; a failure is reported).
  bool btSaveSysConfigClick(TProcSetup& record, QString* saved = nullptr);
  // Tooltip of a control whose stored value lies outside its range.
  static QString OutOfRangeText(double stored, int decimals);

  // ---- developer export ----
  // The controls taken over a copy of base, as one clipboard line.
  QString PresetClipboardText(const TProcPreset& base) const;
  void CopyPresetToClipboard(const TProcPreset& base) const;

  // A control another part builds whose value the records move (the preset
  // name, the source-dependent choices), under its object name; label, when
  // given, is the caption a model may change.
  void AddExternal(QWidget* control, QLabel* label = nullptr);

  // ---- parts, for the window and tests ----
  QWidget* Control(const QString& name) const { return FControls.value(name); }
  QLabel* Label(const QString& controlName) const { return FLabels.value(controlName); }
  QWidget* pnPresetList() const { return FpnPresetList; }
  // Where the source-dependent preset choices go (AUDIO Input-Output).
  QWidget* pnSourcePresets() const { return FpnSourcePresets; }
  QWidget* pnLoudnessMeters() const { return FpnLoudnessMeters; }
  QTabWidget* pcProcessor() const { return FpcProcessor; }
  QTabWidget* pcProcSubMenu() const { return FpcProcSubMenu; }
  QWidget* pgProcPresets() const { return FpgProcPresets; }
  QWidget* gbProcCmds() const { return FgbProcCmds; }

 private:
  struct TGroup {
    const char* Name;
    const char* Title;  // nullptr: no frame
    QList<const char*> Controls;
  };
  void BuildFrame(QWidget* container);
  void BuildPresetsPage();
  void BuildPage(QWidget* page, const QList<TGroup>& groups);
  QWidget* BuildGroup(const TGroup& g, QWidget* parent);
  void AddControl(const TProcField& f, QGridLayout* grid, QWidget* parent);
  void ApplyFieldRange(const TProcField& f);
  void BuildMpxOnlyList();
  void SetShown(const char* name, bool on);
  void SetLabelText(const char* controlName, const QString& text);
  void SetInputItems(bool isTv);
  void ShowSdiControls();
  // Controls of other pages: the station ID, the RadioText bit, and those
  // handed over with AddExternal.
  QWidget* External(const char* controlName) const;
  template <class T>
  T* FindExternal(const char* controlName) const {
    return qobject_cast<T*>(External(controlName));
  }
  void InvalidateShown();
  void UpdateGroups();

  void ShowField(const uint8_t* record, const TProcField& f);
  void TakeField(uint8_t* record, const TProcField& f) const;

  TProcessorPagesSetup FSetup;
  TProcModel FModel;
  QHash<QString, QWidget*> FControls;
  QHash<QString, QLabel*> FLabels;
  QHash<QString, QWidget*> FExternals;
  QHash<QString, QLabel*> FExternalLabels;
  QList<QWidget*> FMpxOnly;
  QList<const QWidget*> FFollowRds;
  // A group whose controls are all hidden on this model is hidden too.
  struct TBuiltGroup {
    QWidget* Box;
    QList<const char*> Controls;
  };
  QList<TBuiltGroup> FGroups;
  QTabWidget* FpcProcessor = nullptr;
  QTabWidget* FpcProcSubMenu = nullptr;
  QWidget* FpgProcPresets = nullptr;
  QWidget* FpgAGC = nullptr;
  QWidget* FpgMultiband = nullptr;
  QWidget* FpgBassEq = nullptr;
  QWidget* FpgProgAudioIO = nullptr;
  QWidget* FpgProcSys = nullptr;
  QWidget* FtsLoudnessLimiter = nullptr;
  QWidget* FgbProcCmds = nullptr;
  QWidget* FpnPresetList = nullptr;
  QWidget* FpnSourcePresets = nullptr;
  QWidget* FpnLoudnessMeters = nullptr;
  bool FBrillianceShown = false;
};
