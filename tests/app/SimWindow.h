#pragma once
// The main window as the window tests build it: on TCP to the in-process
// simulated device or to a real port, and typing into a control the way a
// user does (its tab brought to the front, the text selected and replaced).

#include <QTabWidget>
#include <QTest>
#include <memory>

#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

// A window whose init.ini points at 127.0.0.1:port; bench, when given,
// provides the transports (the in-process device).
inline std::unique_ptr<TForm1> TcpWindow(const QString& iniPath, int port,
                                         TSimBench* bench = nullptr) {
  WriteWholeFile(iniPath, QStringLiteral("[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\n"
                                         "IpPort=%1\r\n")
                              .arg(port)
                              .toLatin1());
  TForm1Deps d;
  d.IniPath = iniPath;
  if (bench) {
    d.Serial = bench->MakeSerialTransport();
    d.Net = bench->MakeNetTransport();
  }
  d.EnumPorts = [] { return QStringList(); };
  d.Halt = [](int) {};
  auto w = std::make_unique<TForm1>(std::move(d));
  w->FormActivate();
  return w;
}

inline std::unique_ptr<TForm1> ConnectedWindow(TSimBench& bench, const QString& iniPath) {
  auto w = TcpWindow(iniPath, 54000, &bench);
  w->btConnectClick(true);
  return w;
}

inline void TypeIntoControl(QWidget& root, const char* control, const QString& text) {
  QWidget* c = root.findChild<QWidget*>(QLatin1String(control));
  ASSERT_NE(c, nullptr) << control;
  for (QWidget* p = c; p; p = p->parentWidget()) {
    QWidget* stack = p->parentWidget();
    if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr))
      if (tabs->indexOf(p) >= 0) tabs->setCurrentWidget(p);
  }
  c->setFocus();
  QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(c, text);
  QTest::keyClick(c, Qt::Key_Return);
}

// The offsets where two byte images differ.
inline QList<int> ByteDiff(const QByteArray& a, const QByteArray& b) {
  QList<int> d;
  for (int i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) d << i;
  return d;
}
