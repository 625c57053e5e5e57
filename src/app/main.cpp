#include <QApplication>
#include <cstdio>

#include "AppCommandLine.h"
#include "DisplaySetup.h"
#include "TQtDialogs.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // Before the application object: that one needs a display to exist.
  if (const auto rc = AnswerInfoOptions(argc, argv, stdout)) return *rc;
  PrepareDisplay();
  QApplication app(argc, argv);
  TQtDialogs dialogs;
  TDialogs::SetCurrent(&dialogs);
  TForm1 form;
  dialogs.SetParent(&form);
  form.show();
  return app.exec();
}
