// The window on a 1280x1024 screen at QT_SCALE_FACTOR=2 (640x512 to the
// window): at its smallest size and maximised, on every model, the command
// buttons show whole, the input meters stay in view and no parameter page
// scrolls sideways.
#include <QApplication>
#include <QScreen>

#include "SimWindow.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {

// Before the application object exists: this binary always runs on the
// screen it is about, whatever the environment says.
const bool kScreenSet = [] {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" LUMO_SCREEN_CONFIG);
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

class WindowScale2 : public TLumoTest {
 protected:
  TSimBench bench{&rt};
};

TEST_F(WindowScale2, SmallestAndMaximised_CommandsWholeMetersInViewNoSideScroll) {
  ASSERT_TRUE(kScreenSet);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_EQ(screen->geometry(), QRect(0, 0, 640, 512)) << "offscreen screen configuration";
  ASSERT_EQ(screen->devicePixelRatio(), 2.0);
  for (const TModelCase& m : {kModelCases[1], kModelCases[3], kModelCases[4],
                              TModelCase{"tv_mpx_32xx", 0x48, {3, 2, 0, 0}}}) {
    SCOPED_TRACE(m.name);
    TSimDevice fresh;
    std::swap(bench.Device, fresh);
    bench.Device.ModelFlags = m.flags;
    bench.Device.Firmware = m.firmware;
    LoadFactoryData(bench.Device);
    auto w = ProcessorPageWindow(bench, TempPath("init.ini"));
    for (bool maximised : {false, true}) {
      SCOPED_TRACE(maximised ? "maximised" : "smallest");
      if (maximised) {
        w->showMaximized();
      } else {
        w->showNormal();
        w->resize(100, 100);
      }
      SettleLayouts();
      if (!maximised) ASSERT_EQ(w->size(), w->minimumSize());
      ASSERT_LE(w->width(), 640);
      ExpectProcessorPagesFit(*w);
    }
  }
}

}  // namespace
