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
#include "TToolWindow.h"
#include "T_Utils.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString page = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
  if (argc < 3 || argc > 5 || !(page.isEmpty() || page == "processor" || page == "loudness")) {
    std::fputs(
        "usage: lumotune-screenshot <tcp port> <output.png> [processor|loudness [seconds]]\n",
        stderr);
    return 2;
  }
  TToolWindow tool;
  if (!tool.Open(QString::fromLatin1(argv[1]).toInt(), "lumotune-screenshot", 300)) return 1;
  TForm1& w = *tool.Window;
  if (!page.isEmpty()) {
    tool.ShowProcessorPage(page == "loudness");
    PumpDelay((argc > 4 ? QString::fromLatin1(argv[4]).toInt() : 10) * 1000);
  }
  return w.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
