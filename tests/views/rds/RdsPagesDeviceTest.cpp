// Guards what the RDS pages send to the encoder: cleared rows must reach it through "Write
// Modified", and a configuration file must survive a trip through the device.
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include "RdsBlocks.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsView.h"
#include "XferFixture.h"

// The RDS view on the session, built into a plain widget as the window
// builds it into its page.
class RdsPagesDeviceTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    root = std::make_unique<QWidget>();
    // A file saved here carries one setup layout whatever the identification
    // found: the comparisons below are about the RDS sections.
    TRdsViewSetup v;
    v.Pages.SetupRecord = [this]() -> const TProcSetup& { return noSetup; };
    v.Pages.ProcModel = [] { return TProcModel{}; };
    view = std::make_unique<TRdsView>(session, root.get(), v);
    pages = &view->Pages();
    root->show();
  }
  void TearDown() override {
    view.reset();
    root.reset();
    XferTest::TearDown();
  }
  template <typename T = QWidget>
  T* Find(const char* name) const {
    return root->findChild<T*>(name);
  }
  void ShowPage(const char* name) { pages->pcRdsPages()->setCurrentWidget(Find(name)); }

  TProcSetup noSetup{};
  std::unique_ptr<QWidget> root;
  std::unique_ptr<TRdsView> view;
  TRdsPages* pages = nullptr;
};

TEST_F(RdsPagesDeviceTest, ClearAllThenWriteModified_SendsFormerlyFilledRowsAsBlanks) {
  model.PS.Rows[0] = {"ONE", "5", false};
  model.PS.Rows[3] = {"FOUR", "6", false};
  ShowPage("pagePS");
  dialogs.Expect(TRdsTransfer::WriteQuestion(), mrYes);
  Find<QPushButton>("btWrite")->click();
  ASSERT_EQ(bench.Device.Ps[3], TSimDevice::PsBlock("FOUR", 6));
  TakeFrames();

  dialogs.Expect(TRdsPages::ClearQuestion(), mrYes);
  Find<QPushButton>("btClearAll")->click();
  dialogs.Expect(TRdsTransfer::WriteQuestion(), mrYes);
  Find<QPushButton>("btWriteModified")->click();

  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"020200", "020203"}));
  EXPECT_EQ(bench.Device.Ps[0], TSimDevice::PsBlock("        ", 0));
  EXPECT_EQ(bench.Device.Ps[3], TSimDevice::PsBlock("        ", 0));
  EXPECT_FALSE(model.PS.AnyModified());
}

TEST_F(RdsPagesDeviceTest, FileThroughDevice_ComesBackExceptWhatTheDeviceCannotCarry) {
  dialogs.ExpectFile(TestDataPath("rds/small.rds"));
  pages->Load1Click();
  const QString first = TempPath("first.rds");
  dialogs.ExpectFile(first);
  pages->Save1Click();

  dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
  Find<QPushButton>("btProgramCoder")->click();
  ASSERT_FALSE(host->LastGetFailed());
  model.RdsCleanup();
  pages->Refresh();
  dialogs.Expect(TDeviceSession::ReadAllQuestion(), mrYes);
  ASSERT_EQ(session.ReadCoder(true), TReadCoderResult::Done);
  pages->Refresh();
  const QString again = TempPath("again.rds");
  dialogs.ExpectFile(again);
  pages->Save1Click();

  // Frequency names live only in files: the AF read empties them (list names
  // stay). Texts come back blank-padded to their fixed width on the wire.
  const TIniDocument a(first), b(again);
  const QRegularExpression freqName("^AF_List_\\d+_Name_\\d+$");
  const QRegularExpression padded("^(PSN_String|Rtext)\\d+$|^StationID$");
  auto unpadded = [](QByteArray v) {
    v.replace('\xFF', ' ');
    while (v.endsWith(' ')) v.chop(1);
    return v;
  };
  ASSERT_EQ(a.Sections(), b.Sections());
  QStringList differing;
  for (const QString& s : a.Sections()) {
    ASSERT_EQ(a.Keys(s), b.Keys(s)) << s.toStdString();
    for (const QString& k : a.Keys(s)) {
      const QByteArray va = a.ReadBytes(s, k), vb = b.ReadBytes(s, k);
      if (va == vb) continue;
      differing << k;
      if (freqName.match(k).hasMatch())
        EXPECT_EQ(vb, "") << k.toStdString();
      else
        EXPECT_TRUE(padded.match(k).hasMatch() && unpadded(va) == unpadded(vb))
            << k.toStdString() << ": " << va.toStdString() << " -> " << vb.toStdString();
    }
  }
  EXPECT_TRUE(differing.contains("AF_List_0_Name_0"));
  EXPECT_EQ(b.ReadString("RDSSettings", "AF_List_0_ListName"), "Home");
  EXPECT_EQ(b.ReadString("RDSSettings", "PI"), "C201");
}
