#pragma once
// What every fuzz target needs: one core application, one virtual runtime made
// current for the whole process (nothing waits in real time, and objects built
// once keep their timers on it) and dialogs that answer Yes unseen.
//
// Targets build their parser or device once and reset it for every input, so
// an input costs the parse, not the construction of Qt objects and files.

#include <QByteArray>
#include <QString>

#include "TDialogs.h"
#include "TRuntime.h"
#include "TVirtualRuntime.h"

class TYesDialogs : public TDialogs {
 public:
  int MessageDlg(const QString&, TDlgKind, int buttons, int = 0,
                 const QString& = QString()) override {
    return (buttons & mbYes) ? mrYes : mrOk;
  }
  QString OpenFileName(const TFileDialogOptions&) override { return QString(); }
  QString SaveFileName(const TFileDialogOptions&) override { return QString(); }
};

// Made once per process: QCoreApplication, the Yes dialogs, the runtime.
void FuzzInitOnce();
TVirtualRuntime& FuzzRuntime();

QByteArray FuzzBytes(const uint8_t* data, size_t size);
