// Takes the picture of the main window used in the documentation: connects to
// a running lumotune-sim over TCP and saves the window as a PNG.
//   lumotune-screenshot <tcp port> <output.png>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "TQtDialogs.h"
#include "TQtRuntime.h"
#include "T_Utils.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fputs("usage: lumotune-screenshot <tcp port> <output.png>\n", stderr);
    return 2;
  }
  QTemporaryDir dir;
  const QString ini = QDir(dir.path()).filePath("init.ini");
  QFile f(ini);
  if (!f.open(QIODevice::WriteOnly)) return 1;
  f.write(QStringLiteral("[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\nIpPort=%1\r\n")
              .arg(QString::fromLatin1(argv[1]))
              .toLatin1());
  f.close();

  TQtDialogs dialogs;
  TDialogs::SetCurrent(&dialogs);
  TForm1Deps deps;
  deps.IniPath = ini;
  deps.Halt = [](int) {};
  TForm1 w(std::move(deps));
  w.show();
  PumpDelay(300);
  w.btConnectClick(true);
  PumpDelay(300);
  if (!w.GotInfo()) {
    std::fputs("lumotune-screenshot: the device was not identified\n", stderr);
    return 1;
  }
  return w.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
