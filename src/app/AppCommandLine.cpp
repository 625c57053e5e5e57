/*
 * Answers --version and --help by scanning the raw argv with strcmp, so no Qt object is needed.
 * VersionLine builds "lumotune A.B.C.D\n" once from GetExeVersion and keeps it in a function-local
 * static, so the returned pointer stays valid for the whole run. AnswerInfoOptions returns 0 after
 * printing, or an empty optional when neither option is present.
 */
#include "AppCommandLine.h"

#include <cstring>
#include <string>

#include "TAppSettings.h"

namespace {
const char* const kHelp =
    "Usage: lumotune [--help] [--version]\n"
    "Configures and watches an FM broadcast audio processor over a serial port,\n"
    "TCP or UDP, in a window.\n"
    "\n"
    "Options:\n"
    "  --help, -h   this help\n"
    "  --version    the program's name and version\n"
    "\n"
    "The settings (connection, window place, stored passcode) are kept in init.ini\n"
    "beside the program when that folder is writable and the program is not an\n"
    "installed copy, otherwise in ~/.config/lumotune/init.ini.\n"
    "Scripts, backups and the metrics exporter: lumotune-cli --help.\n";
}  // namespace

const char* VersionLine() {
  // The static is initialised on the first call only, once even under concurrent calls, and it
  // lives until the program exits.
  static const std::string line = [] {
    const TExeVersion v = GetExeVersion();
    return "lumotune " + std::to_string(v.Major) + '.' + std::to_string(v.Minor) + '.' +
           std::to_string(v.Release) + '.' + std::to_string(v.Build) + '\n';
  }();
  return line.c_str();
}

std::optional<int> AnswerInfoOptions(int argc, const char* const* argv, std::FILE* out) {
  // As lumotune-cli does: the version wins over anything else given.
  bool help = false;
  // Starts at 1 to skip the program name. Any --version returns at once, so "-h --version" prints
  // only the version.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(VersionLine(), out);
      return 0;
    }
    // Help is only noted here and printed after the scan, so that a later --version can still win.
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help = true;
  }
  if (!help) return std::nullopt;
  std::fputs(kHelp, out);
  return 0;
}
