#include "TProcessorPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "AnsiText.h"
#include "FileTexts.h"
#include "ProcIni.h"
#include "TDialogs.h"
#include "TScrollPage.h"

namespace {
// What a control showed and the stored value behind it: a control the user
// did not touch gives the stored value back, so a value the control cannot
// show (below its minimum, or finer than its decimals) is never changed by
// showing it and pressing "Update".
constexpr const char* kRawProp = "lumoRaw";
constexpr const char* kShownProp = "lumoShown";
constexpr const char* kOutOfRangeProp = "lumoOutOfRange";

QString Text(const char* s) {
  return QString::fromUtf8(s);
}

QString QuadText(quint32 a) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(a >> 24)
      .arg((a >> 16) & 0xFF)
      .arg((a >> 8) & 0xFF)
      .arg(a & 0xFF);
}

QStringList InputNames(bool isTv) {
  return {QStringLiteral("Analog input"), QStringLiteral("AES EBU"),
          isTv ? QStringLiteral("SDI Audio") : QStringLiteral("Network")};
}

// The first octet field of an address control carries its caption; the
// other three belong to it.
bool IsAddressHead(const TProcField& f) {
  return f.Ctl != TControlKind::Address || f.Caption != nullptr;
}

// The field that describes a control, whatever the model.
const TProcField* ControlField(const char* name) {
  for (auto table : {SetupFields(), PresetFields()})
    for (const TProcField& f : table)
      if (f.Control && qstrcmp(f.Control, name) == 0) return &f;
  return nullptr;
}

// A stored value outside the control's range is shown as the nearest limit;
// the control says so, or the user would take the limit for the device's value.
// Only where the byte means this field on this model: elsewhere the hidden
// control merely carries the byte.
void MarkOutOfRange(QDoubleSpinBox* se, double stored, bool meant) {
  const double half = 0.5 * std::pow(10.0, -se->decimals());
  const bool outside = meant && (stored < se->minimum() - half || stored > se->maximum() + half);
  if (!outside && !se->property(kOutOfRangeProp).toBool()) return;
  se->setProperty(kOutOfRangeProp, outside);
  if (!outside) {
    se->setToolTip(QString());
    se->setAccessibleDescription(QString());
    se->setPalette(QPalette());
    return;
  }
  const QString text = TProcessorPages::OutOfRangeText(stored, se->decimals());
  se->setToolTip(text);
  se->setAccessibleDescription(text);
  QPalette pal = se->palette();
  pal.setColor(QPalette::Base, QColor(255, 214, 150));
  se->setPalette(pal);
}

void Remember(QWidget* w, int raw, const QVariant& shown) {
  w->setProperty(kRawProp, raw);
  w->setProperty(kShownProp, shown);
}

bool Untouched(const QWidget* w, const QVariant& now) {
  const QVariant shown = w->property(kShownProp);
  return shown.isValid() && w->property(kRawProp).isValid() && shown == now;
}

// A caption that keeps to one line where the page has the room and wraps
// below it (a plain word-wrapped label asks for a column a quarter as wide).
class TCaption : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int w = fontMetrics().size(Qt::TextSingleLine, text()).width() + 2 * margin() + m.left() +
                  m.right();
    return {w, heightForWidth(w)};
  }
};

void CompactTabs(QTabWidget* tabs) {
  // Narrow tab padding: beside the meters all four captions fit whole at the
  // default window size. Never scroll arrows over a caption: in a narrower
  // window the captions are shortened (the tooltip says them whole).
  tabs->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 3px; }"));
  tabs->setUsesScrollButtons(false);
  tabs->setElideMode(Qt::ElideRight);
}

QWidget* AddTab(QTabWidget* tabs, const char* name, const QString& caption) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, caption);
  tabs->setTabToolTip(tabs->count() - 1, caption);
  return page;
}

}  // namespace

TProcessorPages::TProcessorPages(QWidget* container, const TProcessorPagesSetup& setup,
                                 QObject* parent)
    : QObject(parent), FSetup(setup) {
  if (FSetup.edStationID) FExternals.insert(QStringLiteral("edStationID"), FSetup.edStationID);
  if (FSetup.cbRtEnabled) FExternals.insert(QStringLiteral("cbRtEnabled"), FSetup.cbRtEnabled);
  BuildFrame(container);
  BuildPresetsPage();
  BuildPage(FpgAGC,
            {{"gbAgc", nullptr, {"seAGCDrive", "seAGCRelSpeed", "seGateLevel", "seBandLink"}}});
  BuildPage(FpgMultiband, {{"gbMultiband",
                            nullptr,
                            {"seMultibandDrive", "seBandThr1", "seBandThr2", "seBandThr3",
                             "seBandThr4", "seBandThr5", "seBandThr6", "cbDenoiser",
                             "seMultibandRelease", "seFinalClipDrive", "seBrilliance"}}});
  BuildPage(FpgBassEq, {{"gbBassEq",
                         nullptr,
                         {"seBassEq", "seBasseq_q", "seBasseq_Freq", "sePunchEnh",
                          "seBassClipperThr", "seBassClipperSoftness"}}});
  // One column per page: the window is too narrow for two columns of
  // captions at the default fonts, so the longer pages scroll.
  BuildPage(
      FpgProgAudioIO,
      {{"gbInputs",
        "Inputs",
        {"cbAudioInput", "seAnalogInputLevel", "seDigitalInputLevel", "seBypassInputLevel",
         "seNetworkInputLevel", "cbInputHPF"}},
       {"gbOutputs",
        "Outputs",
        {"seAudioOutputLevel", "seDigAudioOutputLevel", "cbAudioOutputMode", "cbAudioOutDeemph"}},
       {"gbSdi", "SDI", {"seSdiDelay", "seAuxAudioDelay", "seSDIOutLev", "cbSdiDelayMode"}},
       {"gbAudioBackup",
        "Backup",
        {"cbAudioBackupEnabled", "cbMainAudioInput", "cbBackAudioInput", "cbThirdInput",
         "seAlmTimeout", "seBackTimeout", "seAlmThreshold"}}});
  // The source-dependent preset choices belong to the preset list's panel;
  // they go between the SDI and backup groups.
  FpnSourcePresets = new QGroupBox(QStringLiteral("Presets"));
  FpnSourcePresets->setObjectName(QStringLiteral("pnSourcePresets"));
  new QVBoxLayout(FpnSourcePresets);
  for (const TBuiltGroup& g : std::as_const(FGroups))
    if (g.Box->objectName() == QLatin1String("gbAudioBackup")) {
      auto* col = static_cast<QVBoxLayout*>(g.Box->parentWidget()->layout());
      col->insertWidget(col->indexOf(g.Box), FpnSourcePresets);
    }
  BuildPage(FpgProcSys, {{"gbStereo",
                          "MPX",
                          {"cbRdsEnabled", "seRdsLevel", "seProcPilotLevel", "seProcPilotPhase",
                           "cbModulationType", "cbProcPreemphasis", "seMpxOutputLevel",
                           "seMpxAudioLevel", "cbMpxLimiter", "seMpxPower"}},
                         {"gbNetwork",
                          "Network",
                          {"edProcessorIp", "edNetMask", "edProcessorGateway", "seProcNetPort"}}});

  // The loudness limiter: its two controls on top, the meters below.
  QWidget* limiter = FtsLoudnessLimiter;
  auto* col = new QVBoxLayout(limiter);
  col->setContentsMargins(4, 4, 4, 4);
  col->addWidget(
      BuildGroup({"gbLoudness", nullptr, {"cbLoudnessLmiter", "seLoudnessLevel"}}, limiter));
  FpnLoudnessMeters = new QWidget(limiter);
  FpnLoudnessMeters->setObjectName(QStringLiteral("pnLoudnessMeters"));
  col->addWidget(FpnLoudnessMeters, 1);

  BuildMpxOnlyList();
  if (auto* backup = qobject_cast<QCheckBox*>(Control(QStringLiteral("cbAudioBackupEnabled"))))
    connect(backup, &QCheckBox::toggled, this, [this] { cbAudioBackupEnabledClick(); });

  // Start: no MPX, no TV, before 3.2, Brilliance hidden.
  ApplyMpxLayout(false);
  ApplyTvLayout(false);
  SetConform32xx(false);
  SetShown("seBrilliance", false);
  cbAudioBackupEnabledClick();
  FpcProcSubMenu->setCurrentIndex(0);
}

TProcessorPages::~TProcessorPages() = default;

// ---------------------------------------------------------------------------
// Building

// The tabs and, under them, the command group: the commands ("read",
// "Update", "Save Onair") stay in view whatever tab is shown, since "Update"
// sends the setup from the setup tabs too; the pages scroll inside the tabs.
void TProcessorPages::BuildFrame(QWidget* container) {
  auto* col = new QVBoxLayout(container);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  FpcProcessor = new QTabWidget(container);
  FpcProcessor->setObjectName(QStringLiteral("pcProcessor"));
  col->addWidget(FpcProcessor, 1);
  CompactTabs(FpcProcessor);
  FpgProcPresets = AddTab(FpcProcessor, "pgProcPresets", QStringLiteral("Processor Presets"));
  FpgProgAudioIO = AddTab(FpcProcessor, "pgProgAudioIO", QStringLiteral("AUDIO Input-Output"));
  FpgProcSys = AddTab(FpcProcessor, "pgProcSys", QStringLiteral("System"));
  FtsLoudnessLimiter = AddTab(FpcProcessor, "tsLoudnessLimiter", QStringLiteral("ITU1770 Limiter"));

  FpcProcSubMenu = new QTabWidget(FpgProcPresets);
  FpcProcSubMenu->setObjectName(QStringLiteral("pcProcSubMenu"));
  FpgAGC = AddTab(FpcProcSubMenu, "pgAGC", QStringLiteral("AGC"));
  FpgMultiband = AddTab(FpcProcSubMenu, "pgMultiband", QStringLiteral("Multiband"));
  FpgBassEq = AddTab(FpcProcSubMenu, "pgBassEq", QStringLiteral("Bass EQ"));
  CompactTabs(FpcProcSubMenu);

  FgbProcCmds = new QGroupBox(container);
  FgbProcCmds->setObjectName(QStringLiteral("gbProcCmds"));
  (new QHBoxLayout(FgbProcCmds))->setContentsMargins(4, 2, 4, 2);
  col->addWidget(FgbProcCmds);
}

void TProcessorPages::BuildPresetsPage() {
  QWidget* presets = FpgProcPresets;
  QTabWidget* sub = FpcProcSubMenu;
  auto* grid = new QGridLayout(presets);
  grid->setContentsMargins(2, 4, 2, 4);
  grid->setHorizontalSpacing(4);
  // The preset list (name box above it) sits left of the sub-pages.
  FpnPresetList = new QWidget(presets);
  FpnPresetList->setObjectName(QStringLiteral("pnPresetList"));
  FpnPresetList->setMinimumWidth(116);
  FpnPresetList->setMaximumWidth(160);  // 16-character names; the rest is for the sub-pages
  grid->addWidget(FpnPresetList, 0, 0);
  grid->addWidget(sub, 0, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(0, 1);
}

void TProcessorPages::BuildPage(QWidget* page, const QList<TGroup>& groups) {
  QWidget* content = ScrollPage(page, TScrollWay::DownOnly);
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(2, 4, 2, 4);
  col->setSpacing(4);
  for (const TGroup& g : groups) col->addWidget(BuildGroup(g, content));
  col->addStretch(1);
}

QWidget* TProcessorPages::BuildGroup(const TGroup& g, QWidget* parent) {
  QWidget* box = g.Title ? new QGroupBox(QLatin1String(g.Title), parent) : new QWidget(parent);
  box->setObjectName(QLatin1String(g.Name));
  FGroups.append({box, g.Controls});
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(4, g.Title ? 2 : 0, 4, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  // Captions, then values beside them; a wider page widens the empty third
  // column, so each value stays next to its caption.
  grid->setColumnStretch(2, 1);
  for (const char* name : g.Controls) {
    const TProcField* f = ControlField(name);
    Q_ASSERT_X(f, "TProcessorPages", name);
    if (f) AddControl(*f, grid, box);
  }
  return box;
}

void TProcessorPages::AddControl(const TProcField& f, QGridLayout* grid, QWidget* parent) {
  const QString name = QLatin1String(f.Control);
  const int row = grid->rowCount();
  QWidget* w = nullptr;
  switch (f.Ctl) {
    case TControlKind::Check: {
      auto* cb = new QCheckBox(Text(f.Caption), parent);
      cb->setObjectName(name);
      grid->addWidget(cb, row, 0, 1, 2);
      FControls.insert(name, cb);
      return;
    }
    case TControlKind::Spin: {
      auto* se = new QDoubleSpinBox(parent);
      QLocale c = QLocale::c();
      c.setNumberOptions(QLocale::OmitGroupSeparator);
      se->setLocale(c);
      se->setAlignment(Qt::AlignRight);
      se->setAccelerated(true);
      w = se;
      break;
    }
    case TControlKind::Combo: {
      auto* cb = new QComboBox(parent);
      if (f.Items) cb->addItems(QString::fromUtf8(f.Items).split(QLatin1Char('|')));
      w = cb;
      break;
    }
    case TControlKind::Address:
    case TControlKind::NetMask: {
      auto* ed = new QLineEdit(parent);
      static const QRegularExpression kDotted(
          QStringLiteral("^((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){0,3}(25[0-5]|2[0-4]\\d|"
                         "1\\d\\d|[1-9]?\\d)?$"));
      ed->setValidator(new QRegularExpressionValidator(kDotted, ed));
      ed->setMaxLength(15);
      ed->setPlaceholderText(QStringLiteral("0.0.0.0"));
      w = ed;
      break;
    }
    case TControlKind::External:
      return;
  }
  w->setObjectName(name);
  // Narrow numbers, wider lists; the captions take the rest of the row.
  // (At the default window size a caption such as "Band 1 Compressor Threshold dB" then
  // takes two lines beside its number, not three.)
  w->setFixedWidth(f.Ctl == TControlKind::Spin ? 64 : f.Ctl == TControlKind::Combo ? 160 : 120);
  auto* label = new TCaption(Text(f.Caption), parent);
  label->setWordWrap(true);  // long captions take two lines in the narrow sub-pages
  label->setObjectName(f.LabelName ? QLatin1String(f.LabelName) : QStringLiteral("lb_") + name);
  label->setBuddy(w);
  grid->addWidget(label, row, 0);
  grid->addWidget(w, row, 1, Qt::AlignRight);
  FControls.insert(name, w);
  FLabels.insert(name, label);
  ApplyFieldRange(f);
  if (auto* se = qobject_cast<QDoubleSpinBox*>(w)) se->setValue(f.Start);
}

// Range, decimals and step of a spin box for the current model.
void TProcessorPages::ApplyFieldRange(const TProcField& f) {
  auto* se = qobject_cast<QDoubleSpinBox*>(Control(QLatin1String(f.Control)));
  if (!se) return;
  const int decimals = FieldDecimals(f, FModel);
  se->setDecimals(decimals);
  se->setSingleStep(std::pow(10.0, -decimals));
  se->setRange(f.Min, FieldMax(f, FModel));
}

void TProcessorPages::BuildMpxOnlyList() {
  // Fixed order; the labels are those of the controls before them.
  static const char* const kNames[] = {
      "cbAudioOutDeemph", "cbAudioOutputMode", "cxLabel23",        "cxLabel24",
      "cbRdsEnabled",     "seRdsLevel",        "seProcPilotLevel", "seProcPilotPhase",
      "cbModulationType", "cbProcPreemphasis", "seMpxOutputLevel", "seMpxAudioLevel",
      "lbRdsLevel",       "cxLabel15",         "cxLabel16",        "cxLabel40",
      "cxLabel41",        "cxLabel25",         "cxLabel26"};
  for (const char* n : kNames) {
    const QString name = QLatin1String(n);
    QWidget* w = Control(name);
    if (!w)
      for (QLabel* l : std::as_const(FLabels))
        if (l->objectName() == name) w = l;
    if (!w) continue;
    if (name == QLatin1String("cbRdsEnabled") || name == QLatin1String("seRdsLevel") ||
        name == QLatin1String("lbRdsLevel"))
      FFollowRds.append(w);
    FMpxOnly.append(w);
  }
}

// ---------------------------------------------------------------------------
// Model-dependent layout

void TProcessorPages::SetShown(const char* name, bool on) {
  const QString n = QLatin1String(name);
  if (QWidget* w = Control(n)) w->setVisible(on);
  if (QLabel* l = Label(n)) l->setVisible(on);
}

void TProcessorPages::SetLabelText(const char* controlName, const QString& text) {
  QLabel* label = Label(QLatin1String(controlName));
  if (!label) label = FExternalLabels.value(QLatin1String(controlName));
  if (label) label->setText(text);
}

void TProcessorPages::UpdateGroups() {
  for (const TBuiltGroup& g : std::as_const(FGroups)) {
    bool any = false;
    for (const char* n : g.Controls)
      if (QWidget* w = Control(QLatin1String(n))) any = any || !w->isHidden();
    g.Box->setVisible(any);
  }
}

void TProcessorPages::InvalidateShown() {
  for (QWidget* w : std::as_const(FControls)) {
    w->setProperty(kRawProp, QVariant());
    w->setProperty(kShownProp, QVariant());
  }
}

void TProcessorPages::SetHasRds(bool on) {
  FModel.HasRds = on;
}

void TProcessorPages::ApplyMpxLayout(bool isMpx) {
  FModel.IsMpx = isMpx;
  InvalidateShown();
  for (QWidget* w : std::as_const(FMpxOnly)) w->setVisible(FollowsRds(w) ? FModel.HasRds : isMpx);
  SetShown("cbDenoiser", !isMpx);
  ShowSdiControls();
  for (const TProcField& f : PresetFields()) ApplyFieldRange(f);
  UpdateGroups();
}

void TProcessorPages::ApplyTvLayout(bool isTv) {
  FModel.IsTV = isTv;
  InvalidateShown();
  ShowSdiControls();
  if (FSetup.lbNetInput)
    FSetup.lbNetInput->setText(isTv ? QStringLiteral("SDI") : QStringLiteral("NET"));
  SetInputItems(isTv);
  SetLabelText("cbNetworkProc", isTv ? QStringLiteral("Preset for SDI input")
                                     : QStringLiteral("Preset for network"));
  UpdateGroups();
}

// The SDI block is a TV model's; on a model that also has the MPX generator
// those bytes carry the generator's settings, so SDI edits could never be
// sent: the controls are not offered there.
void TProcessorPages::ShowSdiControls() {
  for (const char* n : {"seSdiDelay", "seAuxAudioDelay", "seSDIOutLev", "cbSdiDelayMode"})
    SetShown(n, Applies(TModelCond::TvNotMpx, FModel));
}

void TProcessorPages::SetNetInputLamp(QLabel* lamp) {
  FSetup.lbNetInput = lamp;
  if (lamp) lamp->setText(FModel.IsTV ? QStringLiteral("SDI") : QStringLiteral("NET"));
}

void TProcessorPages::SetInputItems(bool isTv) {
  const QStringList items = InputNames(isTv);
  for (const char* n : {"cbMainAudioInput", "cbBackAudioInput", "cbAudioInput", "cbThirdInput"}) {
    auto* cb = qobject_cast<QComboBox*>(Control(QLatin1String(n)));
    if (!cb) continue;
    for (int i = 0; i < items.size() && i < cb->count(); ++i) cb->setItemText(i, items[i]);
  }
}

void TProcessorPages::SetConform32xx(bool on) {
  FModel.Conform32xx = on;
  InvalidateShown();
  FpcProcessor->setTabVisible(FpcProcessor->indexOf(FtsLoudnessLimiter), on && !FModel.IsMpx);
  for (const char* n : {"seMpxPower", "cbMpxLimiter"}) SetShown(n, on && FModel.IsMpx);
  for (const char* n : {"cbInputHPF", "cbThirdInput"}) SetShown(n, on);
  SetLabelText("cbMainAudioInput",
               on ? QStringLiteral("Audio Source 1") : QStringLiteral("Main Audio Input"));
  SetLabelText("cbBackAudioInput",
               on ? QStringLiteral("Audio Source 2") : QStringLiteral("Backup Audio Input"));
  for (const TProcField& f : SetupFields()) ApplyFieldRange(f);
  UpdateGroups();
}

void TProcessorPages::ApplyBrillianceRule(int firmwareNumber, bool settingEnabled) {
  FBrillianceShown = !FModel.IsMpx && (firmwareNumber >= 3107 || settingEnabled);
  SetShown("seBrilliance", FBrillianceShown);
}

// ---------------------------------------------------------------------------
// Records <-> controls

QWidget* TProcessorPages::External(const char* controlName) const {
  return FExternals.value(QLatin1String(controlName));
}

void TProcessorPages::AddExternal(QWidget* control, QLabel* label) {
  FExternals.insert(control->objectName(), control);
  if (label) FExternalLabels.insert(control->objectName(), label);
}

void TProcessorPages::ShowField(const uint8_t* rec, const TProcField& f) {
  if (!f.Control || !ShownFor(f, FModel) || !IsAddressHead(f)) return;
  QWidget* w =
      f.Ctl == TControlKind::External ? External(f.Control) : Control(QLatin1String(f.Control));
  if (!w) return;
  const int v = GetFieldValue(rec, f);
  if (auto* se = qobject_cast<QDoubleSpinBox*>(w)) {
    const double stored = ToDisplayed(f, v, FModel);
    se->setValue(stored);
    Remember(se, v, se->value());
    MarkOutOfRange(se, stored, Applies(f.Cond, FModel));
  } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
    if (f.ControlMask)
      cb->setChecked(v & f.ControlMask);
    else if (f.Kind == TFieldKind::Bool)
      cb->setChecked(rec[f.Offset] != 0);  // shows "byte not 0"
    else
      cb->setChecked(v != 0);
    Remember(cb, rec[f.Offset], cb->isChecked());
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    const int index = f.ControlMask ? ((v & f.ControlMask) ? 1 : 0) : v;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    Remember(combo, v, combo->currentIndex());
  } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
    if (f.Kind == TFieldKind::Text)
      ed->setText(AnsiFieldText(rec + f.Offset, f.Width));
    else if (f.Ctl == TControlKind::Address)
      ed->setText(OctetsToAddress(rec + f.Offset));
    else if (const auto mask = PrefixToMask(v))  // 0 or above 32: left as it is
      ed->setText(QuadText(*mask));
  }
}

void TProcessorPages::TakeField(uint8_t* rec, const TProcField& f) const {
  if (!f.Control || !TakenFor(f, FModel) || !IsAddressHead(f)) return;
  QWidget* w =
      f.Ctl == TControlKind::External ? External(f.Control) : Control(QLatin1String(f.Control));
  if (!w) return;
  if (auto* se = qobject_cast<QDoubleSpinBox*>(w)) {
    if (Untouched(se, se->value()))
      SetFieldValue(rec, f, se->property(kRawProp).toInt());
    else
      WriteDisplayed(rec, f, se->value(), FModel);
  } else if (auto* cb = qobject_cast<QCheckBox*>(w)) {
    const bool on = cb->isChecked();
    if ((f.Kind != TFieldKind::Bit || f.CtlWholeByte) && !f.ControlMask && Untouched(cb, on))
      rec[f.Offset] = static_cast<uint8_t>(cb->property(kRawProp).toInt());
    else if (f.ControlMask)
      rec[f.Offset] = on ? (rec[f.Offset] | f.ControlMask) : (rec[f.Offset] & ~f.ControlMask);
    else if (f.CtlWholeByte)
      rec[f.Offset] = on ? 1 : 0;
    else
      SetFieldValue(rec, f, on ? 1 : 0);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A list that offers nothing (the preset names not filled in yet) is no
    // choice of the user's: the byte stays.
    if (combo->count() == 0) return;
    const int index = combo->currentIndex();
    if (f.ControlMask)
      rec[f.Offset] =
          index == 1 ? (rec[f.Offset] | f.ControlMask) : (rec[f.Offset] & ~f.ControlMask);
    else if (Untouched(combo, index))
      SetFieldValue(rec, f, combo->property(kRawProp).toInt());
    else
      SetFieldValue(rec, f, index);  // no selection (-1) stores 255
  } else if (auto* ed = qobject_cast<QLineEdit*>(w)) {
    if (f.Kind == TFieldKind::Text) {
      PutAnsiField(rec + f.Offset, f.Width, ed->text());
      return;
    }
    // An address that is not complete, or a mask with holes, changes nothing.
    const auto a = ParseAddress(ed->text());
    if (!a) return;
    if (f.Ctl == TControlKind::Address) {
      for (int i = 0; i < 4; ++i) rec[f.Offset + i] = static_cast<uint8_t>(*a >> (24 - 8 * i));
    } else if (const auto prefix = MaskToPrefix(*a)) {
      rec[f.Offset] = static_cast<uint8_t>(*prefix);
    }
  }
}

void TProcessorPages::ShowPreset(const TProcPreset& preset) {
  for (const TProcField& f : PresetFields()) ShowField(preset.Bytes, f);
  if (Hooks.PresetShown) Hooks.PresetShown();
}

void TProcessorPages::PresetFromControls(TProcPreset& target) const {
  for (const TProcField& f : PresetFields()) TakeField(target.Bytes, f);
}

void TProcessorPages::SetupToControls(const TProcSetup& setup) {
  // The digital and network combos offer what the analog one offers.
  if (auto* analog = FindExternal<QComboBox>("cbAnalogProc")) {
    QStringList names;
    for (int i = 0; i < analog->count(); ++i) names << analog->itemText(i);
    for (const char* n : {"cbDigitalProc", "cbNetworkProc"})
      if (auto* cb = FindExternal<QComboBox>(n)) {
        cb->clear();
        cb->addItems(names);
      }
  }
  for (const TProcField& f : SetupFields()) ShowField(setup.Bytes, f);
  const bool dep = setup.Bytes[42] != 0;
  for (const char* n : {"cbAnalogProc", "cbDigitalProc", "cbNetworkProc"})
    if (QWidget* w = External(n)) w->setEnabled(dep);
  cbAudioBackupEnabledClick();
  if (Hooks.SetupShown) Hooks.SetupShown();
}

void TProcessorPages::SetupFromControls(TProcSetup& target) const {
  for (const TProcField& f : SetupFields()) TakeField(target.Bytes, f);
}

void TProcessorPages::cbAudioBackupEnabledClick() {
  auto* backup = qobject_cast<QCheckBox*>(Control(QStringLiteral("cbAudioBackupEnabled")));
  const bool on = backup && backup->isChecked();
  for (const char* n : {"seAlmTimeout", "seBackTimeout", "seAlmThreshold", "cbMainAudioInput",
                        "cbBackAudioInput", "cbThirdInput"})
    if (QWidget* w = Control(QLatin1String(n))) w->setEnabled(on);
}

void TProcessorPages::ClearControls() {
  for (QWidget* w : std::as_const(FControls)) {
    if (auto* se = qobject_cast<QDoubleSpinBox*>(w))
      se->setValue(0);
    else if (auto* cb = qobject_cast<QCheckBox*>(w))
      cb->setChecked(false);
    else if (auto* ed = qobject_cast<QLineEdit*>(w))
      ed->clear();
  }
}

// ---------------------------------------------------------------------------
// System configuration files

namespace {
TFileDialogOptions SystemFileOptions(const QString& title) {
  return FileOptionsFor(title, QStringLiteral("VARKOSYS"), QStringLiteral("varkosys"));
}
}  // namespace

QString TProcessorPages::OutOfRangeText(double stored, int decimals) {
  return QStringLiteral("the device holds %1, outside this control's range")
      .arg(QString::number(stored, 'f', decimals));
}

void TProcessorPages::btLoadSysConfigClick(TProcSetup& record, QString* loaded, QString* refused) {
  const QString path = TDialogs::Current().OpenFileName(
      SystemFileOptions(QStringLiteral("Load System Configuration")));
  if (path.isEmpty()) return;
  TFileVerdict v = LoadSetupFile(path, record, FModel);
  if (v.Kind == TFileVerdict::TKind::OtherRelease &&
      TDialogs::Current().MessageDlg(OtherReleaseQuestion(), TDlgKind::Warning, mbYes | mbNo) ==
          mrYes)
    v = LoadSetupFile(path, record, FModel, true);
  if (v.Refused()) {
    if (refused) *refused = path;
    TDialogs::Current().MessageDlg(NotLoadedText(v.Why), TDlgKind::Error, mbOK);
    return;
  }
  SetupToControls(record);
  if (v.Kind == TFileVerdict::TKind::Ok && loaded) *loaded = path;
}

bool TProcessorPages::btSaveSysConfigClick(TProcSetup& record, QString* saved) {
  QString path = TDialogs::Current().SaveFileName(
      SystemFileOptions(QStringLiteral("Save System Configuration")));
  if (path.isEmpty()) return false;
  path = WithDefaultSuffix(path, QStringLiteral("varkosys"));
  SetupFromControls(record);
  // A save the user asked for that did not reach the disk must not pass
  // unnoticed.
  if (SaveSetupFile(path, record, FModel)) {
    if (saved) *saved = path;
    return true;
  }
  TDialogs::Current().MessageDlg(WriteFailedText(path), TDlgKind::Error, mbOK);
  return false;
}

// ---------------------------------------------------------------------------
// Developer export

QString TProcessorPages::PresetClipboardText(const TProcPreset& base) const {
  TProcPreset scratch = base;
  PresetFromControls(scratch);
  return PresetClipboardLine(scratch);
}

void TProcessorPages::CopyPresetToClipboard(const TProcPreset& base) const {
  if (QClipboard* c = QApplication::clipboard()) c->setText(PresetClipboardText(base));
}
