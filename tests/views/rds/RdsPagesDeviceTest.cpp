// Guards what the RDS pages send to the encoder: cleared rows must reach it through "Write
// Modified", and a configuration file must survive a trip through the device.
#include <QPushButton>
#include <QRegularExpression>

#include "RdsBlocks.h"
#include "RdsFile.h"
#include "RdsPagesHarness.h"
#include "TIniDocument.h"
#include "XferFixture.h"

class RdsPagesDeviceTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    h = std::make_unique<TRdsPagesHarness>(model);
    // Wired as the window wires them.
    h->pages->Hooks.PageCommand = [this](int tag) {
      rds->PageButtonClick(tag, h->pages->ActivePageTag());
      h->pages->Refresh();
    };
    h->pages->Hooks.ProgramCoder = [this] { rds->ProgramCoder(); };
  }
  void TearDown() override {
    h.reset();
    XferTest::TearDown();
  }
  std::unique_ptr<TRdsPagesHarness> h;
};

TEST_F(RdsPagesDeviceTest, ClearAllThenWriteModified_SendsFormerlyFilledRowsAsBlanks) {
  model.PS.Rows[0] = {"ONE", "5", false};
  model.PS.Rows[3] = {"FOUR", "6", false};
  ASSERT_TRUE(rds->RdsWrite(kRdsPs, kRdsWriteAll));
  ASSERT_EQ(bench.Device.Ps[3], TSimDevice::PsBlock("FOUR", 6));
  TakeFrames();

  h->ShowPage("pagePS");
  h->pages->Refresh();
  dialogs.Expect(TRdsPages::ClearQuestion(), mrYes);
  h->Find<QPushButton>("btClearAll")->click();
  dialogs.Expect(TRdsTransfer::WriteQuestion(), mrYes);
  h->Find<QPushButton>("btWriteModified")->click();

  EXPECT_EQ(TakeFrames(), (QList<QByteArray>{"020200", "020203"}));
  EXPECT_EQ(bench.Device.Ps[0], TSimDevice::PsBlock("        ", 0));
  EXPECT_EQ(bench.Device.Ps[3], TSimDevice::PsBlock("        ", 0));
  EXPECT_FALSE(model.PS.AnyModified());
}

TEST_F(RdsPagesDeviceTest, FileThroughDevice_ComesBackExceptWhatTheDeviceCannotCarry) {
  dialogs.ExpectFile(TestDataPath("rds/small.rds"));
  h->pages->Load1Click();
  const QString first = TempPath("first.rds");
  dialogs.ExpectFile(first);
  h->pages->Save1Click();

  dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
  h->Find<QPushButton>("btProgramCoder")->click();
  ASSERT_FALSE(host->LastGetFailed());
  model.RdsCleanup();
  h->pages->Refresh();
  dialogs.Expect(TDeviceSession::ReadAllQuestion(), mrYes);
  ASSERT_EQ(session.ReadCoder(true), TReadCoderResult::Done);
  h->pages->Refresh();
  const QString again = TempPath("again.rds");
  dialogs.ExpectFile(again);
  h->pages->Save1Click();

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
