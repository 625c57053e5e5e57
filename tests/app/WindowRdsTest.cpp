// Guards the window's RDS commands end to end: what connecting reads, what the buttons send, what
// the pages show.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "SimWindow.h"
#include "TIniDocument.h"
#include "TRdsPages.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "Unit1.h"

class WindowRds : public TLumoTest {
 protected:
  std::unique_ptr<TForm1> Connected() { return ConnectedWindow(bench, TempPath("init.ini")); }
  // The read frames in the order sent, each read type once ("0100", "0101", ...).
  QStringList ReadOrder() const {
    QStringList order;
    for (const QByteArray& f : bench.Device.Frames) {
      if (!f.startsWith("01") || f.startsWith("010B")) continue;
      const QString type = QString::fromLatin1(f.mid(0, 4));
      if (order.isEmpty() || order.back() != type) order << type;
    }
    return order;
  }
  void Click(TForm1& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
  }

  TSimBench bench{&rt};
};

TEST_F(WindowRds, Connect_ReadsIdentityRdsThenProcessorInOrderAndShowsIt) {
  bench.Device.Ps[4] = TSimDevice::PsBlock("KISS FM ", 7);
  auto w = Connected();
  EXPECT_EQ(ReadOrder(), (QStringList{"0100", "0101", "0103", "0102", "0104", "0109", "010A"}));
  EXPECT_FALSE(w->Session().LastGetFailed());
  EXPECT_TRUE(dialogs.Shown().isEmpty());
  // The grid shows what arrived.
  QAbstractItemModel* ps = w->RdsPages().grPS()->model();
  EXPECT_EQ(ps->index(4, 0).data().toString().trimmed(), "KISS FM");
  EXPECT_EQ(ps->index(4, 1).data().toString(), "7");
}

TEST_F(WindowRds, ProgramCoder_WritesAfPsRtFlagsInOrder) {
  auto w = Connected();
  w->RdsModel.Flags.PI = "5201";
  w->RdsModel.PS.Rows[0].Text = "HELLO";
  w->RdsPages().Refresh();
  bench.Device.Frames.clear();
  dialogs.Expect("Transfer current dataset to RDS?", mrYes);
  Click(*w, "btProgramCoder");
  QStringList writes;
  for (const QByteArray& f : bench.Device.Frames)
    if (f.startsWith("02") && !f.startsWith("02F0")) writes << QString::fromLatin1(f);
  ASSERT_EQ(writes.size(), 24 * 3 + 1);
  EXPECT_EQ(writes.front(), "020100");
  EXPECT_EQ(writes[24], "020200");
  EXPECT_EQ(writes[48], "020300");
  EXPECT_EQ(writes.back(), "020400");
  EXPECT_EQ(bench.Device.Ps[0].left(8), QByteArray("HELLO   "));
  EXPECT_EQ(bench.Device.Flags.left(2), QByteArray("\x01\x52", 2));
}

TEST_F(WindowRds, PageWriteModified_SendsOnlyMarkedRows) {
  auto w = Connected();
  w->pcRdsPages()->setCurrentWidget(w->findChild<QWidget*>("pagePS"));
  w->RdsModel.PS.Rows[2].Text = "THREE";
  w->RdsModel.PS.Rows[2].Modified = true;
  bench.Device.Frames.clear();
  dialogs.Expect("Write current parameters?", mrYes);
  Click(*w, "btWriteModified");
  QStringList writes;
  for (const QByteArray& f : bench.Device.Frames)
    if (f.startsWith("0202")) writes << QString::fromLatin1(f);
  EXPECT_EQ(writes, QStringList{"020202"});
  EXPECT_FALSE(w->RdsModel.PS.Rows[2].Modified);
}

TEST_F(WindowRds, StationIdUpdate_OnDeviceWithoutRdsWritesSetupBytes) {
  bench.Device.ModelFlags = 0x40;  // processor without RDS encoder
  auto w = Connected();
  auto* ed = w->findChild<QLineEdit*>("edStationID");
  ASSERT_TRUE(ed->isVisibleTo(w.get()));
  ed->setText("SITE 42");
  bench.Device.Frames.clear();
  dialogs.Expect("Update Station ID ?", mrYes);
  Click(*w, "btUpdateSID");
  EXPECT_EQ(bench.Device.Frames, QList<QByteArray>{"020A00050011"});
  EXPECT_EQ(bench.Device.Setup.mid(5, 16), QByteArray("SITE 42         "));
}

TEST_F(WindowRds, RbdsMode_KeptInInitIniAndTypedCallLettersReachTheDevice) {
  const QString ini = TempPath("init.ini");
  {
    auto w = Connected();
    auto* rbds = w->findChild<QCheckBox*>("cbRbds");
    ASSERT_NE(rbds, nullptr);
    EXPECT_FALSE(rbds->isChecked());
    rbds->click();
    EXPECT_TRUE(TIniDocument(ini).ReadBool("General", "US_PTY", false));
    EXPECT_EQ(TIniDocument(ini).ReadString("General", "IpAddress"), "127.0.0.1");  // kept
  }
  // The next start reads the mode back; the device's PI shows as call letters.
  bench.Device.Flags[0] = char(0xED);
  bench.Device.Flags[1] = char(0x93);
  bench.Device.Flags[3] = 9;
  auto w = WindowOnIni(ini, &bench);
  w->FormActivate();
  w->btConnectClick(true);
  EXPECT_TRUE(w->findChild<QCheckBox*>("cbRbds")->isChecked());
  EXPECT_EQ(w->findChild<QComboBox*>("cbPTY")->currentText(), "09: Top 40");
  auto* call = w->findChild<QLineEdit*>("edCallLetters");
  ASSERT_FALSE(call->isHidden());
  EXPECT_EQ(call->text(), "WXYZ");

  TypeIntoControl(*w, "edCallLetters", "kgtv");
  EXPECT_EQ(call->text(), "KGTV");
  EXPECT_EQ(w->findChild<QLineEdit*>("edPI")->text(), "21DB");
  dialogs.Expect("Write current parameters?", mrYes);
  Click(*w, "btWrite");
  EXPECT_EQ(bench.Device.Flags.left(2), QByteArray("\xDB\x21", 2));
  EXPECT_EQ(uint8_t(bench.Device.Flags[3]), 9);
}

// Call letters being typed pass through calls that are valid (KAAA on the
// way to KAAAA gives AFA1): while the letters make no PI, the PI field is
// marked and neither "Write" nor "Program Coder" sends it.
TEST_F(WindowRds, InvalidCallLetters_PiMarkedAndNotSent) {
  auto w = Connected();
  w->findChild<QCheckBox*>("cbRbds")->click();
  auto* pi = w->findChild<QLineEdit*>("edPI");
  const QColor normal = pi->palette().color(QPalette::Base);
  const QByteArray flags = bench.Device.Flags;
  TypeIntoControl(*w, "edCallLetters", "kaaaa");
  EXPECT_EQ(pi->text(), "AFA1") << "left by KAAA";
  EXPECT_NE(pi->palette().color(QPalette::Base), normal);
  EXPECT_EQ(pi->toolTip(), "not sent: the call letters make no PI");
  const QString why = w->RdsPages().PiProblem();
  EXPECT_TRUE(why.startsWith("The call letters \"KAAAA\" make no PI (")) << why.toStdString();
  EXPECT_TRUE(why.contains("The PI AFA1 comes from what was typed before and is not sent"));
  bench.Device.Frames.clear();
  dialogs.Expect(why, mrOk);
  Click(*w, "btWrite");
  dialogs.Expect(why, mrOk);
  Click(*w, "btProgramCoder");
  EXPECT_TRUE(bench.Device.Frames.isEmpty());
  EXPECT_EQ(bench.Device.Flags, flags);

  // Typing the PI itself is a choice: the mark goes and the PI is sent.
  TypeIntoControl(*w, "edPI", "54A8");
  EXPECT_EQ(w->findChild<QLineEdit*>("edCallLetters")->text(), "WAAA");
  EXPECT_EQ(pi->palette().color(QPalette::Base), normal);
  dialogs.Expect("Write current parameters?", mrYes);
  Click(*w, "btWrite");
  EXPECT_EQ(bench.Device.Flags.left(2), QByteArray("\xA8\x54", 2));
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}
