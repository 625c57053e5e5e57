#pragma once
// Small helpers the window and its pages share to build named controls.

#include <QLabel>
#include <QRect>
#include <QString>
#include <QTabWidget>
#include <QWidget>

// A control of type T with its object name, owned by parent.
template <class T>
T* Named(QWidget* parent, const char* name) {
  auto* o = new T(parent);
  o->setObjectName(QLatin1String(name));
  return o;
}

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& r, const char* name = nullptr);
// A named page added to tabs.
QWidget* AddPage(QTabWidget* tabs, const char* name, const QString& caption);
