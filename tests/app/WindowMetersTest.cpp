// Guards the meters of the connected window: replies of the model's size
// reach the bars, lamps and the loudness histogram, the input on air is
// reported after the lamps show it, and nothing is counted on models without
// the loudness limiter.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "DisplaySetup.h"
#include "MeterColor.h"
#include "MeterPositions.h"
#include "MeterRecord.h"
#include "Qzm_ProgressBarBox.h"
#include "SimWindow.h"
#include "TMeterDisplay.h"
#include "TPresetManager.h"
#include "TQzm_Scale.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

namespace {
TColor TextColor(QLabel* l) {
  return ToBgr(l->palette().color(QPalette::WindowText));
}
}  // namespace

class WindowMeters : public TLumoTest {
 protected:
  // Connected over TCP to the simulated device of the given model, with the
  // processor page shown.
  std::unique_ptr<TForm1> Connected(uint8_t modelFlags) {
    WriteWholeFile(TempPath("init.ini"),
                   "[General]\r\nCommInterface=1\r\nIpAddress=127.0.0.1\r\nIpPort=54000\r\n");
    bench.Device.ModelFlags = modelFlags;
    auto w = WindowOnIni(TempPath("init.ini"), &bench);
    w->FormActivate();
    w->btConnectClick(true);
    EXPECT_TRUE(w->GotInfo());
    w->pcRDS()->setCurrentWidget(w->findChild<QWidget*>(QStringLiteral("pgAudioProcessor")));
    return w;
  }
  // A record of n bytes: digital input on air, analog right at 1024, output
  // left full, bands 64, AGC 128/8, flags (gate and clip) where n puts them.
  static QByteArray Record(int n, int flags, int loudnessRaw = 62) {
    QByteArray r(n, '\0');
    r[0] = 1;
    r[12] = 0x04;  // 1024
    r[14] = 0x08;  // 2048
    for (int b = 0; b < 6; ++b) r[17 + b] = 64;
    r[23] = char(128), r[24] = 8;
    if (n == 30) {
      r[25] = 64;
      r[27] = char(loudnessRaw & 0xFF), r[28] = char(loudnessRaw >> 8);
      r[29] = char(flags);
    } else {
      r[25] = char(flags);
    }
    return r;
  }
  TSimBench bench{&rt};
};

TEST_F(WindowMeters, StartUp_PanelsPlacedHistogramRangeSet) {
  auto w = Connected(0x01);
  TMeterDisplay& m = w->Meters();
  EXPECT_EQ(m.MeterPanel()->parentWidget(), w->MeterPanel());
  EXPECT_EQ(w->MeterPanel()->width(), 274);
  QWidget* tab = w->findChild<QWidget*>(QStringLiteral("tsLoudnessLimiter"));
  EXPECT_TRUE(tab->isAncestorOf(m.LoudnessPanel()));
  EXPECT_EQ(m.LoudnessPanel()->parentWidget()->objectName(), "pnLoudnessMeters");
  EXPECT_EQ(m.Histogram().ClassMin(), -300);
  EXPECT_EQ(m.Histogram().ClassMax(), -140);
  EXPECT_EQ(m.LoudnessPanel()->scLoudness()->Min(), -30.0f);
  EXPECT_EQ(m.LoudnessPanel()->scLoudness()->Max(), -14.0f);
}

TEST_F(WindowMeters, MpxModel_26ByteRepliesMoveBarsAndLampsCountNothing) {
  auto w = Connected(0x41);
  bench.Device.FixedMeters = Record(26, 0x03);
  rt.Advance(1050);  // five polls
  TMeterPanel* p = w->Meters().MeterPanel();
  EXPECT_EQ(p->Bar("pbAnaR")->Position(), 87);
  EXPECT_EQ(p->Bar("pb_op_l")->Position(), 100);
  EXPECT_EQ(p->Bar("pbB3")->Position(), 24);
  EXPECT_EQ(p->Bar("pbAgcH")->Position(), 5);
  EXPECT_EQ(TextColor(p->Lamp("lbGated")), 0x00FF00u);
  EXPECT_EQ(TextColor(p->Lamp("lbClip")), 0x0000FFu);
  EXPECT_EQ(TextColor(p->Lamp("lbDigInput")), 0x00FF00u);
  EXPECT_EQ(w->Meters().Histogram().SamplesCounter(), 0u);
  // Polling stops with the page: the bars keep their last positions.
  w->pcRDS()->setCurrentIndex(0);
  bench.Device.FixedMeters = Record(26, 0x80);
  rt.Advance(1050);
  EXPECT_EQ(p->Bar("pbB3")->Position(), 24);
}

TEST_F(WindowMeters, LoudnessModel_30ByteRepliesCountLoudnessResetClears) {
  auto w = Connected(0x01);
  bench.Device.FixedMeters = Record(30, 0x02);
  rt.Advance(1050);
  TMeterDisplay& m = w->Meters();
  EXPECT_EQ(m.Histogram().SamplesCounter(), 5u);
  EXPECT_EQ(m.Histogram().Count(70), 5u);  // -23.03 LKFS: class -230
  EXPECT_EQ(m.LoudnessPanel()->pbInistantLoudness()->Position(), 43);
  EXPECT_EQ(m.LoudnessPanel()->pbLoudnessLimiterLevel()->Position(), 24);
  EXPECT_EQ(TextColor(m.MeterPanel()->Lamp("lbGated")), 0x00FF00u);
  EXPECT_EQ(TextColor(m.MeterPanel()->Lamp("lbClip")), 0x000080u);
  // The histogram counts while its tab is not shown; "Reset" on the tab clears it.
  auto* tabs = w->pcProcessor();
  tabs->setCurrentWidget(w->findChild<QWidget*>(QStringLiteral("tsLoudnessLimiter")));
  w->show();
  rt.RunUntilIdle(50);
  auto* reset = m.LoudnessPanel()->findChild<QPushButton*>(QStringLiteral("btResetHisto"));
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(m.Histogram().SamplesCounter(), 0u);
  rt.Advance(210);
  EXPECT_EQ(m.Histogram().SamplesCounter(), 1u);
}

TEST_F(WindowMeters, InputOnAir_ReportedAfterTheLampsEveryReply) {
  auto w = Connected(0x41);
  bench.Device.FixedMeters = Record(26, 0);
  QList<int> codes;
  QList<TColor> lampAtReport;
  QObject::connect(&w->Session(), &TDeviceSession::inputReported, [&](int code, bool) {
    codes << code;
    lampAtReport << TextColor(w->Meters().MeterPanel()->Lamp("lbDigInput"));
  });
  rt.Advance(430);
  EXPECT_EQ(codes, (QList<int>{1, 1}));
  EXPECT_EQ(lampAtReport.value(0), 0x00FF00u) << "lamps are set before the switch";
  EXPECT_EQ(w->Session().PresetState().CurrentInput(), 1);
}

// The window asks for X11 repaints without MIT-SHM unless the environment
// already decided.
TEST(DisplaySetup, MitShmOffUnlessTheEnvironmentSays) {
  const struct {
    const char* noShm;    // QT_XCB_NO_MITSHM before, nullptr: unset
    const char* keepShm;  // LUMOTUNE_XCB_SHM
    const char* after;    // QT_XCB_NO_MITSHM after, nullptr: unset
  } cases[] = {
      {nullptr, nullptr, "1"},
      {nullptr, "1", nullptr},
      {nullptr, "0", "1"},
      {"0", nullptr, "0"},  // the user's own setting stays as it is
  };
  const QByteArray savedNoShm = qgetenv("QT_XCB_NO_MITSHM"),
                   savedKeep = qgetenv("LUMOTUNE_XCB_SHM");
  const bool hadNoShm = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"),
             hadKeep = qEnvironmentVariableIsSet("LUMOTUNE_XCB_SHM");
  auto set = [](const char* name, const char* v) {
    if (v)
      qputenv(name, v);
    else
      qunsetenv(name);
  };
  for (const auto& c : cases) {
    set("QT_XCB_NO_MITSHM", c.noShm);
    set("LUMOTUNE_XCB_SHM", c.keepShm);
    PrepareDisplay();
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), c.after != nullptr)
        << (c.noShm ? c.noShm : "-") << " " << (c.keepShm ? c.keepShm : "-");
    if (c.after) EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), QByteArray(c.after));
  }
  set("QT_XCB_NO_MITSHM", hadNoShm ? savedNoShm.constData() : nullptr);
  set("LUMOTUNE_XCB_SHM", hadKeep ? savedKeep.constData() : nullptr);
}
