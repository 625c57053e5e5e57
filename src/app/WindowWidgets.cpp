/*
 * Creates labels placed at a fixed rectangle and named pages added to a tab widget; the parent or
 * tab widget owns each control made.
 */
#include "WindowWidgets.h"

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& r, const char* name) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QLatin1String(name));
  l->setGeometry(r);
  return l;
}

QWidget* AddPage(QTabWidget* tabs, const char* name, const QString& caption) {
  // Made without a parent: addTab reparents the page into the tab widget, which then owns and
  // deletes it.
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, caption);
  return page;
}
