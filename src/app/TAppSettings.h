#pragma once
// The settings file init.ini: where it lives, what start-up reads from it and
// what a connect or the close writes back. No widgets here, so the rules can
// be tested on their own and reused by a command-line front end.

#include <QString>
#include <optional>

#include "TIniDocument.h"

struct TExeVersion {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
};

// The four-part version of the program, set once in the build.
TExeVersion GetExeVersion();
// "Lumotune  Ver. 1.2.3.4" (two blanks before "Ver.").
QString MainCaption(const TExeVersion& v);

// init.ini next to the program when that folder is writable or the file is
// already there; otherwise in the user's configuration folder. An installed
// copy (the package's desktop entry beside it in ../share) counts as not
// writable, so that root never writes settings into /usr/bin.
QString DefaultIniPath();
// The rule itself, for a program in exeDir and the folder "lumotune" in the
// user's configuration folder configDir. Creates nothing.
QString IniPathFor(const QString& exeDir, const QString& configDir);

// What start-up takes from init.ini (defaults when a key is absent).
struct TAppSettings {
  int Serialport = 1;  // port number n selects port-list entry n-1
  QString IpAddress;
  int IpPort = 54000;
  int CommInterface = 0;  // 0 serial, 1 TCP, 2 UDP; negative: none selected
  bool BrillianceEnabled = false;
  bool UsPty = false;
  bool AsciiSafe = true;
  bool Allow875Af = false;
  // Text for the passcode field; empty optional: keep the field's own text.
  std::optional<QString> PassCode;
  std::optional<int> WindowLeft, WindowTop;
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
};
// False when the file could not be written (callers ignore it).
bool SaveAppSettingsFile(const QString& path, const TSavedConnection& s);

// The stored (obscured) form of a passcode and back.
QString PassCodeToStored(const QString& code);
// Field text for a stored value: the decrypted code when it is an integer 0 to
// 9999; the default passcode when it is no integer; nothing (keep the field)
// when it is an integer out of range.
std::optional<QString> PassCodeFromStored(const QString& stored);
// Writes the passcode entry ("Store PassCode to disk"). False on failure.
bool StorePassCodeFile(const QString& path, const QString& code);
