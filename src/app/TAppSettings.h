#pragma once
// The settings file init.ini: where it lives, what start-up reads from it and
// what a connect or the close writes back. No widgets here, so the rules can
// be tested on their own and reused by a command-line front end.

#include <QString>
#include <optional>

#include "AppPaths.h"
#include "TIniDocument.h"

struct TExeVersion {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
};

// The four-part version of the program, set once in the build.
TExeVersion GetExeVersion();
// "Lumotune  Ver. 1.2.3.4" (two blanks before "Ver.").
QString MainCaption(const TExeVersion& v);

// The address a device leaves the factory with, shown for TCP and UDP until
// another one has been used.
QString FactoryDeviceAddress();

// What start-up takes from init.ini (defaults when a key is absent). A file
// that holds no connection yet (first start) selects TCP, as most devices sit
// on the station network; one that holds any connection key keeps its own
// meaning, a missing CommInterface there being serial.
struct TAppSettings {
  int Serialport = 1;  // port number n selects port-list entry n-1
  QString IpAddress;   // never empty: the factory address when none is stored
  int IpPort = 54000;
  int CommInterface = 1;  // 0 serial, 1 TCP, 2 UDP; negative: none selected
  bool BrillianceEnabled = false;
  bool UsPty = false;
  bool AsciiSafe = true;
  bool Allow875Af = false;
  // Text for the passcode field; empty optional: keep the field's own text.
  std::optional<QString> PassCode;
  std::optional<int> WindowLeft, WindowTop;
  // The window's size (WindowPos Width/Height); absent: the default size.
  std::optional<int> WindowWidth, WindowHeight;
};

// Reads init.ini (a missing file reads as empty). Keys that must exist are
// written with their defaults when absent, and the stored passcode is created
// when missing; failures while writing are ignored.
TAppSettings LoadAppSettingsFile(const QString& path);

// What the program writes on a connect, a serial-port choice and at close.
struct TSavedConnection {
  QString IpAddress;
  int IpPort = 0;
  int CommInterface = 0;
  int Serialport = 1;
  int WindowLeft = 0, WindowTop = 0;
  int WindowWidth = 0, WindowHeight = 0;  // 0: the size is not written
};
// False when the file could not be written (callers ignore it).
bool SaveAppSettingsFile(const QString& path, const TSavedConnection& s);

// Writes the North American (RBDS) mode as US_PTY, the key start-up reads.
// False on failure.
bool SaveUsPtyFile(const QString& path, bool on);

// Writes the passcode entry ("Store PassCode to disk"). False on failure.
bool StorePassCodeFile(const QString& path, const QString& code);
