#include <QApplication>

#include "DisplaySetup.h"
#include "TQtDialogs.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  PrepareDisplay();
  QApplication app(argc, argv);
  TQtDialogs dialogs;
  TDialogs::SetCurrent(&dialogs);
  TForm1 form;
  dialogs.SetParent(&form);
  form.show();
  return app.exec();
}
