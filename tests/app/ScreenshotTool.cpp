// Takes the picture of the main window used in the documentation: connects to
// a running lumotune-sim over TCP and saves the window as a PNG. With a page,
// shows "Processor Params" (processor) or its "ITU1770 Limiter" tab
// (loudness) and lets the meters run for the given seconds first.
//   lumotune-screenshot <tcp port> <output.png> [processor|loudness [seconds]]

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "TAppSettings.h"
#include "TQtDialogs.h"
#include "TQtRuntime.h"
#include "T_Utils.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString page = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
  if (argc < 3 || argc > 5 || !(page.isEmpty() || page == "processor" || page == "loudness")) {
    std::fputs("usage: lumotune-screenshot <tcp port> <output.png> [processor|loudness [seconds]]\n",
               stderr);
    return 2;
  }
  QTemporaryDir dir;
  const QString ini = QDir(dir.path()).filePath("init.ini");
  TSavedConnection tcp;
  tcp.IpAddress = QStringLiteral("127.0.0.1");
  tcp.IpPort = QString::fromLatin1(argv[1]).toInt();
  tcp.CommInterface = 1;
  if (!SaveAppSettingsFile(ini, tcp)) return 1;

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
  if (!page.isEmpty()) {
    w.pcRDS()->setCurrentWidget(w.findChild<QWidget*>(QStringLiteral("pgAudioProcessor")));
    if (page == "loudness")
      w.pcProcessor()->setCurrentWidget(w.findChild<QWidget*>(QStringLiteral("tsLoudnessLimiter")));
    PumpDelay((argc > 4 ? QString::fromLatin1(argv[4]).toInt() : 10) * 1000);
  }
  return w.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
