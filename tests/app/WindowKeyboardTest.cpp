// Guards the window from the keyboard: the preset list's arrows must never change the sound on
// air, Enter must put the cursor's preset on air exactly as a double click does, and every menu
// must open from its key.
#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "SimWindow.h"
#include "TPresetListBox.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

class WindowKeyboard : public TLumoTest {
 protected:
  std::unique_ptr<TForm1> Connected(TSimBench& b, const char* ini) {
    return ProcessorPageWindow(b, TempPath(ini));
  }
  TSimBench bench{&rt};
};

TEST_F(WindowKeyboard, PresetListArrowsSendNothingEnterSendsWhatDoubleClickSends) {
  auto w = Connected(bench, "a.ini");
  auto* list = w->findChild<TPresetListBox*>("lvPresetName");
  ASSERT_NE(list, nullptr);
  list->setFocus();
  ASSERT_EQ(list->SelectedRow(), 0);
  const QByteArray onAir = bench.Device.Presets[0];
  bench.Device.Frames.clear();

  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown,
                    Qt::Key_Up, Qt::Key_Space})
    QTest::keyClick(list, k);
  QTest::keyClicks(list, "rock");
  EXPECT_TRUE(bench.Device.Frames.isEmpty()) << bench.Device.Frames.value(0).data();
  EXPECT_EQ(bench.Device.Presets[0], onAir);
  EXPECT_EQ(list->SelectedRow(), 0) << "the on-air line stays marked";
  // Home, then four lines down: JAZZ.
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 4);
  EXPECT_TRUE(bench.Device.Frames.isEmpty());

  QTest::keyClick(list, Qt::Key_Return);
  const QList<QByteArray> byKey = bench.Device.Frames;
  EXPECT_EQ(list->SelectedRow(), 4);
  EXPECT_EQ(bench.Device.Presets[0].mid(3, 16), "JAZZ            ");

  // The same line double-clicked on a twin device.
  TSimBench twin{&rt};
  auto w2 = Connected(twin, "b.ini");
  auto* list2 = w2->findChild<TPresetListBox*>("lvPresetName");
  twin.Device.Frames.clear();
  const QPoint at = list2->visualItemRect(list2->item(4)).center();
  QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list2->viewport(), Qt::LeftButton, {}, at);
  ASSERT_FALSE(byKey.isEmpty());
  EXPECT_EQ(byKey, twin.Device.Frames);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

TEST_F(WindowKeyboard, EveryMenuOpensFromItsKey) {
  struct TCase {
    QKeyCombination key;
    QMenu* (TForm1::*menu)() const;
  };
  const TCase cases[] = {{Qt::ALT | Qt::Key_P, &TForm1::PassCodeMenu},
                         {Qt::ALT | Qt::Key_O, &TForm1::ProcessorMenu},
                         {Qt::ALT | Qt::Key_R, &TForm1::RdsMenu},
                         {Qt::ALT | Qt::Key_S, &TForm1::SystemMenu},
                         {QKeyCombination(Qt::Key_F10), &TForm1::FileMenu},
                         {Qt::ALT | Qt::Key_F, &TForm1::FileMenu}};
  int n = 0;
  for (const TCase& c : cases) {
    // A fresh window each time: no state left over from the previous popup.
    TSimBench b{&rt};
    auto w = Connected(b, qPrintable(QStringLiteral("m%1.ini").arg(n++)));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QMenu* shown = nullptr;
    for (QMenu* m :
         {w->PassCodeMenu(), w->ProcessorMenu(), w->RdsMenu(), w->SystemMenu(), w->FileMenu()}) {
      // A drop-down button runs the menu's own event loop: closed from inside it.
      QObject::connect(m, &QMenu::aboutToShow, m, [m, &shown] {
        shown = m;
        QTimer::singleShot(0, m, &QMenu::close);
      });
    }
    QTest::keyClick(w.get(), c.key.key(), c.key.keyboardModifiers());
    QApplication::processEvents();
    QMenu* expected = ((*w).*c.menu)();
    EXPECT_EQ(shown, expected) << expected->title().toStdString();
    if (shown) shown->close();
  }
}

TEST_F(WindowKeyboard, TabIntoCommInterface_LandsOnTheCheckedChoice) {
  auto w = TcpWindow(TempPath("c.ini"), 54000, &bench);
  w->show();
  QApplication::setActiveWindow(w.get());
  auto* tcp = w->findChild<QRadioButton*>("rbConnIntface_1");
  ASSERT_TRUE(tcp->isChecked());
  // From the last control before the group, Tab goes to the checked choice.
  QWidget* before = w->findChild<QRadioButton*>("rbConnIntface_0")->previousInFocusChain();
  before->setFocus();
  for (int i = 0; i < 3 && QApplication::focusWidget() == before; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget* landed = QApplication::focusWidget();
  EXPECT_TRUE(landed == tcp || !qobject_cast<QRadioButton*>(landed))
      << landed->objectName().toStdString();
  // Serial clicked: now that one is where Tab lands.
  QTest::mouseClick(w->findChild<QRadioButton*>("rbConnIntface_0"), Qt::LeftButton);
  EXPECT_EQ(tcp->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_NE(w->findChild<QRadioButton*>("rbConnIntface_0")->focusPolicy() & Qt::TabFocus, 0);
}

}  // namespace
