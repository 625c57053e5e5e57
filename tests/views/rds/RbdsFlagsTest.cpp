// Guards the North American (RBDS) mode of the Flags page: call letters typed must reach the PI
// the device gets, a PI must show the right call letters, and switching must keep the PTY value.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "RdsBlocks.h"
#include "RdsPagesHarness.h"
#include "TestSupport.h"

class RbdsFlagsTest : public TLumoTest {
 protected:
  void Start(bool usPty) {
    h = std::make_unique<TRdsPagesHarness>(model, true, usPty);
    h->root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h->root.get()));
    h->pages->Hooks.RbdsModeChanged = [this](bool on) { stored << on; };
  }
  void TearDown() override {
    h.reset();
    TLumoTest::TearDown();
  }
  QLineEdit* Pi() { return h->Find<QLineEdit>("edPI"); }
  QLineEdit* Call() { return h->Find<QLineEdit>("edCallLetters"); }
  QString Note() { return h->Find<QLabel>("lbCallNote")->text(); }
  // Replaces the field's text with keys, as the user types it.
  void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }

  TRdsModel model;
  std::unique_ptr<TRdsPagesHarness> h;
  QList<bool> stored;
};

TEST_F(RbdsFlagsTest, TypedCallLetters_SetThePiTheEncoderGets) {
  Start(true);
  ASSERT_TRUE(Call()->isVisible());
  const struct {
    const char* typed;
    const char* shown;
    const char* pi;
  } cases[] = {{"wxyz", "WXYZ", "93ED"},
               {"KGTV", "KGTV", "21DB"},
               {"KAAA", "KAAA", "AFA1"},
               {"WBZ", "WBZ", "996D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(Call(), c.typed);
    EXPECT_EQ(Call()->text(), c.shown);
    EXPECT_EQ(Pi()->text(), c.pi);
    EXPECT_EQ(Note(), "");
    // What a write sends, least significant byte first.
    const QByteArray block = BuildFlagsBlock(model.Flags);
    EXPECT_EQ(uint8_t(block[1]) << 8 | uint8_t(block[0]), QString(c.pi).toInt(nullptr, 16));
  }
}

TEST_F(RbdsFlagsTest, CallLettersTheStandardRefuses_KeepThePiAndSayWhy) {
  Start(true);
  Type(Call(), "WXYZ");
  for (const auto& [typed, why] : std::initializer_list<std::pair<const char*, const char*>>{
           {"CFRB", "call letters begin with K or W"},
           {"KAB", "KAB is not one of the three-letter calls"},
           {"W1", "call letters are the letters A to Z only"}}) {
    SCOPED_TRACE(typed);
    Type(Call(), typed);
    EXPECT_EQ(Note(), why);
    EXPECT_EQ(Pi()->text(), "93ED");
    EXPECT_EQ(model.Flags.PI, "93ED");
  }
}

TEST_F(RbdsFlagsTest, PiReadTypedOrComposed_ShowsItsCallLettersOrWhyNone) {
  Start(true);
  model.Flags.PI = "54A8";  // as a read from the device or a file leaves it
  h->pages->Refresh();
  EXPECT_EQ(Call()->text(), "WAAA");
  EXPECT_EQ(Note(), "");

  Type(Pi(), "b201");
  EXPECT_EQ(Call()->text(), "");
  EXPECT_EQ(Note(), "not a call-letter PI: a nationally or regionally linked network code");
  Type(Pi(), "1023");
  EXPECT_EQ(Note(), "not a call-letter PI: KABJ is sent as A123");
  Type(Pi(), "A123");
  EXPECT_EQ(Call()->text(), "KABJ");

  // The country list still composes the PI, and the call letters follow it.
  auto* country = h->Find<QComboBox>("cbCountryCode");
  country->setCurrentIndex(country->findText("Canada C"));
  EXPECT_EQ(Pi()->text(), "C123");
  EXPECT_EQ(Note(), "not a call-letter PI: outside the call-letter range");

  Type(Pi(), "");
  EXPECT_EQ(Call()->text(), "");
  EXPECT_EQ(Note(), "");
}

TEST_F(RbdsFlagsTest, SwitchingTheMode_RenamesProgrammeTypesAndKeepsTheIndex) {
  Start(false);
  auto* pty = h->Find<QComboBox>("cbPTY");
  auto* rbds = h->Find<QCheckBox>("cbRbds");
  EXPECT_FALSE(rbds->isChecked());
  EXPECT_FALSE(Call()->isVisible());
  pty->setCurrentIndex(9);
  EXPECT_EQ(pty->currentText(), "09: Varied");

  QTest::mouseClick(rbds, Qt::LeftButton, {}, QPoint(8, rbds->height() / 2));
  EXPECT_EQ(stored, QList<bool>{true});
  EXPECT_EQ(pty->count(), 32);
  EXPECT_EQ(pty->currentText(), "09: Top 40");
  EXPECT_EQ(model.Flags.Pty, 9);
  EXPECT_TRUE(Call()->isVisible());
  EXPECT_TRUE(h->Find<QComboBox>("cbCountryCode")->isVisible());

  rbds->click();
  EXPECT_EQ(stored, (QList<bool>{true, false}));
  EXPECT_EQ(pty->currentText(), "09: Varied");
  EXPECT_EQ(model.Flags.Pty, 9);
  EXPECT_FALSE(Call()->isVisible());
}
