/*
 * Modal list dialog that picks the user preset "Save Onair" writes to. The caller fills the names
 * with SetNames, calls Execute, and then reads Selected. OK and a double-click both go through
 * OkClick, which keeps the dialog open until a row is chosen. So Execute returns mrOk only with a
 * destination; Cancel or closing the window gives mrNo.
 */
#include "u_select_destproc.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "TDialogs.h"

TfrmDestPreset::TfrmDestPreset(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDestPreset"));
  setWindowTitle(QStringLiteral("Save Onair"));
  setFixedSize(234, 299);
  setModal(true);
  auto* col = new QVBoxLayout(this);
  auto* heading = new QLabel(QStringLiteral("Select destination preset"), this);
  heading->setObjectName(QStringLiteral("lbHeading"));
  col->addWidget(heading);
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("lvPresetName"));
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  heading->setBuddy(FList);
  col->addWidget(FList, 1);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("btOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btCancel"));
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  col->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(FList, &QListWidget::itemDoubleClicked, this, [this] { OkClick(); });
}

void TfrmDestPreset::SetNames(const QStringList& names) {
  FList->clear();
  FList->addItems(names);
}

void TfrmDestPreset::Clear() {
  FList->clear();
}

int TfrmDestPreset::Selected() const {
  const QList<QListWidgetItem*> sel = FList->selectedItems();
  return sel.isEmpty() ? -1 : FList->row(sel.first());
}

int TfrmDestPreset::Execute() {
  // Any other exec result, such as the window being closed, is turned into mrNo.
  return exec() == mrOk ? mrOk : mrNo;
}

void TfrmDestPreset::showEvent(QShowEvent* e) {
  // Each showing starts with no row chosen, so a choice from an earlier run is not carried over.
  // setCurrentRow(-1) also drops the keyboard's current item.
  FList->clearSelection();
  FList->setCurrentRow(-1);
  // Centred on the available area of the dialog's own screen, or of the primary screen when it has
  // none yet.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

void TfrmDestPreset::OkClick() {
  if (Selected() < 0) {
    // The dialog stays open after the warning, and the user can still choose or cancel.
    TDialogs::Current().MessageDlg(NoSelectionText(), TDlgKind::Warning, mbOK);
    return;
  }
  done(mrOk);
}
