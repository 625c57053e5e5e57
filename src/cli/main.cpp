// lumotune-cli: the tool without a window, for scripts, remote sites and
// automation.

#include <QCoreApplication>

#include "TCliCommands.h"
#include "TQtRuntime.h"
#include "TRuntime.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lumotune-cli"));
  TQtRuntime runtime;
  TRuntime::SetCurrent(&runtime);
  QStringList args = app.arguments();
  args.removeFirst();
  const int rc = RunCli(args);
  TRuntime::SetCurrent(nullptr);
  return rc;
}
