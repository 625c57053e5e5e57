// Guards the "Firmware Update" page the main window embeds: its named controls, what each button
// does and the log memo.

#include <QPlainTextEdit>
#include <QPushButton>

#include "TUpdatePage.h"
#include "UploaderFixture.h"

namespace {
class UpdatePageTest : public UploaderFixture {};
}  // namespace

TEST_F(UpdatePageTest, LoadAndUpdate_DoTheirOwnCommandAndTheMemoIsTheLog) {
  TUpdatePage page(*up, comm.get());
  EXPECT_EQ(page.objectName(), "pageUpdate");
  auto* load = page.findChild<QPushButton*>("AdvGlowButton3");
  auto* update = page.findChild<QPushButton*>("AdvGlowButton4");
  auto* memo = page.findChild<QPlainTextEdit*>("mbUploader");
  ASSERT_TRUE(load && update && memo);
  EXPECT_EQ(load->text(), "Load");
  EXPECT_EQ(update->text(), "Update");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(memo->toPlainText().isEmpty());

  dialogs.Expect("No file loaded", mrOk);
  update->click();
  EXPECT_EQ(dialogs.Texts(), QStringList{"No file loaded"});

  const QString path = TempPath("fw.hex");
  ASSERT_TRUE(WriteWholeFile(path, HexImage(0x40, Pattern(64)) + HexEof()));
  dialogs.ExpectFile(path);
  load->click();
  const QStringList lines = memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(": 64 bytes loaded in 1 segments"));
  EXPECT_TRUE(lines[1].endsWith(": File fw.hex loaded"));
  EXPECT_EQ(lines[1].indexOf(':', 6), 8);  // "hh:mm:ss: "

  dialogs.Expect("This operation will update your equipment.\r\nContinue?", mrYes);
  update->click();
  EXPECT_TRUE(memo->toPlainText().endsWith(": Executing firmware"));
  EXPECT_TRUE(page.Workflow().Outcome().Succeeded());
  ExpectFlashHoldsImage();
}

// The main window destroys its members (the uploader among them) before its
// child widgets: teardown in either order must touch nothing already freed,
// and a page gone before its uploader leaves the log silent, not dangling.
// A use after free here shows under the sanitizers (scripts/test --sanitize);
// the plain build checks what each side still holds.
TEST_F(UpdatePageTest, TeardownInEitherOrder_TouchesNothingFreed) {
  {
    auto own = std::make_unique<ClUploader>();
    auto page = std::make_unique<TUpdatePage>(*own, comm.get());
    own->Report(QStringLiteral("before"));
    own.reset();  // uploader first, as the window does
    EXPECT_TRUE(page->Memo()->toPlainText().endsWith(": before")) << "the log stays readable";
    page.reset();
  }
  {
    auto page = std::make_unique<TUpdatePage>(*up, comm.get());
    page.reset();
    up->Report(QStringLiteral("after the page"));  // must not reach the freed memo
    TUpdatePage next(*up, comm.get());
    up->Report(QStringLiteral("to the next page"));
    const QStringList lines = next.Memo()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 1) << "the line for the freed page went nowhere";
    EXPECT_TRUE(lines[0].endsWith(": to the next page"));
  }
}
