// lumotune-cli: the tool without a window, for scripts, remote sites and
// automation.

#include <QCoreApplication>
#include <cstdio>

#include "TCliCommands.h"
#include "TCliEnv.h"
#include "TQtRuntime.h"
#include "TRuntime.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lumotune-cli"));
  TQtRuntime runtime;
  TRuntime::SetCurrent(&runtime);
  QStringList args = app.arguments();
  args.removeFirst();
  // As every command-line program: its name and version, whatever else is given.
  if (args.contains(QStringLiteral("--version"))) {
    std::printf("lumotune-cli %d.%d.%d.%d\n", LUMOTUNE_VERSION_MAJOR, LUMOTUNE_VERSION_MINOR,
                LUMOTUNE_VERSION_PATCH, LUMOTUNE_VERSION_TWEAK);
    return 0;
  }
  const int rc = RunCli(args, TCliEnv());
  TRuntime::SetCurrent(nullptr);
  return rc;
}
