#pragma once
// The mouse wheel over a value control that does not have the keyboard
// focus scrolls the page instead of changing the value: turning the wheel to
// scroll a long page must never change a setting that "Update" then sends.
// Installed once on the application; covers spin boxes and combo boxes in
// every window, including those created later.

#include <QObject>

class TWheelGuard : public QObject {
 public:
  // Installs the guard on the running application (once).
  static void Install();
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
