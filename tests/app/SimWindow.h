#pragma once
// The main window connected over TCP to the in-process simulated device.

#include <memory>

#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

inline std::unique_ptr<TForm1> ConnectedWindow(TSimBench& bench, const QString& iniPath) {
  WriteWholeFile(iniPath,
                 "[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\nIpPort=54000\r\n");
  TForm1Deps d;
  d.IniPath = iniPath;
  d.Serial = bench.MakeSerialTransport();
  d.Net = bench.MakeNetTransport();
  d.EnumPorts = [] { return QStringList(); };
  d.Halt = [](int) {};
  auto w = std::make_unique<TForm1>(std::move(d));
  w->FormActivate();
  w->btConnectClick(true);
  return w;
}
