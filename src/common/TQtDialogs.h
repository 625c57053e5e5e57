#pragma once
// Real modal message boxes and file dialogs.

#include "TDialogs.h"

class QWidget;

class TQtDialogs : public TDialogs {
 public:
  explicit TQtDialogs(QWidget* parent = nullptr) : FParent(parent) {}
  void SetParent(QWidget* p) { FParent = p; }
  int MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton = 0,
                 const QString& title = QString()) override;
  QString OpenFileName(const TFileDialogOptions& opt) override;
  QString SaveFileName(const TFileDialogOptions& opt) override;

 private:
  QWidget* FParent;
};
