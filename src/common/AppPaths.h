#pragma once
// Where the program's settings file lives; the window and the command line
// look in the same place.

#include <QString>

// init.ini next to the program when that folder is writable or the file is
// already there; otherwise in the user's configuration folder.
QString DefaultIniPath();
