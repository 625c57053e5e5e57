#pragma once
// The main window connected to a device on loopback TCP, with its settings in
// a temporary folder: what the picture tools and the CPU benchmarks start from.

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "TAppSettings.h"
#include "TQtDialogs.h"
#include "T_Utils.h"
#include "Unit1.h"

struct TToolWindow {
  QTemporaryDir Dir;
  TQtDialogs Dialogs;
  std::unique_ptr<TForm1> Window;

  // Shows the window and connects (settleMs of pumping before and after the
  // connect); false, with a message naming the tool, when that fails.
  bool Open(int port, const char* tool, int settleMs = 0) {
    const QString ini = QDir(Dir.path()).filePath(QStringLiteral("init.ini"));
    TSavedConnection tcp;
    tcp.IpAddress = QStringLiteral("127.0.0.1");
    tcp.IpPort = port;
    tcp.CommInterface = 1;
    if (!SaveAppSettingsFile(ini, tcp)) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, qPrintable(ini));
      return false;
    }
    TDialogs::SetCurrent(&Dialogs);
    TForm1Deps deps;
    deps.IniPath = ini;
    deps.Halt = [](int) {};
    Window = std::make_unique<TForm1>(std::move(deps));
    Window->show();
    if (settleMs) PumpDelay(settleMs);
    Window->btConnectClick(true);
    if (settleMs) PumpDelay(settleMs);
    if (!Window->GotInfo()) {
      std::fprintf(stderr, "%s: the device was not identified\n", tool);
      return false;
    }
    return true;
  }

  // The "Processor Params" page, optionally on its "ITU1770 Limiter" tab.
  void ShowProcessorPage(bool loudnessTab) {
    Window->pcRDS()->setCurrentWidget(
        Window->findChild<QWidget*>(QStringLiteral("pgAudioProcessor")));
    if (loudnessTab)
      Window->pcProcessor()->setCurrentWidget(
          Window->findChild<QWidget*>(QStringLiteral("tsLoudnessLimiter")));
  }
};
