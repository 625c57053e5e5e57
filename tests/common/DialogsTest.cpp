// Guards the dialog seam tests rely on: scripted answers and the record of texts shown.
#include "TestSupport.h"

TEST(ScriptedDialogsTest, AnswersInOrderAndRecordsUnexpected) {
  TScriptedDialogs d;
  d.Expect("Abort operation ?", mrNo);
  d.Always("No answer", mrOk);
  EXPECT_EQ(d.MessageDlg("Abort operation ?", TDlgKind::Confirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(d.MessageDlg("No answer", TDlgKind::Warning, mbOK), mrOk);
  EXPECT_EQ(d.MessageDlg("No answer", TDlgKind::Warning, mbOK), mrOk);
  EXPECT_TRUE(d.Unexpected().isEmpty());
  EXPECT_EQ(d.MessageDlg("Surprise", TDlgKind::Error, mbYes | mbNo, mbNo), mrNo);
  EXPECT_EQ(d.Unexpected(), QStringList{"Surprise"});
  EXPECT_EQ(d.Texts().size(), 4);
}
