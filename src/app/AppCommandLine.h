#pragma once
// The window's own command line: --version and --help are answered on stdout
// before any application object exists, so they work without a display (an
// SSH session, a packaging script). Every other argument is left to Qt.

#include <cstdio>
#include <optional>

// "lumotune 1.2.3.4": the name and the version lumotune-cli prints as well.
const char* VersionLine();

// The exit code when the arguments asked for the version or the help (the
// answer is written to out); empty when the window is to start.
std::optional<int> AnswerInfoOptions(int argc, const char* const* argv, std::FILE* out);
