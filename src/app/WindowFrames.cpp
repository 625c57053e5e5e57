#include "WindowFrames.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "WindowWidgets.h"

namespace {
// The meters' column: as wide as the meters (plus the scroll bar while one
// shows), scrolling down when the page is lower than the meters. It never
// scrolls sideways, so the meters stay in view at every width.
class TMeterColumn : public QScrollArea {
 public:
  explicit TMeterColumn(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);  // nothing to edit: no stop in the Tab chain
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
  }
  QSize sizeHint() const override {
    const QWidget* w = widget();
    return {Width(), w ? w->sizeHint().height() : 0};
  }
  QSize minimumSizeHint() const override { return {Width(), 0}; }

 private:
  int Width() const {
    const QWidget* w = widget();
    const int bar = verticalScrollBar()->maximum() > 0
                        ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
                        : 0;
    return (w ? w->minimumSizeHint().width() : 0) + bar;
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

void TabToolTips(QTabWidget* tabs) {
  for (int i = 0; i < tabs->count(); ++i) tabs->setTabToolTip(i, tabs->tabText(i));
}
}  // namespace

TProcessorFrame BuildProcessorFrame(QWidget* page) {
  TProcessorFrame f;
  // Thin margins: at the smallest window on a 1280x1024 screen at scale 2
  // the meters and the pages just fit side by side and the meters' height.
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(4);
  auto* meters = new TMeterColumn(page);
  meters->setObjectName(page->objectName() + QStringLiteral("Scroll"));
  f.MeterPanel = Named<QWidget>(meters, "pnMeters");
  f.MeterPanel->setFixedWidth(190);
  meters->setWidget(f.MeterPanel);
  row->addWidget(meters);
  // The commands ("read", "Update", "Save Onair") sit under the tabs: "Update"
  // sends the setup from the setup tabs too. Nothing here scrolls them away:
  // the pages scroll inside the tabs.
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  row->addLayout(right, 1);
  f.pcProcessor = Named<QTabWidget>(page, "pcProcessor");
  right->addWidget(f.pcProcessor, 1);
  CompactTabs(f.pcProcessor);
  QWidget* presets = AddPage(f.pcProcessor, "pgProcPresets", QStringLiteral("Processor Presets"));
  AddPage(f.pcProcessor, "pgProgAudioIO", QStringLiteral("AUDIO Input-Output"));
  AddPage(f.pcProcessor, "pgProcSys", QStringLiteral("System"));
  AddPage(f.pcProcessor, "tsLoudnessLimiter", QStringLiteral("ITU1770 Limiter"));
  TabToolTips(f.pcProcessor);

  auto* col = new QVBoxLayout(presets);
  f.pcProcSubMenu = Named<QTabWidget>(presets, "pcProcSubMenu");
  AddPage(f.pcProcSubMenu, "pgAGC", QStringLiteral("AGC"));
  AddPage(f.pcProcSubMenu, "pgMultiband", QStringLiteral("Multiband"));
  AddPage(f.pcProcSubMenu, "pgBassEq", QStringLiteral("Bass EQ"));
  col->addWidget(f.pcProcSubMenu, 1);
  CompactTabs(f.pcProcSubMenu);
  TabToolTips(f.pcProcSubMenu);
  f.gbProcCmds = Named<QGroupBox>(page, "gbProcCmds");
  new QHBoxLayout(f.gbProcCmds);
  f.gbProcCmds->layout()->setContentsMargins(4, 2, 4, 2);
  right->addWidget(f.gbProcCmds);
  return f;
}

TRdsFrame BuildRdsFrame(QWidget* page) {
  TRdsFrame f;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 4, 4, 4);
  f.pcRdsPages = Named<QTabWidget>(page, "pcRdsPages");
  row->addWidget(f.pcRdsPages, 1);
  QWidget* flags = AddPage(f.pcRdsPages, "pageFlags", QStringLiteral("Flags"), 4);
  AddPage(f.pcRdsPages, "pagePS", QStringLiteral("PS"), 2);
  AddPage(f.pcRdsPages, "pageRadioText", QStringLiteral("RadioText"), 3);
  AddPage(f.pcRdsPages, "pageAF", QStringLiteral("AFList"), 1);

  f.gbFlags = Named<QGroupBox>(flags, "gbFlags");
  auto* flagsLayout = new QVBoxLayout(flags);
  flagsLayout->setContentsMargins(0, 0, 0, 0);
  flagsLayout->addWidget(f.gbFlags);
  f.lbStationID =
      AddLabel(f.gbFlags, QStringLiteral("Station ID"), {10, 300, 100, 24}, "lbStationID");
  f.edStationID = Named<QLineEdit>(f.gbFlags, "edStationID");
  f.edStationID->setGeometry(110, 298, 150, 26);
  f.edStationID->setMaxLength(16);
  f.lbStationID->setBuddy(f.edStationID);

  auto* cmds = new QVBoxLayout;
  row->addLayout(cmds);
  f.gbAllRds = new QGroupBox(QStringLiteral("All RDS parameters"), page);
  f.gbAllRds->setObjectName(QStringLiteral("gbAllRds"));
  auto* allCol = new QVBoxLayout(f.gbAllRds);
  auto addButton = [&](QWidget* parent, QVBoxLayout* lay, const char* name, const QString& caption,
                       int tag) {
    auto* b = Named<QPushButton>(parent, name);
    b->setText(caption);
    SetTag(b, tag);
    lay->addWidget(b);
    return b;
  };
  f.btReadCoder = addButton(f.gbAllRds, allCol, "btReadCoder", QStringLiteral("Read Coder"), 0);
  f.btProgramCoder =
      addButton(f.gbAllRds, allCol, "btProgramCoder", QStringLiteral("Program Coder"), 0);
  f.btAbort = addButton(f.gbAllRds, allCol, "btAbort", QStringLiteral("Abort"), 0);
  cmds->addWidget(f.gbAllRds);

  f.gbRdsPageCmds = Named<QGroupBox>(page, "gbRdsPageCmds");
  f.gbRdsPageCmds->setTitle(QStringLiteral("Current Page "));
  auto* pageCol = new QVBoxLayout(f.gbRdsPageCmds);
  addButton(f.gbRdsPageCmds, pageCol, "btRead", QStringLiteral("Read"), 0);
  addButton(f.gbRdsPageCmds, pageCol, "btWrite", QStringLiteral("Write"), 1);
  addButton(f.gbRdsPageCmds, pageCol, "btWriteModified", QStringLiteral("Write Modified"), 128);
  cmds->addWidget(f.gbRdsPageCmds);
  cmds->addStretch(1);
  return f;
}

namespace {
// Scrolled content sized by its minimum alone: wrapped labels inside would
// otherwise have the scroll area ask for their height at the narrowest width
// and scroll a page that fits.
class TFixedHeightContent : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return false; }
};
}  // namespace

QWidget* ScrollWhenSmall(QWidget* page) {
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* holder = new QWidget(scroll);
  auto* holderLay = new QVBoxLayout(holder);
  holderLay->setContentsMargins(0, 0, 0, 0);
  auto* content = new TFixedHeightContent(holder);
  content->setObjectName(page->objectName() + QStringLiteral("Content"));
  holderLay->addWidget(content);
  scroll->setWidget(holder);
  lay->addWidget(scroll);
  return content;
}
