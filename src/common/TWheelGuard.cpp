#include "TWheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace {
bool IsValueControl(const QObject* o) {
  return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o);
}
}  // namespace

void TWheelGuard::Install() {
  static QPointer<TWheelGuard> installed;
  if (installed || !qApp) return;
  installed = new TWheelGuard(qApp);
  qApp->installEventFilter(installed);
}

bool TWheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType() || !IsValueControl(watched)) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::Polish) {
    // The default wheel focus would give the control the focus on the
    // first turn and then take the value from the next.
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (event->type() != QEvent::Wheel || w->hasFocus()) return false;
  // Not taken here and not accepted: the application passes the wheel on to
  // the parents, up to the scroll area that holds the page.
  event->ignore();
  return true;
}
