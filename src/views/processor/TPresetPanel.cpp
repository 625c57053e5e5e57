#include "TPresetPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstring>

#include "FileTexts.h"
#include "ProcIni.h"
#include "TDeviceSession.h"
#include "TDialogs.h"
#include "TIniDocument.h"
#include "TPresetListBox.h"
#include "u_select_destproc.h"

namespace {
constexpr int kSetupSourceDep = 42;
constexpr int kSetupFirstSource = 38;  // analog, digital, network choices
constexpr int kPackPresets = 9;

QLayout* LayoutOf(QWidget* w) {
  return w->layout() ? w->layout() : new QVBoxLayout(w);
}

TFileDialogOptions PresetFileOptions(const QString& title, bool pack) {
  return pack ? FileOptionsFor(title, QStringLiteral("VARKOPack"), QStringLiteral("varkopack"))
              : FileOptionsFor(title, QStringLiteral("VARKO"), QStringLiteral("varko"));
}
}  // namespace

TPresetPanel::TPresetPanel(const TPresetPanelSetup& s, QObject* parent)
    : QObject(parent), FSession(*s.Session), FPresets(s.Session->PresetState()) {
  Build(s);
}

// The dialog and an unattached menu may outlive the window that parents
// them or have no parent at all.
TPresetPanel::~TPresetPanel() {
  delete FDest.data();
  if (FSave2 && !FSave2->parent()) delete FSave2.data();
}

TProcessorData& TPresetPanel::Data() const {
  return FSession.ProcData;
}

bool TPresetPanel::SourceDependent() const {
  return Data().SetupRecord.Bytes[kSetupSourceDep] != 0;
}

void TPresetPanel::Build(const TPresetPanelSetup& s) {
  FpcProcessor = s.pcProcessor;
  FpgProcPresets = s.pgProcPresets;
  QWidget* pn = s.pnPresetList;

  auto* listBox = new QWidget(pn);
  auto* col = new QVBoxLayout(listBox);
  col->setContentsMargins(0, 0, 0, 0);
  FlbOnair = new QLabel(QStringLiteral("OnAir : "), listBox);
  FlbOnair->setObjectName(QStringLiteral("lbOnair"));
  // A long name with " (src dep.)" wraps instead of being cut.
  FlbOnair->setWordWrap(true);
  col->addWidget(FlbOnair);
  auto* lbList = new QLabel(QStringLiteral("Presets"), listBox);
  lbList->setObjectName(QStringLiteral("lbPresetName"));
  col->addWidget(lbList);
  FList = new TPresetListBox(listBox);
  lbList->setBuddy(FList);
  FList->setAccessibleName(QStringLiteral("Presets"));
  // Ten lines at least; a taller window shows all of them.
  FList->setMinimumHeight(10 * TPresetLineDelegate::kItemHeight + 4);
  col->addWidget(FList, 1);
  auto* nameRow = new QHBoxLayout;
  auto* lbName = new QLabel(QStringLiteral("Name"), listBox);
  lbName->setObjectName(QStringLiteral("lbProcName"));
  FedProcName = new QLineEdit(listBox);
  FedProcName->setObjectName(QStringLiteral("edProcName"));
  FedProcName->setMaxLength(TProcPreset::kNameWidth);
  lbName->setBuddy(FedProcName);
  nameRow->addWidget(lbName);
  nameRow->addWidget(FedProcName, 1);
  col->addLayout(nameRow);
  LayoutOf(pn)->addWidget(listBox);

  QWidget* srcParent = s.pnSourcePresets ? s.pnSourcePresets : pn;
  auto* srcBox = new QWidget(srcParent);
  auto* grid = new QGridLayout(srcBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnStretch(2, 1);  // a wider page keeps each list beside its caption
  FcbDepPresets = new QCheckBox(QStringLiteral("Source dependent presets"), srcBox);
  FcbDepPresets->setObjectName(QStringLiteral("cbDepPresets"));
  grid->addWidget(FcbDepPresets, 0, 0, 1, 2);
  const char* names[3] = {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"};
  const char* captions[3] = {"Preset for analog", "Preset for digital", "Preset for network"};
  for (int i = 0; i < 3; ++i) {
    auto* lb = new QLabel(QString::fromLatin1(captions[i]), srcBox);
    FlbSource[i] = lb;
    FcbSource[i] = new QComboBox(srcBox);
    FcbSource[i]->setObjectName(QString::fromLatin1(names[i]));
    FcbSource[i]->setEnabled(false);
    lb->setBuddy(FcbSource[i]);
    grid->addWidget(lb, i + 1, 0);
    grid->addWidget(FcbSource[i], i + 1, 1);
  }
  LayoutOf(srcParent)->addWidget(srcBox);
  connect(FcbDepPresets, &QCheckBox::toggled, this, [this] { cbDepPresetsClick(); });

  QWidget* cmdParent = s.gbProcCmds ? s.gbProcCmds : pn;
  auto* cmdBox = new QWidget(cmdParent);
  auto* row = new QHBoxLayout(cmdBox);
  row->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), cmdBox);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
  };
  FbtReadProcessor = button("btReadProcessor", "read");
  FbtUpdate = button("cxButton9", "Update");
  FbtSaveProcOnair = button("btSaveProcOnair", "Save Onair");
  FbtSaveProcOnair->setEnabled(false);
  LayoutOf(cmdParent)->addWidget(cmdBox);
  connect(FbtReadProcessor, &QPushButton::clicked, this, [this] { btReadProcessorClick(); });
  connect(FbtUpdate, &QPushButton::clicked, this, [this] { btUpdateOnair(true); });
  connect(FbtSaveProcOnair, &QPushButton::clicked, this, [this] { btSaveProcOnairClick(); });
  connect(FList, &TPresetListBox::DblClick, this, [this] { lvPresetNameDblClick(); });

  if (FpcProcessor)
    connect(FpcProcessor, &QTabWidget::currentChanged, this, [this] { pcProcessorChange(); });

  // "Save Preset to disk" gets one item per listed user or modified preset.
  FSave2 = new QMenu(QStringLiteral("Save Preset to disk"), s.ProcessorMenu);
  FSave2->setObjectName(QStringLiteral("Save2"));
  FbtLoadProcess = new QAction(QStringLiteral("Load preset to OnAir"), this);
  FbtLoadProcess->setObjectName(QStringLiteral("btLoadProcess"));
  FLoadAllPresets = new QAction(QStringLiteral("Load all presets"), this);
  FLoadAllPresets->setObjectName(QStringLiteral("LoadAllPresets1"));
  if (s.ProcessorMenu) {
    s.ProcessorMenu->addMenu(FSave2);
    s.ProcessorMenu->addAction(FbtLoadProcess);
    s.ProcessorMenu->addAction(FLoadAllPresets);
  }
  connect(FbtLoadProcess, &QAction::triggered, this, [this] { Load2Click(); });
  connect(FLoadAllPresets, &QAction::triggered, this, [this] { LoadAllPresets1Click(); });

  FDest = new TfrmDestPreset(s.DialogParent);
  pcProcessorChange();
}

QList<TPresetPanel::TMovedControl> TPresetPanel::MovedControls() const {
  QList<TMovedControl> c{{FedProcName, nullptr}, {FcbDepPresets, nullptr}};
  for (int i = 0; i < 3; ++i) c.append({FcbSource[i], FlbSource[i]});
  return c;
}

// ---------------------------------------------------------------------------
// Lists

void TPresetPanel::FillPresetLists() {
  FDest->Clear();
  FList->setUpdatesEnabled(false);
  FList->clear();
  for (int i = 0; i < 3; ++i)
    if (QComboBox* c = SourceCombo(i)) c->clear();
  FSave2->clear();

  const QStringList names = FPresets.ListNames();
  FList->addItems(names);
  MarkLoadedEntries();
  for (int i = 0; i < 3; ++i)
    if (QComboBox* c = SourceCombo(i)) c->addItems(names);
  // A refilled list would otherwise select its first name, and the next
  // "Update" of the setup would put that preset on air.
  ShowSourceChoices();
  FDest->SetNames(FPresets.DestinationNames());
  const QStringList texts = FPresets.SaveMenuTexts();
  for (int k = 0; k < texts.size(); ++k) {
    QAction* a = FSave2->addAction(texts[k]);
    connect(a, &QAction::triggered, this, [this, k] { ProcSave1Click(k); });
  }
  FList->setUpdatesEnabled(true);
  SelectRemembered();
}

void TPresetPanel::ShowSourceChoices() {
  const TProcSetup& setup = Data().SetupRecord;
  for (int i = 0; i < 3; ++i) {
    QComboBox* c = SourceCombo(i);
    if (!c) continue;
    const int index = setup.Bytes[kSetupFirstSource + i];
    c->setCurrentIndex(index < c->count() ? index : -1);
  }
  cbDepPresetsClick();
}

// Entries a preset pack put into the table are not on the device: the line
// says so, in words for a screen reader too.
void TPresetPanel::MarkLoadedEntries() {
  for (int row = 0; row < FList->count(); ++row) {
    const bool loaded = FPresets.LoadedFromFile(row + 1);
    QListWidgetItem* item = FList->item(row);
    item->setData(TPresetLineDelegate::kNotOnDeviceRole, loaded);
    item->setToolTip(loaded ? NotOnDeviceText() : QString());
    item->setData(Qt::AccessibleDescriptionRole, loaded ? NotOnDeviceText() : QString());
  }
}

QString TPresetPanel::NotOnDeviceText() {
  return QStringLiteral("Loaded from a file, not on the device");
}

QString TPresetPanel::SendLoadedQuestion(const QString& name) {
  return QStringLiteral(
             "\"%1\" was loaded from a file; the device holds its own preset in this slot.\r\n"
             "Send the loaded values as the on-air preset?")
      .arg(name.trimmed());
}

void TPresetPanel::ClearViews() {
  FList->clear();
  for (int i = 0; i < 3; ++i)
    if (QComboBox* c = SourceCombo(i)) c->clear();
}

void TPresetPanel::DeviceViewReset() {
  ClearViews();
  FcbDepPresets->setChecked(false);
  FedProcName->clear();
  FlbOnair->setText(QStringLiteral("OnAir : "));
  FDest->Clear();
  FSave2->clear();
  FbtSaveProcOnair->setEnabled(false);
}

void TPresetPanel::SelectRemembered() {
  const int r = FPresets.Remembered();
  if (r >= 0 && r < FList->count()) {
    FList->setCurrentRow(r);
  } else {
    FList->clearSelection();
    FList->setCurrentRow(-1);
  }
}

void TPresetPanel::ShowRead() {
  // The selected input stands for the input on air until a meter reply
  // names it, so that a source-dependent activation writes a byte the
  // device acts on.
  FSession.TakeProcessorRead();
  FillPresetLists();
  ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
  if (Hooks.SetupToControls) Hooks.SetupToControls();
  TakeShownSnapshot();
  FDeviceSetup = Data().SetupRecord;
}

QString TPresetPanel::OnAirText(const TProcPreset& p, bool sourceDependent) {
  QString t = QStringLiteral("OnAir : ") + PresetName(p);
  if (sourceDependent) t += QStringLiteral(" (src dep.)");
  return t;
}

void TPresetPanel::ShowPreset(const TProcPreset& entry, int listIndex) {
  if (Hooks.ShowPreset) Hooks.ShowPreset(entry);
  FedProcName->setText(PresetName(entry));
  FedProcName->setCursorPosition(0);  // a narrow box shows the name's start
  FlbOnair->setText(OnAirText(entry, SourceDependent()));
  FbtSaveProcOnair->setEnabled(listIndex == TPresetManager::kModifiedListIndex);
  TakeShownSnapshot();
}

// ---------------------------------------------------------------------------
// Putting presets on air

void TPresetPanel::lvPresetNameDblClick() {
  if (!FList->hasFocus() || FActivating) return;
  const int a = FList->SelectedRow();
  if (a == -1 || a == FPresets.Remembered()) return;
  // The writes below keep handling events: no second activation meanwhile.
  FActivating = true;
  FList->SetReadOnly(true);
  if (FPresets.LoadedFromFile(a + 1)) {
    ActivateLoaded(a);
  } else {
    ShowPreset(Data().PresetTable[a + 1], a);
    ActivateStored(a);
  }
  FList->SetReadOnly(false);
  FActivating = false;
}

// The device puts its own stored preset on air; that is what the controls
// show.
void TPresetPanel::ActivateStored(int a) {
  switch (FSession.ActivatePreset(a)) {
    case TPresetManager::TActivate::Done: {
      const int input = FPresets.CurrentInput();
      if (QComboBox* c = SourceDependent() ? SourceCombo(input) : nullptr) c->setCurrentIndex(a);
      break;
    }
    case TPresetManager::TActivate::Failed:
    case TPresetManager::TActivate::Unchanged:
      // The device kept its preset: so do the list and the controls.
      SelectRemembered();
      ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
      break;
  }
}

// A slot of a loaded pack holds values the device does not have: putting
// the slot on air would play the device's own preset under the file's name.
// The file's values go on air only as the modified preset, after a question.
void TPresetPanel::ActivateLoaded(int a) {
  const TProcPreset loaded = Data().PresetTable[a + 1];
  const bool yes = TDialogs::Current().MessageDlg(SendLoadedQuestion(PresetName(loaded)),
                                                  TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
  if (yes && FSession.LoadToOnAir(loaded)) {
    FillPresetLists();
  } else {
    SelectRemembered();
  }
  ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
}

bool TPresetPanel::PresetsTabShown() const {
  return !FpcProcessor || !FpgProcPresets || FpcProcessor->currentWidget() == FpgProcPresets;
}

void TPresetPanel::btUpdateOnair(bool bySender) {
  if (bySender && !PresetsTabShown()) {
    TProcSetup& setup = Data().SetupRecord;
    if (Hooks.SetupFromControls) Hooks.SetupFromControls();
    if (FDeviceSetup && std::memcmp(FDeviceSetup->Bytes, setup.Bytes, kSetupSize) == 0) {
      Status(NothingToSendText());
      return;
    }
    // A new choice for the input on air (or for all inputs) makes the
    // device switch presets: the list and the controls follow, so that the
    // next preset "Update" starts from what is really on air.
    if (!FSession.SendSetup(setup)) return;  // the transfer said why
    FDeviceSetup = setup;
    Status(QStringLiteral("Setup sent"));
    TakeShownSnapshot();
    if (FSession.FollowSetup()) FollowOnAir();
    return;
  }
  // Start from the on-air entry so that what the controls do not show
  // travels back unchanged.
  TProcPreset p = Data().PresetTable[kOnAirEntry];
  if (Hooks.PresetFromControls) Hooks.PresetFromControls(p);
  SetPresetName(p, FedProcName->text());
  const TPresetManager::TUpdate sent = FSession.SendOnAir(p, !bySender);
  if (sent == TPresetManager::TUpdate::Unchanged && bySender) Status(NothingToSendText());
  if (sent != TPresetManager::TUpdate::Sent) return;
  if (bySender) Status(QStringLiteral("Preset sent"));
  FillPresetLists();
  ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
}

void TPresetPanel::btSaveProcOnairClick() {
  // Storing reads the processor back, which refills every control.
  if (HasUnsentEdits() &&
      TDialogs::Current().MessageDlg(SaveOnairDiscardQuestion(), TDlgKind::Confirmation,
                                     mbYes | mbNo, mbNo) != mrYes)
    return;
  if (FDest->Execute() != mrOk) return;
  const int k = FDest->Selected();
  const bool stored = FSession.StorePreset(k);
  ShowRead();
  Status(stored ? StoredText(k) : StoreFailedText(k));
}

void TPresetPanel::btReadProcessorClick() {
  if (HasUnsentEdits() &&
      TDialogs::Current().MessageDlg(DiscardEditsQuestion(), TDlgKind::Confirmation, mbYes | mbNo,
                                     mbNo) != mrYes)
    return;
  const bool ok = FSession.ReadProcessor();
  ShowRead();
  Status(ok ? QStringLiteral("Processor read") : ReadFailedText());
}

bool TPresetPanel::HasUnsentEdits() const {
  if (FList->count() == 0 || FShown.isEmpty()) return false;  // nothing shown: nothing to lose
  return FedProcName->text().toUtf8() +
             (Hooks.ControlsSnapshot ? Hooks.ControlsSnapshot() : QByteArray()) !=
         FShown;
}

void TPresetPanel::TakeShownSnapshot() {
  FShown = FedProcName->text().toUtf8() +
           (Hooks.ControlsSnapshot ? Hooks.ControlsSnapshot() : QByteArray());
}

QString TPresetPanel::SavedText(const QString& path) {
  return QStringLiteral("Saved %1").arg(QFileInfo(path).fileName());
}
QString TPresetPanel::LoadedText(const QString& path) {
  return QStringLiteral("Loaded %1").arg(QFileInfo(path).fileName());
}
QString TPresetPanel::StoredText(int userSlot) {
  return QStringLiteral("Stored into USER %1").arg(userSlot + 1);
}
QString TPresetPanel::StoreFailedText(int userSlot) {
  return QStringLiteral(
             "Save Onair failed: the device did not confirm USER %1; the preset on air is "
             "unchanged, USER %1 may hold the old or the new values (read to see)")
      .arg(userSlot + 1);
}
QString TPresetPanel::ReadFailedText() {
  return QStringLiteral(
      "Reading the processor failed: nothing was sent to the device, its settings are "
      "unchanged; the values shown are incomplete (read again)");
}
QString TPresetPanel::SaveOnairDiscardQuestion() {
  return QStringLiteral(
      "The controls hold changes not sent to the device. \"Save Onair\" stores the preset the "
      "device plays and reads the processor back. Discard the changes?");
}

QString TPresetPanel::NothingToSendText() {
  return QStringLiteral("Nothing to send");
}

QString TPresetPanel::DiscardEditsQuestion() {
  return QStringLiteral(
      "The controls hold changes not sent to the device. Discard them and read the processor?");
}

void TPresetPanel::FollowOnAir() {
  if (FActivating || FList->SelectedRow() == FPresets.Remembered()) return;
  if (FPresets.Remembered() < 0) return;
  SelectRemembered();
  ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
}

// ---------------------------------------------------------------------------
// Processor tabs

void TPresetPanel::pcProcessorChange() {
  const bool presets = PresetsTabShown();
  FbtSaveProcOnair->setVisible(presets);
  if (presets && FList->isVisible() && FList->isEnabled()) FList->setFocus();
}

// The choices reach the device only through "Update" on a setup tab.
void TPresetPanel::cbDepPresetsClick() {
  for (QComboBox* c : FcbSource) c->setEnabled(FcbDepPresets->isChecked());
}

// ---------------------------------------------------------------------------
// Preset files

void TPresetPanel::ProcSave1Click(int k) {
  const QList<QAction*> items = FSave2->actions();
  if (k < 0 || k >= items.size() || k >= kPackPresets) return;
  TFileDialogOptions o = PresetFileOptions(QStringLiteral("Save Preset"), false);
  o.FileName = items[k]->text().replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
  QString path = TDialogs::Current().SaveFileName(o);
  if (path.isEmpty()) return;
  path = WithDefaultSuffix(path, QStringLiteral("varko"));
  TIniDocument ini;
  ini.Load(path);  // a missing file starts empty; other sections of an existing one stay
  WritePresetIni(Data().PresetTable[kFirstUserEntry + k], ini);
  // A save the user asked for that did not reach the disk must not pass
  // unnoticed.
  if (!ini.Save(path))
    TDialogs::Current().MessageDlg(WriteFailedText(path), TDlgKind::Error, mbOK);
  else
    Status(SavedText(path));
}

void TPresetPanel::Load2Click() {
  const QString path =
      TDialogs::Current().OpenFileName(PresetFileOptions(QStringLiteral("Load Preset"), false));
  if (path.isEmpty()) return;
  TProcPreset p;
  if (const TFileVerdict v = ReadPresetFile(path, p); v.Refused()) {
    Status(NotLoadedStatus(path));
    TDialogs::Current().MessageDlg(NotLoadedText(v.Why), TDlgKind::Error, mbOK);
    return;
  }
  // Activated whether or not the list has the focus: otherwise the controls
  // would send what they showed before over the loaded preset.
  const bool sent = FSession.LoadToOnAir(p);
  FillPresetLists();
  ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
  Status(LoadedText(path) +
         (sent ? QStringLiteral(", sent on air") : QStringLiteral(", sending it on air failed")));
}

void TPresetPanel::LoadAllPresets1Click() {
  const QString path =
      TDialogs::Current().OpenFileName(PresetFileOptions(QStringLiteral("Load All Presets"), true));
  if (path.isEmpty()) return;
  // A pack with one bad entry is refused whole: half a pack in the list
  // would mix the file's presets with what the table held.
  TProcPreset read[kPackSize];
  if (const TFileVerdict v = ReadPackFile(path, read); v.Refused()) {
    Status(NotLoadedStatus(path));
    TDialogs::Current().MessageDlg(NotLoadedText(v.Why), TDlgKind::Error, mbOK);
    return;
  }
  const QList<TProcPreset> pack(std::begin(read), std::end(read));
  const int taken = FSession.TakePresetPack(pack);
  if (taken > 0) {
    FillPresetLists();
    ShowPreset(Data().PresetTable[kOnAirEntry], FPresets.Remembered());
  }
  Status(taken > 0 ? LoadedText(path) + QStringLiteral(" (%1 presets, not sent)").arg(taken)
                   : QStringLiteral("No preset loaded from %1").arg(QFileInfo(path).fileName()));
}
