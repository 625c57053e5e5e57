#include "TQtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

int TQtDialogs::MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton,
                           const QString& title) {
  QMessageBox box(FParent);
  QString caption = title;
  switch (kind) {
    case TDlgKind::Warning:
      box.setIcon(QMessageBox::Warning);
      if (title.isNull()) caption = QStringLiteral("Warning");
      break;
    case TDlgKind::Error:
      box.setIcon(QMessageBox::Critical);
      if (title.isNull()) caption = QStringLiteral("Error");
      break;
    case TDlgKind::Information:
      box.setIcon(QMessageBox::Information);
      if (title.isNull()) caption = QStringLiteral("Information");
      break;
    case TDlgKind::Confirmation:
      box.setIcon(QMessageBox::Question);
      if (title.isNull()) caption = QStringLiteral("Confirm");
      break;
  }
  box.setWindowTitle(caption);
  box.setText(text);
  struct {
    int mb;
    QMessageBox::StandardButton sb;
  } const map[] = {{mbOK, QMessageBox::Ok},
                   {mbYes, QMessageBox::Yes},
                   {mbNo, QMessageBox::No},
                   {mbCancel, QMessageBox::Cancel}};
  QMessageBox::StandardButtons sbs;
  for (const auto& m : map)
    if (buttons & m.mb) sbs |= m.sb;
  if (!sbs) sbs = QMessageBox::Ok;
  box.setStandardButtons(sbs);
  for (const auto& m : map)
    if (defaultButton == m.mb) box.setDefaultButton(m.sb);
  int r = box.exec();
  for (const auto& m : map)
    if (r == m.sb) return m.mb;
  return mrCancel;
}

QString TQtDialogs::OpenFileName(const TFileDialogOptions& opt) {
  return QFileDialog::getOpenFileName(
      FParent, opt.Title, opt.InitialDir.isEmpty() ? opt.FileName : opt.InitialDir, opt.Filter);
}

QString TQtDialogs::SaveFileName(const TFileDialogOptions& opt) {
  QFileDialog dlg(FParent, opt.Title, opt.InitialDir, opt.Filter);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  if (!opt.DefaultExt.isEmpty()) dlg.setDefaultSuffix(opt.DefaultExt);
  if (!opt.FileName.isEmpty()) dlg.selectFile(opt.FileName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}
