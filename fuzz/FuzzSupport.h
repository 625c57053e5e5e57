#pragma once
// What every fuzz target needs: one core application, a virtual runtime made
// current (nothing waits in real time) and dialogs that answer Yes unseen.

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

// Made once per process: QCoreApplication, the Yes dialogs.
void FuzzInitOnce();

// One input's runtime; the previous current runtime comes back on destruction.
class TFuzzRuntime {
 public:
  TFuzzRuntime();
  TVirtualRuntime rt;

 private:
  TRuntimeScope FScope;
};

QByteArray FuzzBytes(const uint8_t* data, size_t size);
// A file in the process's temporary folder holding bytes (rewritten each call).
QString FuzzTempFile(const QString& name, const QByteArray& bytes);
