#include <QApplication>
#include <QMainWindow>

#include "TQtDialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Lumotune"));
  w.setFixedSize(695, 515);
  TQtDialogs dialogs(&w);
  TDialogs::SetCurrent(&dialogs);
  w.show();
  return app.exec();
}
