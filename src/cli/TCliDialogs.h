#pragma once
// Dialogs for a front end without a window: every message goes to stderr on
// one line, and questions are answered from the command line. Without --yes
// a question is answered No and remembered, so the command can fail with a
// clear reason instead of waiting for a user who is not there.

#include <QStringList>

#include "TDialogs.h"

class TCliDialogs : public TDialogs {
 public:
  explicit TCliDialogs(bool yes) : FYes(yes) {}

  int MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton = 0,
                 const QString& title = QString()) override;
  // File names come from the command line, never from a dialog.
  QString OpenFileName(const TFileDialogOptions& opt) override;
  QString SaveFileName(const TFileDialogOptions& opt) override;

  // Questions that were answered No because --yes was missing.
  const QStringList& Declined() const { return FDeclined; }
  // Every message shown (one line each), for the error summary.
  const QStringList& Shown() const { return FShown; }
  // The file the next open/save dialog returns (a command sets it).
  void SetNextFile(const QString& path) { FNextFile = path; }

  // A message on one line: CR/LF pairs become " / ", trailing breaks go.
  static QString OneLine(const QString& text);

 private:
  bool FYes;
  QString FNextFile;
  QStringList FDeclined;
  QStringList FShown;
};

// Dialogs nobody sees (the exporter's device threads, the drift check): each
// question gets Yes when yes is set, else its default; the last text is kept.
class TQuietDialogs : public TDialogs {
 public:
  explicit TQuietDialogs(bool yes) : FYes(yes) {}
  int MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton = 0,
                 const QString& title = QString()) override;
  QString OpenFileName(const TFileDialogOptions&) override { return QString(); }
  QString SaveFileName(const TFileDialogOptions&) override { return QString(); }
  QString Last;

 private:
  bool FYes;
};
