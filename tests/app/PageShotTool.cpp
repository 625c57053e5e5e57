// Photographs pages of the main window for a simulated device model: starts
// lumotune-sim with the model's flags and firmware, connects over TCP, brings
// each named page (and the tabs holding it) to the front and saves the window.
//   lumotune-pageshot [--flags 0xNN] [--firmware A.B.C.D] PAGE OUT.png [PAGE OUT.png ...]
// PAGE is the object name of a page or sub-page, e.g. pgProcSys or pgMultiband.

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "TAppSettings.h"
#include "TQtDialogs.h"
#include "TQtRuntime.h"
#include "TSimProcess.h"
#include "TToolWindow.h"
#include "T_Utils.h"
#include "Unit1.h"

namespace {
int Usage() {
  std::fputs(
      "usage: lumotune-pageshot [--flags 0xNN] [--firmware A.B.C.D] PAGE OUT.png [PAGE OUT.png "
      "...]\n",
      stderr);
  return 2;
}

// Makes the page current in every tab widget on its way up.
bool Reveal(QWidget* root, const QString& name) {
  auto* page = root->findChild<QWidget*>(name);
  if (!page) return false;
  for (QWidget* w = page; w && w != root; w = w->parentWidget()) {
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->indexOf(w) >= 0) {
      if (!tabs->isTabVisible(tabs->indexOf(w))) return false;
      tabs->setCurrentWidget(w);
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString flags = QStringLiteral("0x41"), firmware = QStringLiteral("3.2.0.0");
  while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
    if (args[0] == QLatin1String("--flags"))
      flags = args[1];
    else if (args[0] == QLatin1String("--firmware"))
      firmware = args[1];
    else
      return Usage();
    args = args.mid(2);
  }
  if (args.isEmpty() || args.size() % 2) return Usage();

  TSimProcess sim(QStringLiteral(LUMO_SIM_EXE));
  if (!sim.Start({"--tcp", "0", "--flags", flags, "--firmware", firmware})) {
    std::fprintf(stderr, "lumotune-pageshot: the simulator did not start: %s\n",
                 qPrintable(sim.ErrorOutput()));
    return 1;
  }
  TToolWindow tool;
  if (!tool.Open(sim.TcpPort(), "lumotune-pageshot", 300)) return 1;
  TForm1& w = *tool.Window;
  int status = 0;
  for (int i = 0; i < args.size(); i += 2) {
    if (!Reveal(&w, args[i])) {
      std::fprintf(stderr, "lumotune-pageshot: no page %s shown for this model\n",
                   qPrintable(args[i]));
      status = 1;
      continue;
    }
    PumpDelay(200);
    if (!w.grab().save(args[i + 1])) status = 1;
  }
  return status;
}
