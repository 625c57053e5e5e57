#pragma once
// Where the program's settings file lives; the window and the command line
// look in the same place.

#include <QString>

// init.ini next to the program when that folder is writable or the file is
// already there; otherwise in the user's configuration folder. An installed
// copy (the package's desktop entry beside it in ../share) counts as not
// writable, so that root never writes settings into /usr/bin.
QString DefaultIniPath();
// The rule itself, for a program in exeDir and the folder "lumotune" in the
// user's configuration folder configDir. Creates nothing.
QString IniPathFor(const QString& exeDir, const QString& configDir);
