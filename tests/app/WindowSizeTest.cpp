// Guards the window's size and place: it opens at its usual size with every processor tab whole,
// grows and shrinks down to a size that fits a 1280x1024 screen at scale 2, keeps its size in
// init.ini, and never opens where no screen shows it.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "SimWindow.h"
#include "TIniDocument.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

class WindowSize : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    FIni = TempPath("init.ini");
  }
  std::unique_ptr<TForm1> Make(const QByteArray& ini) {
    WriteWholeFile(FIni, ini);
    return WindowOnIni(FIni, &bench);
  }
  // Every tab's caption inside the bar, no scroll arrows.
  static void ExpectTabsWhole(QTabWidget* tabs) {
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i)) continue;
      EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << tabs->tabText(i).toStdString();
    }
    for (QToolButton* b : bar->findChildren<QToolButton*>())
      EXPECT_FALSE(b->isVisible()) << "scroll arrow in " << tabs->objectName().toStdString();
  }

  QString FIni;
  TSimBench bench{&rt};
};

TEST_F(WindowSize, DefaultSize_ResizableAndEveryProcessorTabWhole) {
  bench.Device.ModelFlags = 0x01;  // FM model with the loudness limiter: all four tabs
  auto w = TcpWindow(FIni, 54000, &bench);
  w->btConnectClick(true);
  ASSERT_TRUE(w->GotInfo());
  w->show();
  w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>("pgAudioProcessor"));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();  // layouts settle in turns
  EXPECT_EQ(w->size(), QSize(695, 515));
  ASSERT_TRUE(w->pcProcessor()->isTabVisible(3));
  ExpectTabsWhole(w->pcProcessor());
  ExpectTabsWhole(w->pcProcSubMenu());
  // At the default size the processor page needs no scrolling at all.
  auto* scroll = w->findChild<QScrollArea*>("pgAudioProcessorScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);

  w->resize(1000, 760);
  QApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(1000, 760));
  EXPECT_GT(w->pcProcessor()->width(), 600) << "the pages take the room";
}

TEST_F(WindowSize, Minimum_FitsHalfOf1280x1024AndThePagesScroll) {
  auto w = Make({});
  const QSize min = w->minimumSize();
  // A frame of a few pixels and a title bar still fit in 640x512.
  EXPECT_LE(min.width() + 16, 640);
  EXPECT_LE(min.height() + 40, 512);
  w->show();
  w->resize(100, 100);
  QApplication::processEvents();
  EXPECT_EQ(w->size(), min);
  w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>("pageGeneral"));
  QApplication::processEvents();
  auto* scroll = w->findChild<QScrollArea*>("pageGeneralScroll");
  ASSERT_NE(scroll, nullptr);
  // Whatever does not fit is reached by scrolling, nothing is squeezed.
  const QWidget* content = scroll->widget();
  EXPECT_GE(content->width(), content->minimumWidth());
  EXPECT_GE(content->height(), content->minimumHeight());
}

// At the smallest size the commands and the meters show and no page scrolls
// sideways; in a large window each value stays beside its caption.
TEST_F(WindowSize, SmallestAndLarge_CommandsWholeAndValuesBesideCaptions) {
  bench.Device.ModelFlags = 0x01;
  bench.Device.Firmware = {3, 2, 0, 0};
  LoadFactoryData(bench.Device);
  auto w = ProcessorPageWindow(bench, FIni);
  w->resize(100, 100);
  SettleLayouts();
  ASSERT_EQ(w->size(), QSize(620, 470));
  ExpectProcessorPagesFit(*w);

  w->resize(1280, 1000);
  SettleLayouts();
  int pairs = 0;
  for (int t = 0; t < w->pcProcessor()->count(); ++t) {
    if (!w->pcProcessor()->isTabVisible(t)) continue;
    w->pcProcessor()->setCurrentIndex(t);
    SettleLayouts();
    for (QLabel* l : w->pcProcessor()->currentWidget()->findChildren<QLabel*>()) {
      QWidget* value = l->buddy();
      if (!value || !l->isVisible() || !value->isVisible()) continue;
      const int textEnd = l->mapTo(w.get(), QPoint(0, 0)).x() +
                          std::min(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
      // A form's columns: the caption, then its value after the longest
      // caption of its group (and a list's width).
      EXPECT_LT(value->mapTo(w.get(), QPoint(0, 0)).x() - textEnd, 320) << l->text().toStdString();
      ++pairs;
    }
  }
  EXPECT_GT(pairs, 20);
}

TEST_F(WindowSize, SizeAndPlace_RoundTripThroughIni) {
  {
    auto w = Make({});
    w->show();
    w->resize(700, 530);
    w->move(30, 40);
    QApplication::processEvents();
    w->SaveAppSettings();
  }
  TIniDocument ini(FIni);
  EXPECT_EQ(ini.ReadInteger("WindowPos", "Width", 0), 700);
  EXPECT_EQ(ini.ReadInteger("WindowPos", "Height", 0), 530);
  auto w = Make(ReadWholeFile(FIni));
  w->show();
  QApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(700, 530));
  EXPECT_EQ(w->pos(), QPoint(30, 40));
}

TEST_F(WindowSize, SavedPlaceOffEveryScreen_OpensCentredOnPrimaryAndFits) {
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  auto w = Make(QStringLiteral("[WindowPos]\r\nH=%1\r\nV=-4000\r\nWidth=%2\r\nHeight=%3\r\n")
                    .arg(avail.right() + 3000)
                    .arg(avail.width() * 2)
                    .arg(avail.height() * 2)
                    .toLatin1());
  w->show();
  QApplication::processEvents();
  EXPECT_TRUE(avail.contains(w->geometry())) << "fits the screen";
  EXPECT_LE((w->geometry().center() - avail.center()).manhattanLength(), 4);

  // Half on the screen: kept there, moved in so that all of it shows.
  auto half = Make(QStringLiteral("[WindowPos]\r\nH=%1\r\nV=%2\r\n")
                       .arg(avail.right() - 300)
                       .arg(avail.top() + 10)
                       .toLatin1());
  half->show();
  QApplication::processEvents();
  EXPECT_TRUE(avail.contains(half->geometry()));
  EXPECT_EQ(half->y(), avail.top() + 10);
}

}  // namespace
