// Keeps the page screenshots in docs/ reproducible: run under xvfb-run with the target folder.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "RdsPagesHarness.h"
#include "TDialogs.h"
#include "TVirtualRuntime.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  const QString dir = QString::fromLocal8Bit(argv[1]);
  TVirtualRuntime rt;
  TRuntimeScope scope(rt);
  TScriptedDialogs dialogs;
  TDialogs::SetCurrent(&dialogs);
  TRdsModel model;
  TRdsPagesHarness h(model);
  dialogs.ExpectFile(QString::fromLocal8Bit(argv[2]));
  h.pages->Load1Click();
  model.PS.Rows[2].Modified = true;  // shows how an edited row looks
  h.pages->Refresh();
  h.root->resize(780, 520);
  const std::pair<const char*, const char*> pages[] = {{"pageFlags", "rds-flags"},
                                                       {"pagePS", "rds-ps"},
                                                       {"pageRadioText", "rds-radiotext"},
                                                       {"pageAF", "rds-aflist"}};
  // A selected row on every grid, as the user sees a page while working on it.
  const std::pair<QTableView*, int> selected[] = {
      {h.pages->grPS(), 1}, {h.pages->grRT(), 1}, {h.pages->grAFS(), 2}};
  for (const auto& [page, file] : pages) {
    h.ShowPage(page);
    for (const auto& [grid, row] : selected)
      if (grid->isVisible()) grid->setCurrentIndex(grid->model()->index(row, 0));
    rt.ProcessMessages(0);
    if (!h.root->grab().save(dir + "/" + file + ".png")) return 1;
    if (QLatin1String(page) != QLatin1String("pageFlags")) continue;
    // North American mode: the PI shows its call letters.
    const QString pi = model.Flags.PI;
    h.pages->SetRbdsMode(true);
    model.Flags.PI = QStringLiteral("93ED");
    h.pages->Refresh();
    rt.ProcessMessages(0);
    if (!h.root->grab().save(dir + "/rds-flags-rbds.png")) return 1;
    h.pages->SetRbdsMode(false);
    model.Flags.PI = pi;
    h.pages->Refresh();
  }
  return 0;
}
