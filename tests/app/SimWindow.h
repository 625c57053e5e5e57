#pragma once
// The main window as the window tests build it: on TCP to the in-process
// simulated device or to a real port, and typing into a control the way a
// user does (its tab brought to the front, the text selected and replaced).

#include <QAbstractScrollArea>
#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <array>
#include <memory>

#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

// A window on the settings in iniPath, not yet activated; bench, when
// given, provides the transports (the in-process device).
inline std::unique_ptr<TForm1> WindowOnIni(const QString& iniPath, TSimBench* bench = nullptr) {
  TForm1Deps d;
  d.IniPath = iniPath;
  if (bench) {
    d.Serial = bench->MakeSerialTransport();
    d.Net = bench->MakeNetTransport();
  }
  d.EnumPorts = [] { return QStringList(); };
  d.Halt = [](int) {};
  return std::make_unique<TForm1>(std::move(d));
}

// A window whose init.ini points at 127.0.0.1:port, activated.
inline std::unique_ptr<TForm1> TcpWindow(const QString& iniPath, int port,
                                         TSimBench* bench = nullptr) {
  WriteWholeFile(iniPath, QStringLiteral("[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\n"
                                         "IpPort=%1\r\n")
                              .arg(port)
                              .toLatin1());
  auto w = WindowOnIni(iniPath, bench);
  w->FormActivate();
  return w;
}

inline std::unique_ptr<TForm1> ConnectedWindow(TSimBench& bench, const QString& iniPath) {
  auto w = TcpWindow(iniPath, 54000, &bench);
  w->btConnectClick(true);
  return w;
}

// Connected, shown, active, on the "Processor Params" page.
inline std::unique_ptr<TForm1> ProcessorPageWindow(TSimBench& bench, const QString& iniPath) {
  auto w = ConnectedWindow(bench, iniPath);
  EXPECT_TRUE(w->GotInfo());
  w->show();
  QApplication::setActiveWindow(w.get());
  w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>(QStringLiteral("pgAudioProcessor")));
  return w;
}

// The tabs that hold w, brought to the front; false when one of them is
// hidden on this model.
inline bool BringToFront(QWidget* w) {
  bool shown = true;
  for (QWidget* p = w; p; p = p->parentWidget()) {
    QWidget* stack = p->parentWidget();
    if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr)) {
      const int i = tabs->indexOf(p);
      if (i < 0) continue;
      shown = shown && tabs->isTabVisible(i);
      tabs->setCurrentIndex(i);
    }
  }
  return shown;
}

inline void TypeIntoControl(QWidget& root, const char* control, const QString& text) {
  QWidget* c = root.findChild<QWidget*>(QLatin1String(control));
  ASSERT_NE(c, nullptr) << control;
  BringToFront(c);
  c->setFocus();
  QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(c, text);
  QTest::keyClick(c, Qt::Key_Return);
}

// A double click on a line of a list, as the user gives it (a press first).
inline void DoubleClick(QListWidget* list, int row) {
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The models the processor pages differ by: plain, MPX and TV, before and
// from firmware 3.2.
struct TModelCase {
  const char* name;
  uint8_t flags;
  std::array<uint8_t, 4> firmware;
};
inline constexpr TModelCase kModelCases[] = {
    {"plain", 0x01, {3, 1, 0, 5}}, {"plain_32xx", 0x01, {3, 2, 0, 0}},
    {"mpx", 0x41, {3, 1, 0, 5}},   {"mpx_32xx", 0x41, {3, 2, 0, 0}},
    {"tv", 0x08, {3, 1, 0, 5}},    {"tv_32xx", 0x08, {3, 2, 0, 0}},
};

// The part of w inside every widget that holds it, in w's coordinates;
// across only: what a page scrolls up or down still counts as shown.
inline QRect ShownPart(const QWidget* w, bool acrossOnly = false) {
  QRect r = w->rect();
  QPoint offset;
  for (const QWidget* p = w; !p->isWindow() && p->parentWidget(); p = p->parentWidget()) {
    offset += p->pos();
    QRect holder = p->parentWidget()->rect().translated(-offset);
    if (acrossOnly) holder.setTop(r.top()), holder.setBottom(r.bottom());
    r &= holder;
  }
  return r;
}

inline bool WhollyShown(const QWidget* w) {
  return w->isVisible() && ShownPart(w) == w->rect();
}

inline void SettleLayouts() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();  // layouts settle in turns
}

// On every page of pcProcessor the window shows is able to show (and every
// sub-page of the presets page): the command buttons whole, the meters in
// view, and every control across the page, none beside it.
inline void ExpectProcessorPagesFit(TForm1& w) {
  QWidget* meters = w.findChild<QWidget*>(QStringLiteral("pnMeters"));
  EXPECT_EQ(ShownPart(meters).width(), meters->width()) << "meters in view";
  QTabWidget* tabs = w.pcProcessor();
  QTabWidget* sub = w.pcProcSubMenu();
  for (int t = 0; t < tabs->count(); ++t) {
    if (!tabs->isTabVisible(t)) continue;
    tabs->setCurrentIndex(t);
    for (int s = 0; s < (t == 0 ? sub->count() : 1); ++s) {
      if (t == 0) sub->setCurrentIndex(s);
      SettleLayouts();
      QWidget* page = t == 0 ? sub->currentWidget() : tabs->currentWidget();
      SCOPED_TRACE(page->objectName().toStdString());
      for (const char* name : {"btReadProcessor", "cxButton9", "btSaveProcOnair"}) {
        auto* b = w.findChild<QWidget*>(QLatin1String(name));
        if (!b->isHidden()) EXPECT_TRUE(WhollyShown(b)) << name;  // "Save Onair": presets tab
      }
      for (QTabWidget* t : {tabs, sub})
        EXPECT_EQ(ShownPart(t).width(), t->width()) << t->objectName().toStdString();
      for (QAbstractScrollArea* s : page->findChildren<QAbstractScrollArea*>())
        EXPECT_EQ(s->horizontalScrollBar()->maximum(), 0) << s->objectName().toStdString();
      for (QWidget* c : page->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->focusPolicy() == Qt::NoFocus) continue;
        const QRect shown = ShownPart(c, true);
        EXPECT_EQ(shown.left(), 0) << c->objectName().toStdString();
        EXPECT_EQ(shown.width(), c->width()) << c->objectName().toStdString();
      }
    }
  }
}

// The offsets where two byte images differ.
inline QList<int> ByteDiff(const QByteArray& a, const QByteArray& b) {
  QList<int> d;
  for (int i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) d << i;
  return d;
}
