// Pictures of the parameter pages at the size the window gives them, for
// checking the layout by eye: procpages_shots <folder> [mpx|tv|plain].
#include <QApplication>
#include <QTabWidget>

#include "ProcPagesHarness.h"
#include "TDialogs.h"
#include "TVirtualRuntime.h"

// Takes one picture of the whole root widget per visible tab, and one per sub-page on tab 0. It
// returns 2 when no folder is given, 1 when a picture cannot be saved, and 0 otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("mpx");
  TVirtualRuntime rt;
  // rt is declared before the harness, so it is destroyed after it.
  TRuntimeScope scope(rt);
  // Any kind other than "mpx" or "tv", such as "plain", leaves both flags false. The 3.2 and RDS
  // flags are always set.
  TProcModel m{.IsMpx = kind == "mpx", .IsTV = kind == "tv", .Conform32xx = true, .HasRds = true};
  TProcPagesHarness h(m);
  // Overrides the harness's 505x420 so that the pictures show the pages at 500x400.
  h.root->resize(500, 400);
  auto* sub = h.tabs->findChild<QTabWidget*>("pcProcSubMenu");
  for (int t = 0; t < h.tabs->count(); ++t) {
    if (!h.tabs->isTabVisible(t)) continue;
    h.tabs->setCurrentIndex(t);
    // Only tab 0 holds the pcProcSubMenu sub-pages. Every other tab gives a single picture.
    const int subs = t == 0 ? sub->count() : 1;
    for (int s = 0; s < subs; ++s) {
      if (t == 0) sub->setCurrentIndex(s);
      // Lets the runtime handle pending messages after the tab switch and before the grab.
      rt.ProcessMessages(0);
      const QString name =
          h.tabs->widget(t)->objectName() +
          (t == 0 ? QStringLiteral("-") + sub->widget(s)->objectName() : QString());
      // Files are named kind-tab[-subpage].png. The first failed save ends the run, so later pages
      // get no picture.
      if (!h.root->grab().save(dir + "/" + kind + "-" + name + ".png")) return 1;
    }
  }
  return 0;
}
