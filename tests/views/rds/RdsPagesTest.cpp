// Guards the RDS editing pages against letting the user enter what the encoder cannot show, losing
// or misplacing edits in the PS, RadioText and AF grids, and composing a wrong PI code.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "AfGrid.h"
#include "FileTexts.h"
#include "ListNoteDelegate.h"
#include "RdsFile.h"
#include "RdsPagesHarness.h"
#include "RdsTextGrid.h"
#include "TestSupport.h"

// Each test gets a fresh model and harness, with the window made active so key and mouse events
// land, and helpers that type, click and edit cells as a user does.
class RdsPagesTest : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    h = std::make_unique<TRdsPagesHarness>(model);
    h->root->activateWindow();
    // Waits until the window is active, since keys sent with QTest go to the focus widget and
    // focus follows the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h->root.get()));
  }
  void TearDown() override {
    h.reset();
    TLumoTest::TearDown();
  }
  QPushButton* Button(const char* name) { return h->Find<QPushButton>(name); }
  // Opens the editor of a cell and returns it.
  QWidget* OpenEditor(QTableView* grid, int row, int col, const char* editorName) {
    grid->setCurrentIndex(grid->model()->index(row, col));
    // edit() opens nothing on a cell whose flags refuse editing, so no visible editor is found and
    // the helper returns null.
    grid->edit(grid->model()->index(row, col));
    // Closed editors linger hidden until deleted.
    for (QWidget* w : grid->findChildren<QWidget*>(editorName))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // Enter in a cell editor; the view commits on its next pass.
  void Commit(QWidget* editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    rt.ProcessMessages(0);
  }
  // A mouse click on a cell, as the user selects it.
  void ClickCell(QTableView* grid, int row, int col, Qt::KeyboardModifiers mods = {}) {
    const QRect r = grid->visualRect(grid->model()->index(row, col));
    // A click outside the viewport would select nothing and the test would go on checking the
    // wrong row, so an off-screen cell fails here.
    ASSERT_TRUE(grid->viewport()->rect().contains(r.center())) << "cell not in view";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, r.center());
  }
  // Press, release, double click, release: what the window system sends.
  void DoubleClickCell(QTableView* grid, int row, int col) {
    ClickCell(grid, row, col);
    const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
  }
  // Types as a user does: every key goes to whatever holds the focus then,
  // the grid or the editor its first key opened.
  void Type(const QString& keys) {
    for (QChar c : keys) {
      QWidget* w = QApplication::focusWidget();
      ASSERT_TRUE(w);
      // toLatin1 gives 0 for a character outside Latin-1, so only Latin-1 text types as itself.
      QTest::keyClick(w, c.toLatin1());
    }
  }
  void TypeKey(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_TRUE(w);
    QTest::keyClick(w, key, mods);
    // Lets queued work, such as the commit after Return or Tab, finish before the next check reads
    // the model.
    rt.ProcessMessages(0);
  }
  TAfGridModel& Af() { return *h->pages->AfGrid(); }
  // Types frequencies into the AF grid from row 1 down.
  void FillAf(const QStringList& freqs, const QStringList& names = {}) {
    for (int i = 0; i < freqs.size(); ++i) {
      // Goes through setData as an edit would; grid row i is AF i+1, and the assert stops the fill
      // at the first row the list refuses.
      ASSERT_TRUE(Af().setData(Af().index(i, 0), freqs[i], Qt::EditRole)) << i;
      // Rows past the end of names keep the name they had.
      if (i < names.size()) Af().setData(Af().index(i, 1), names[i], Qt::EditRole);
    }
  }
  QStringList AfCells(int rows) {
    QStringList r;
    // Counts from 1 here: FreqCell(1) is grid row 0.
    for (int i = 1; i <= rows; ++i) r << Af().FreqCell(i);
    return r;
  }
  QList<int> Codes(int list, int rows) {
    QList<int> r;
    // Codes[0] is left out: after a B-list build it holds the count code, and the frequencies
    // start at Codes[1].
    for (int i = 1; i <= rows; ++i) r << model.AfLists[list].Codes[i];
    return r;
  }

  TRdsModel model;
  std::unique_ptr<TRdsPagesHarness> h;
};

// Characters arrive as raw key events, so the editor's own filter decides: with AsciiSafe on, '{',
// '~' and 'é' are dropped while letters and the blank pass, giving "AB z".
TEST_F(RdsPagesTest, AsciiSafe_RefusesTypedCharsOutsideTheSetButCtrlVPastes) {
  struct Case {
    bool asciiSafe;
    QString typed, expected;
  } cases[] = {
      {true, QString::fromUtf8("A{B~é z"), "AB z"},
      {false, QString::fromUtf8("A{B~é"), QString::fromUtf8("A{B~é")},
  };
  h->ShowPage("pagePS");
  for (const Case& c : cases) {
    h->pages->SetAsciiSafe(c.asciiSafe);
    // Empties row 0 and reloads the grid so each case starts from a blank editor.
    model.PS.Rows[0].Text.clear();
    h->pages->PsGrid()->Reload();
    auto* ed = qobject_cast<QLineEdit*>(OpenEditor(h->pages->grPS(), 0, 0, "textEditor"));
    ASSERT_TRUE(ed);
    for (QChar ch : c.typed) {
      // Key code 0 with a text: the filter must judge the character itself, not a key code.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(ed, &press);
    }
    EXPECT_EQ(ed->text(), c.expected);
    // The model receives exactly what the editor shows, so the filter acts while typing, not on
    // commit.
    Commit(ed);
    EXPECT_EQ(model.PS.Rows[0].Text, c.expected);
  }

  h->pages->SetAsciiSafe(true);
  // Ctrl+V is not filtered: it brings in the same three characters that typing refused.
  QApplication::clipboard()->setText(QString::fromUtf8("{~é"));
  auto* ed = qobject_cast<QLineEdit*>(OpenEditor(h->pages->grPS(), 1, 0, "textEditor"));
  ASSERT_TRUE(ed);
  ed->clear();
  QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ed->text(), QString::fromUtf8("{~é"));

  // A refused key on the grid itself opens no editor.
  h->pages->grPS()->setCurrentIndex(h->pages->grPS()->model()->index(2, 0));
  QTest::keyClick(h->pages->grPS(), '{');
  EXPECT_EQ(model.PS.Rows[2].Text, "");
}

// 80 typed characters are cut to the row limit, 8 for PS and 64 for RadioText, and a duration of
// 300 is held at 255, on each grid in turn.
TEST_F(RdsPagesTest, TextGrids_LimitTextsTo8And64AndDurationsTo255) {
  struct Case {
    QTableView* grid;
    int max;
  } cases[] = {{h->pages->grPS(), 8}, {h->pages->grRT(), 64}};
  for (const Case& c : cases) {
    h->ShowPage(c.grid == h->pages->grPS() ? "pagePS" : "pageRadioText");
    QWidget* ed = OpenEditor(c.grid, 3, 0, "textEditor");
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, QString(80, 'x'));
    c.grid->setCurrentIndex(c.grid->model()->index(4, 0));  // leaving the cell commits it
    const TRdsTextTable& t = c.grid == h->pages->grPS() ? model.PS : model.RT;
    EXPECT_EQ(t.Rows[3].Text, QString(c.max, 'x'));
    // Cutting to the limit still marks the row modified, since its text changed from empty.
    EXPECT_TRUE(t.Rows[3].Modified);

    auto* spin = qobject_cast<QSpinBox*>(OpenEditor(c.grid, 5, 1, "durationEditor"));
    ASSERT_TRUE(spin);
    // QSpinBox clamps a value past its maximum, so 255 reaches the model, stored as text.
    spin->setValue(300);
    c.grid->setCurrentIndex(c.grid->model()->index(6, 0));
    EXPECT_EQ(t.Rows[5].Duration, "255");
  }
}

TEST_F(RdsPagesTest, RadioText_LineBreakKeptAsCrLfWithinTheLimit) {
  h->ShowPage("pageRadioText");
  auto* ed = qobject_cast<QPlainTextEdit*>(OpenEditor(h->pages->grRT(), 0, 0, "textEditor"));
  ASSERT_TRUE(ed);
  QTest::keyClicks(ed, "AB");
  // In the plain-text editor Return inserts a line break instead of ending the edit.
  Commit(ed);
  // The line break is stored as the two characters CR LF, so of 70 more characters only 60 fit: 2
  // + 2 + 60 = 64.
  QTest::keyClicks(ed, QString(70, 'c'));
  h->pages->grRT()->setCurrentIndex(h->pages->grRT()->model()->index(1, 0));
  EXPECT_EQ(model.RT.Rows[0].Text, "AB\r\n" + QString(60, 'c'));
}

// Declining the question changes nothing; confirming blanks only the selected rows 2 and 5 and
// sets their durations to 0.
TEST_F(RdsPagesTest, ClearSelected_ClearsOnlySelectedRowsAndMarksRowsThatHeldText) {
  h->ShowPage("pagePS");
  model.PS.Rows[0] = {"KEEP", "5", false};
  model.PS.Rows[1] = {"HOLD", "7", false};  // grid row 2
  model.PS.Rows[4] = {"", "9", true};       // grid row 5, empty but marked
  h->pages->PsGrid()->Reload();
  auto* sel = h->pages->grPS()->selectionModel();
  sel->clearSelection();
  // Selects whole grid rows 2 and 5 (indices 1 and 4), leaving row 1 unselected.
  for (int r : {1, 4})
    sel->select(h->pages->grPS()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);

  dialogs.Expect(TRdsPages::ClearQuestion(), mrNo);
  Button("btClearSelected")->click();
  EXPECT_EQ(model.PS.Rows[1].Text, "HOLD");

  dialogs.Expect(TRdsPages::ClearQuestion(), mrYes);
  Button("btClearSelected")->click();
  EXPECT_EQ(model.PS.Rows[0].Text, "KEEP");
  EXPECT_FALSE(model.PS.Rows[0].Modified);
  EXPECT_EQ(model.PS.Rows[1].Text, "");
  EXPECT_EQ(model.PS.Rows[1].Duration, "0");
  EXPECT_TRUE(model.PS.Rows[1].Modified);
  // The row that was empty but marked ends unmarked: a clear marks only rows that held text.
  EXPECT_EQ(model.PS.Rows[4].Duration, "0");
  EXPECT_FALSE(model.PS.Rows[4].Modified);
  EXPECT_EQ(dialogs.Shown()[0].kind, TDlgKind::Confirmation);

  dialogs.Expect(TRdsPages::ClearQuestion(), mrYes);
  // Clear All marks row 1, which still held text, but not row 2, which the earlier clear already
  // emptied.
  Button("btClearAll")->click();
  EXPECT_EQ(model.PS.Rows[0].Text, "");
  EXPECT_TRUE(model.PS.Rows[0].Modified);
  EXPECT_FALSE(model.PS.Rows[1].Modified) << "already empty before this clear";
}

// Visits each page, returning to Flags and PS as well, and checks that the shared command panel
// sits inside the shown page and that the three page-dependent buttons show that page's captions.
TEST_F(RdsPagesTest, PageChange_SetsCaptionsVisibilityAndMovesTheCommandPanel) {
  struct Case {
    const char* page;
    QString writeModified, clearSelected, clearAll;
  } cases[] = {
      {"pageFlags", "", "", ""},
      {"pagePS", "Write Modified", "Clear Selected", "Clear All"},
      {"pageAF", "Write Current", "", "Clear All"},
      {"pageRadioText", "Write Modified", "Clear Selected", "Clear All"},
      {"pageFlags", "", "", ""},
      {"pagePS", "Write Modified", "Clear Selected", "Clear All"},
  };
  EXPECT_EQ(h->tabs->currentWidget()->objectName(), "pageFlags") << "Flags active at start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    h->ShowPage(c.page);
    QWidget* page = h->Find(c.page);
    // The same panel widget must be inside whichever page is current, so it moves with every page
    // change.
    EXPECT_TRUE(page->isAncestorOf(h->pages->menuBox()));
    EXPECT_TRUE(Button("btRead")->isVisible());
    EXPECT_TRUE(Button("btWrite")->isVisible());
    EXPECT_TRUE(Button("btReadCoder")->isVisible());
    const std::pair<const char*, QString> buttons[] = {{"btWriteModified", c.writeModified},
                                                       {"btClearSelected", c.clearSelected},
                                                       {"btClearAll", c.clearAll}};
    for (const auto& [name, caption] : buttons) {
      EXPECT_EQ(Button(name)->text(), caption) << name;
      // An empty caption means the button is hidden on that page: Flags shows none of the three,
      // AF has no Clear Selected.
      EXPECT_EQ(Button(name)->isVisible(), !caption.isEmpty()) << name;
    }
  }
}

// Replaces the transfer hooks with recorders: Read, Write and Write Modified pass their command
// tags in click order, and Program Coder calls its own hook once.
TEST_F(RdsPagesTest, PageButtons_CallTheTransferHooksWithTheirCommands) {
  QList<TRdsPageCommand> tags;
  int program = 0;
  h->pages->Hooks.PageCommand = [&](TRdsPageCommand c) { tags << c; };
  h->pages->Hooks.ProgramCoder = [&] { ++program; };
  h->ShowPage("pagePS");
  for (const char* b : {"btRead", "btWrite", "btWriteModified"}) Button(b)->click();
  Button("btProgramCoder")->click();
  EXPECT_EQ(tags, QList<TRdsPageCommand>({TRdsPageCommand::Read, TRdsPageCommand::Write,
                                          TRdsPageCommand::WriteModified}));
  EXPECT_EQ(program, 1);
  // With the PS page shown, the active item type is the PS one.
  EXPECT_EQ(h->pages->ActiveItemType(), kRdsPs);
}

// Each text goes straight into the frequency editor and is committed; a warning names the range in
// force, whose lower end is 87.6, or 87.5 when Allow875Af is set.
TEST_F(RdsPagesTest, AfValidation_AcceptsValidCodesAndWarnsOutsideTheRange) {
  struct Case {
    bool allow875;
    QString typed;
    QString warning;  // empty: no dialog
    int code;         // code of row 1 afterwards
    QString cell;
  } cases[] = {
      {false, "87.5", "Warning! Frequency is not in 87.6 - 107.9 range", 205, ""},
      {true, "87.5", "", 0, "87.5"},
      {false, "108", "Warning! Frequency is not in 87.6 - 107.9 range", 205, ""},
      {true, "76", "Warning! Frequency is not in 87.5 - 107.9 range", 205, ""},
      {false, "87.4", "Warning! Frequency is not in 87.6 - 107.9 range", 205, ""},
      {false, "1e300", "Warning! Frequency is not in 87.6 - 107.9 range", 205, ""},
      {false, "107.9", "", 204, "107.9"},
      {false, "98.04", "", 105, "98.0"},
      {false, "", "", 205, ""},
      {false, "abc", "", 205, ""},
      {false, "nan", "", 205, ""},
  };
  h->ShowPage("pageAF");
  // Codes count tenths of a megahertz above 87.5: 107.9 gives 204, 98.04 rounds to 98.0 and code
  // 105, 87.5 gives 0 only when allowed; empty, non-numeric and nan texts are refused without a
  // dialog and row 1 keeps 205.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    model.Allow875Af = c.allow875;
    // Clears list 0 and shows it again so every case starts with row 1 empty and editable.
    model.ClearAfList(0);
    h->pages->ShowAfList(0);
    if (!c.warning.isEmpty()) dialogs.Expect(c.warning, mrOk);
    auto* ed = qobject_cast<QLineEdit*>(OpenEditor(h->pages->grAFS(), 0, 0, "freqEditor"));
    ASSERT_TRUE(ed);
    ed->setValidator(nullptr);  // the texts are checked by the validation, not the key mask
    ed->setText(c.typed);
    Commit(ed);
    EXPECT_EQ(model.AfLists[0].Codes[1], c.code);
    EXPECT_EQ(Af().FreqCell(1), c.cell);
    // No scripted answer may be left over, so an expected warning must really have appeared.
    EXPECT_TRUE(dialogs.Unused().isEmpty());
  }
}

// Only the first empty AF row is editable: row 1 on an empty list, row 5 only once rows 1 to 4
// hold frequencies.
TEST_F(RdsPagesTest, AfEditPermission_ListFillsFromTheTop) {
  h->pages->ShowAfList(0);
  auto editable = [&](int row) {
    return bool(Af().flags(Af().index(row - 1, 0)) & Qt::ItemIsEditable);
  };
  EXPECT_TRUE(editable(1));
  EXPECT_FALSE(editable(2));
  FillAf({"98.0", "99.0", "100.0"});
  EXPECT_FALSE(editable(5)) << "row 4 is empty";
  // Grid row index 4 is AF 5, whose setData is refused while AF 4 is still empty.
  EXPECT_FALSE(Af().setData(Af().index(4, 0), "101.0", Qt::EditRole));
  FillAf({"98.0", "99.0", "100.0", "101.0"});
  EXPECT_TRUE(editable(5));
}

// Deleting AF 3 (90.0) moves 91.0 and 92.0 up with their names d and e, and the freed last row
// gets code 205 and an empty name.
TEST_F(RdsPagesTest, AfDeleteKey_RemovesTheCurrentRowAndMovesNamesAlong) {
  h->ShowPage("pageAF");
  FillAf({"88.0", "89.0", "90.0", "91.0", "92.0"}, {"a", "b", "c", "d", "e"});
  h->pages->grAFS()->setCurrentIndex(Af().index(2, 0));
  QTest::keyClick(h->pages->grAFS(), Qt::Key_Delete);
  EXPECT_EQ(AfCells(5), QStringList({"88.0", "89.0", "91.0", "92.0", ""}));
  // Traced as tenths above 87.5: 88.0 is 5, 89.0 is 15, 91.0 is 35, 92.0 is 45.
  EXPECT_EQ(Codes(0, 5), QList<int>({5, 15, 35, 45, 205}));
  EXPECT_EQ(model.AfLists[0].FreqNames[2], "d");
  EXPECT_EQ(model.AfLists[0].FreqNames[3], "e");
  EXPECT_EQ(model.AfLists[0].FreqNames[4], "");
}

// Insert at AF 2 adds a row there that shows "98" with code 105 and the name NewFreq, and moves
// 100.0 down to AF 3.
TEST_F(RdsPagesTest, AfInsert_PutsNewFrequencyAtTheCurrentRowOrSaysListFull) {
  h->ShowPage("pageAF");
  FillAf({"98.0", "100.0"});
  h->pages->grAFS()->setCurrentIndex(Af().index(1, 0));
  h->pages->Insert1Click();
  EXPECT_EQ(AfCells(3), QStringList({"98.0", "98", "100.0"}));
  EXPECT_EQ(Codes(0, 3), QList<int>({105, 105, 125}));
  EXPECT_EQ(Af().NameCell(2), "NewFreq");

  h->pages->grAFS()->setCurrentIndex(Af().index(9, 0));  // row 10: row 9 is empty
  h->pages->Insert1Click();
  // An insert on a row that may not be edited adds nothing.
  EXPECT_EQ(Af().FreqCell(10), "");

  QStringList full;
  // Fills every row with 88.0, 88.5 and so on, so the last row holds 100.0, code 125, and an
  // insert has no room.
  for (int i = 0; i < kAfFreqs; ++i) full << QString::number(88.0 + i * 0.5, 'f', 1);
  FillAf(full);
  dialogs.Expect(TAfGridModel::ListFullText(), mrOk);
  h->pages->Insert1Click();
  EXPECT_EQ(Codes(0, 25).last(), 125) << "the list is unchanged";
  // A full list gives an information message, not an error.
  EXPECT_EQ(dialogs.Shown().last().kind, TDlgKind::Information);
}

// Sorting moves names with their frequencies: y follows 94.5 to the top, and the empty row stays
// after the filled ones.
TEST_F(RdsPagesTest, AfSort_AscendingWithNamesAndEmptyRowsLast) {
  FillAf({"101.2", "94.5", "98.0"}, {"x", "y", "z"});
  h->pages->Sort_freqsClick();
  EXPECT_EQ(AfCells(4), QStringList({"94.5", "98.0", "101.2", ""}));
  EXPECT_EQ(model.AfLists[0].FreqNames[0], "y");
  EXPECT_EQ(Codes(0, 3), QList<int>({70, 105, 137}));
}

// Each refusal shows its message with the given dialog kind and leaves every code of list 0,
// Codes[0] included, as it was.
TEST_F(RdsPagesTest, BuildBList_RefusesWithItsMessagesAndLeavesTheList) {
  QStringList thirteen{"88.0"};
  // Fourteen frequencies, 88.0 to 101.0: a main and thirteen others, one more than the twelve the
  // next test accepts.
  for (int i = 1; i <= 13; ++i) thirteen << QString::number(88.0 + i, 'f', 1);
  struct Case {
    QStringList freqs;  // from row 1; an empty text leaves the row empty
    QString message;
    TDlgKind kind;
  } cases[] = {
      {{"98.0"}, TAfGridModel::NoAlternativesText(), TDlgKind::Information},
      {{"98.0", "98.0"}, TAfGridModel::NoAlternativesText(), TDlgKind::Information},
      {{"", "99.0"}, TAfGridModel::NoFrequenciesText(), TDlgKind::Error},
      {{}, TAfGridModel::NoFrequenciesText(), TDlgKind::Error},
      {thirteen, TAfGridModel::TooManyText(), TDlgKind::Information},
  };
  // A lone main, or a main with only its own duplicate, has no alternatives; an empty AF 1 or an
  // empty list has no frequencies.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.left(20).toStdString());
    model.ClearAfList(0);
    h->pages->ShowAfList(0);
    if (!c.freqs.isEmpty() && c.freqs[0].isEmpty()) {
      // Only a file or the device leaves row 1 empty under a filled row.
      model.AfLists[0].Codes[2] = 115;
      h->pages->ShowAfList(0);
    } else {
      FillAf(c.freqs);
    }
    // Copied before the build so the check can compare the whole code block.
    const TAfCodeBlock before = model.AfLists[0].Codes;
    dialogs.Expect(c.message, mrOk);
    h->pages->pmBuildBListClick();
    EXPECT_EQ(dialogs.Shown().last().kind, c.kind);
    EXPECT_EQ(model.AfLists[0].Codes, before);
  }
}

TEST_F(RdsPagesTest, BuildBList_BuildsMainThenPairsWithCountCode) {
  // The worked example: the duplicate of the main frequency is dropped.
  FillAf({"98.0", "101.2", "94.5", "98.0"}, {"m", "hi", "lo", "dup"});
  // AF 1 stays as the main 98.0, then each other frequency is paired with it, lower one first:
  // 94.5 98.0, then 98.0 101.2; the five codes give count code 229, that is 224 plus 5, and names
  // follow their frequencies.
  h->pages->pmBuildBListClick();
  EXPECT_EQ(AfCells(6), QStringList({"98.0", "94.5", "98.0", "98.0", "101.2", ""}));
  EXPECT_EQ(Codes(0, 6), QList<int>({105, 70, 105, 105, 137, 205}));
  EXPECT_EQ(model.AfLists[0].Codes[0], 229);
  EXPECT_EQ(model.AfLists[0].FreqNames[0], "Main Freq");
  EXPECT_EQ(model.AfLists[0].FreqNames[1], "lo");
  EXPECT_EQ(model.AfLists[0].FreqNames[4], "hi");

  QStringList twelve{"98.0"};
  // Twelve distinct alternatives, 98.7, 96.6, 100.1, 95.2 and so on, make 1 + 2 × 12 = 25 codes,
  // which fill every row and give 249.
  for (int i = 1; i <= 12; ++i) twelve << QString::number(98.0 + i * (i % 2 ? 0.7 : -0.7), 'f', 1);
  model.ClearAfList(0);
  h->pages->ShowAfList(0);
  FillAf(twelve);
  h->pages->pmBuildBListClick();
  EXPECT_EQ(model.AfLists[0].Codes[0], 249);
  for (int r = 1; r <= kAfFreqs; ++r) EXPECT_FALSE(Af().FreqCell(r).isEmpty()) << r;
}

// Ctrl+V on the grid opens the frequency editor with the clipboard text, its comma turned into a
// point; 98.5 commits as code 110.
TEST_F(RdsPagesTest, AfPaste_CommaBecomesThePointAndTheEditorOpens) {
  h->ShowPage("pageAF");
  QApplication::clipboard()->setText("98,5");
  h->pages->grAFS()->setCurrentIndex(Af().index(0, 0));
  QTest::keyClick(h->pages->grAFS(), Qt::Key_V, Qt::ControlModifier);
  auto* ed = h->pages->grAFS()->findChild<QLineEdit*>("freqEditor");
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->text(), "98.5");
  Commit(ed);
  EXPECT_EQ(model.AfLists[0].Codes[1], 110);
  EXPECT_EQ(AfPasteText(""), "");
}

// Each list keeps its own codes: list 1 shows an empty AF 1, and list 0 again shows the stored
// 98.04 as 98.0.
TEST_F(RdsPagesTest, AfListSwitch_ShowsStoredCodesAndClearListEmptiesIt) {
  FillAf({"98.04"});
  h->pages->ShowAfList(1);
  EXPECT_EQ(Af().FreqCell(1), "");
  h->pages->ShowAfList(0);
  EXPECT_EQ(Af().FreqCell(1), "98.0");
  // 24 lists, captioned Af list 1 to Af list 24.
  EXPECT_EQ(h->pages->lbLists()->count(), 24);
  EXPECT_EQ(h->pages->lbLists()->item(23)->text(), "Af list 24");

  dialogs.Expect(TRdsPages::ClearListQuestion(), mrYes);
  h->pages->cl_listClick();
  // Confirming Clear List puts back code 205, the code an empty row holds.
  EXPECT_EQ(model.AfLists[0].Codes[1], 205);
  EXPECT_EQ(Af().FreqCell(1), "");
}

// The country choice rewrites the first hex digit of the PI and the coverage choice the second:
// United Kingdom turns 5201 into C201, Region 0 turns C201 into C401, National keeps C201.
TEST_F(RdsPagesTest, PiComposition_CountryAndCoverageRewriteThePiText) {
  auto* pi = h->Find<QLineEdit>("edPI");
  auto* country = h->Find<QComboBox>("cbCountryCode");
  auto* coverage = h->Find<QComboBox>("cbCoverage");
  // 240 entries with the empty first entry selected, and no coverage chosen at start.
  ASSERT_EQ(country->count(), 240);
  EXPECT_EQ(country->itemText(0), "");
  EXPECT_EQ(country->itemText(1), "Afghanistan");
  EXPECT_EQ(country->itemText(2), "Albania");
  EXPECT_EQ(country->itemText(3), "Algeria");
  EXPECT_EQ(country->currentIndex(), 0);
  EXPECT_EQ(coverage->count(), 16);
  EXPECT_EQ(coverage->currentIndex(), -1);

  struct Case {
    QString pi, country, coverage, expected;
  } cases[] = {
      {"5201", "United Kingdom", "", "C201"},
      {"C201", "", "4:Region 0", "C401"},
      {"C201", "", "2:National", "C201"},
      {"", "Italy", "3:Supra-Regional", "53"},
      {"", "Italy", "", "5"},
      {"5201", "", "", "5201"},
  };
  // On an empty PI the choices build it digit by digit: Italy alone gives 5, with Supra-Regional
  // 53; with nothing chosen 5201 stays as typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    // Resets both lists before setting the PI, so only the case's own choices rewrite it.
    country->setCurrentIndex(0);
    coverage->setCurrentIndex(-1);
    pi->setText(c.pi);
    // An empty country text finds the empty entry at index 0, which leaves the PI alone.
    country->setCurrentIndex(country->findText(c.country));
    if (!c.coverage.isEmpty()) coverage->setCurrentIndex(coverage->findText(c.coverage));
    EXPECT_EQ(pi->text(), c.expected);
    EXPECT_EQ(model.Flags.PI, c.expected);
  }

  pi->setText("C2");
  // Typed keys are limited to hex digits with their case kept: of g, blank, -, a, 0 and F only a0F
  // follows C2.
  QTest::keyClicks(pi, "g -a0F");
  EXPECT_EQ(pi->text(), "C2a0F");
}

// Controls write the model at once; a read then shows the model's PI as it is, and the country
// stays as chosen.
TEST_F(RdsPagesTest, FlagsControls_WriteTheModelAndShowItAfterARead) {
  h->Find<QCheckBox>("cbTA")->setChecked(true);
  h->Find<QComboBox>("cbPTY")->setCurrentIndex(9);
  h->stationId->setText("Encoder");
  EXPECT_TRUE(model.Flags.TA);
  EXPECT_EQ(model.Flags.Pty, 9);
  EXPECT_EQ(model.Flags.StationId, "Encoder");
  EXPECT_FALSE(h->Find<QCheckBox>("cbStereo")->isVisible());
  // PTY names of the default, non-US setup: index 9 is Varied.
  EXPECT_EQ(h->Find<QComboBox>("cbPTY")->itemText(9), "09: Varied");

  auto* country = h->Find<QComboBox>("cbCountryCode");
  country->setCurrentIndex(country->findText("Germany"));
  model.Flags.PI = "5201";
  model.Flags.Compressed = true;
  h->pages->RdsItemReceived(4);
  EXPECT_EQ(h->Find<QLineEdit>("edPI")->text(), "5201") << "a read does not go through the country";
  EXPECT_TRUE(h->Find<QCheckBox>("cbCompressed")->isChecked());
  EXPECT_EQ(country->currentText(), "Germany");
}

// A file whose major version is -1 brings up the version question: No leaves the model reset with
// PI and PS emptied, Yes loads the file.
TEST_F(RdsPagesTest, LoadOlderMajorVersion_AsksAndNoStopsWithTheModelReset) {
  const QString path = TempPath("old.rds");
  WriteWholeFile(path, "[Version]\r\nFileVersionMaj=-1\r\n[RDSSettings]\r\nPI=C201\r\n");
  model.Flags.PI = "D3C2";
  model.PS.Rows[0].Text = "BEFORE  ";
  dialogs.ExpectFile(path);
  dialogs.Expect(RdsVersionQuestion(), mrNo);
  h->pages->Load1Click();
  EXPECT_EQ(model.Flags.PI, "");
  EXPECT_EQ(model.PS.Rows[0].Text, "");

  dialogs.ExpectFile(path);
  dialogs.Expect(RdsVersionQuestion(), mrYes);
  h->pages->Load1Click();
  EXPECT_EQ(model.Flags.PI, "C201");
  // Counts only the version questions among all dialogs shown: both loads must ask, each as a
  // Yes/No warning.
  int asked = 0;
  for (const TScriptedDialogs::TShown& d : dialogs.Shown()) {
    if (d.text != RdsVersionQuestion()) continue;
    ++asked;
    EXPECT_EQ(d.kind, TDlgKind::Warning);
    EXPECT_EQ(d.buttons, mbYes | mbNo);
  }
  EXPECT_EQ(asked, 2);
}

// Loading small.rds fills the Flags, AF and PS controls; saving adds the .rds extension; failed
// saves report an error; a cancelled load changes nothing.
TEST_F(RdsPagesTest, LoadAndSaveCommands_GoThroughTheFileDialogs) {
  dialogs.ExpectFile(TestDataPath("rds/small.rds"));
  auto* country = h->Find<QComboBox>("cbCountryCode");
  // Sets a country and shows AF list 3 first, so the checks after the load prove it resets the
  // country and selects list 0.
  country->setCurrentIndex(5);
  h->ShowPage("pageAF");
  h->pages->ShowAfList(3);
  h->pages->Load1Click();
  EXPECT_EQ(h->Find<QLineEdit>("edPI")->text(), "C201");
  EXPECT_EQ(h->Find<QComboBox>("cbPTY")->currentIndex(), 10);
  EXPECT_EQ(h->stationId->text(), "Studio");
  EXPECT_TRUE(h->Find<QCheckBox>("cbMusicspeech")->isChecked());
  EXPECT_EQ(country->currentIndex(), 0);
  EXPECT_EQ(h->pages->SelectedAfList(), 0);
  EXPECT_EQ(Af().FreqCell(2), "100.0");
  EXPECT_EQ(Af().NameCell(1), "Main");
  EXPECT_EQ(h->pages->ListNote(0), "Home");
  // The loaded PS text keeps its leading blanks.
  EXPECT_EQ(h->pages->grPS()->model()->index(0, 0).data().toString(), "  AB");

  const QString out = TempPath("out");  // the extension is added
  dialogs.ExpectFile(out);
  h->pages->Save1Click();
  TRdsModel back;
  // Reads the saved file through the file layer directly, not through the pages, to check what
  // reached disk.
  ASSERT_EQ(LoadRdsFile(out + ".rds", back), TRdsLoadResult::Loaded);
  EXPECT_EQ(back.Flags.PI, "C201");
  EXPECT_EQ(back.AfLists[0].ListName, "Home");

  dialogs.ExpectFile(TempPath("no/dir/x.rds"));
  dialogs.Expect(WriteFailedText(TempPath("no/dir/x.rds")), mrOk);
  h->pages->Save1Click();
  EXPECT_EQ(dialogs.Shown().last().kind, TDlgKind::Error);
  // Each prepared failure must show the write-failed error for its own path.
  for (const TSaveFailure& f : SaveFailures(TempDir(), "kept.rds", "[RDS]\r\nPI=ABCD\r\n")) {
    dialogs.ExpectFile(f.path);
    dialogs.Expect(WriteFailedText(f.path), mrOk);
    h->pages->Save1Click();
    ExpectPreviousKept(f);
  }

  dialogs.ExpectFile("");  // cancelled
  h->pages->Load1Click();
  EXPECT_EQ(h->Find<QLineEdit>("edPI")->text(), "C201");
}

// Opening an editor and leaving without a change must keep values the editor cannot show exactly,
// a bare LF, an over-long text, an empty or out-of-range duration, and must not mark the row.
TEST_F(RdsPagesTest, EditorOpenedAndLeftUnchanged_KeepsCellsItCannotShowExactly) {
  struct Case {
    const char* page;
    int col;
    QString cell;
  } cases[] = {
      {"pageRadioText", 0, "one \ntwo" + QString(56, ' ')},  // as read back from the encoder
      {"pageRadioText", 0, QString(70, 'y')},                // longer text from a file
      {"pagePS", 0, "ABCDEFGHIJ"},
      {"pagePS", 1, ""},  // duration emptied by a read that then failed
      {"pagePS", 1, "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.toStdString());
    h->ShowPage(c.page);
    const bool ps = QLatin1String(c.page) == QLatin1String("pagePS");
    QTableView* grid = ps ? h->pages->grPS() : h->pages->grRT();
    TRdsTextRow& row = (ps ? model.PS : model.RT).Rows[0];
    // Each case starts from a plain row and then sets only the tested column.
    row = {"TEXT", "5", false};
    (c.col == 0 ? row.Text : row.Duration) = c.cell;
    h->pages->Refresh();
    ASSERT_TRUE(OpenEditor(grid, 0, c.col, c.col == 0 ? "textEditor" : "durationEditor"));
    grid->setCurrentIndex(grid->model()->index(2, 0));  // leaving the cell commits it
    EXPECT_EQ(c.col == 0 ? row.Text : row.Duration, c.cell);
    EXPECT_FALSE(row.Modified);
  }

  // An over-long text can be shortened in the editor, not lengthened.
  h->ShowPage("pageRadioText");
  model.RT.Rows[0] = {QString(70, 'y'), "5", false};
  h->pages->Refresh();
  auto* ed = qobject_cast<QPlainTextEdit*>(OpenEditor(h->pages->grRT(), 0, 0, "textEditor"));
  ASSERT_TRUE(ed);
  ed->moveCursor(QTextCursor::End);
  QTest::keyClick(ed, Qt::Key_Backspace);
  // Backspace takes one y off the 70, then zz is refused because 69 is still over the 64 limit.
  QTest::keyClicks(ed, "zz");
  EXPECT_EQ(ed->toPlainText(), QString(69, 'y'));
}

// A 30-character name from a file survives opening and leaving its editor, both in the model and
// in the cell.
TEST_F(RdsPagesTest, AfNameEditorLeftUnchanged_KeepsALongNameFromAFile) {
  h->ShowPage("pageAF");
  const QString longName = QString(30, 'n');
  model.AfLists[0].Codes[1] = 105;
  model.AfLists[0].FreqNames[0] = longName;
  h->pages->ShowAfList(0);
  ASSERT_TRUE(OpenEditor(h->pages->grAFS(), 0, 1, "nameEditor"));
  h->pages->grAFS()->setCurrentIndex(Af().index(1, 1));  // leaving the cell commits it
  EXPECT_EQ(model.AfLists[0].FreqNames[0], longName);
  EXPECT_EQ(Af().NameCell(1), longName);
}

// Rows as the encoder sends them are blank-padded to 64: typing treats the padding as empty,
// trailing blanks added are no change, and typed text is still held to 64.
TEST_F(RdsPagesTest, RadioTextReadFromTheEncoder_TakesTypedTextAndAppends) {
  h->ShowPage("pageRadioText");
  QTableView* grid = h->pages->grRT();
  // As the encoder sends them: blank-padded to 64 characters.
  model.RT.Rows[0] = {QString(64, ' '), "0", false};
  model.RT.Rows[1] = {"News" + QString(60, ' '), "3", false};
  model.RT.Rows[2] = {"Same" + QString(60, ' '), "3", false};
  h->pages->Refresh();
  // Enter makes a line break in a RadioText; Tab or a click elsewhere ends the edit.
  auto leave = [&] { ClickCell(grid, 5, 1); };

  // A row that looks empty takes what is typed.
  ClickCell(grid, 0, 0);
  Type("Hello");
  leave();
  // Stored without padding: only what was typed.
  EXPECT_EQ(model.RT.Rows[0].Text, "Hello");
  EXPECT_TRUE(model.RT.Rows[0].Modified);

  // Appending after the text: the padding does not count against the limit.
  DoubleClickCell(grid, 1, 0);
  // A double click opens the editor on the existing text; Ctrl+End moves past the padding, and the
  // committed text drops it.
  TypeKey(Qt::Key_End, Qt::ControlModifier);
  Type(" at 9");
  TypeKey(Qt::Key_Tab);
  EXPECT_EQ(model.RT.Rows[1].Text, "News at 9");
  EXPECT_TRUE(model.RT.Rows[1].Modified);

  // Blanks added at the end are no change.
  DoubleClickCell(grid, 2, 0);
  TypeKey(Qt::Key_End, Qt::ControlModifier);
  Type("  ");
  leave();
  EXPECT_EQ(model.RT.Rows[2].Text, "Same" + QString(60, ' '));
  EXPECT_FALSE(model.RT.Rows[2].Modified);

  // The limit still holds for what is typed.
  ClickCell(grid, 3, 0);
  // 70 r typed into a padded row are cut to 64.
  Type(QString(70, 'r'));
  leave();
  EXPECT_EQ(model.RT.Rows[3].Text, QString(64, 'r'));
}

// Keys on a cell below an empty AF row open no editor and leave codes, cells and the current row
// as they were.
TEST_F(RdsPagesTest, TypingOnAnAfCellThatMayNotBeEdited_ChangesNothing) {
  h->ShowPage("pageAF");
  FillAf({"98.0", "99.0", "100.0", "101.0", "102.0"});
  const TAfCodeBlock before = model.AfLists[0].Codes;
  QTableView* grid = h->pages->grAFS();
  ClickCell(grid, 7, 0);  // AF 8: AF 7 is empty
  // A leading 9 would match 98.0 or 99.0 if keyboard search were on; the current row must stay at
  // index 7.
  Type("9101.2");
  TypeKey(Qt::Key_Return);
  EXPECT_EQ(model.AfLists[0].Codes, before);
  EXPECT_EQ(AfCells(6), QStringList({"98.0", "99.0", "100.0", "101.0", "102.0", ""}));
  EXPECT_EQ(grid->currentIndex().row(), 7) << "no keyboard search";

  // The text grids do not jump either: a key the filter drops stays put.
  h->ShowPage("pagePS");
  model.PS.Rows[0].Text = "ZED";
  h->pages->Refresh();
  ClickCell(h->pages->grPS(), 4, 0);
  Type("{");
  EXPECT_EQ(h->pages->grPS()->currentIndex().row(), 4);
  // AF 6 follows a frequency and takes typed text.
  h->ShowPage("pageAF");
  ClickCell(grid, 5, 0);
  Type("103.5");
  TypeKey(Qt::Key_Return);
  // 103.5 is 160 tenths above 87.5, so AF 6 holds code 160.
  EXPECT_EQ(model.AfLists[0].Codes[6], 160);
}

// List names loaded from a file show as notes beside the fixed captions: the caption keeps its
// full width, the note fits inside the item without overlap, the tooltip holds the whole name, and
// the list never scrolls sideways.
TEST_F(RdsPagesTest, ListNames_ShownApartFromTheCaptionsWithoutSidewaysScrolling) {
  TRdsModel saved;
  saved.AfLists[0].ListName = "A rather long name for the first list";
  saved.AfLists[1].ListName = "Second list";
  const QString file = TempPath("notes.rds");
  // Default setup and processor model, since only the list names matter here.
  ASSERT_TRUE(SaveRdsFile(file, saved, TProcSetup{}, TProcModel{}));
  h->ShowPage("pageAF");
  dialogs.ExpectFile(file);
  h->pages->Load1Click();
  // Lets layout finish so item rects and the scroll bar range are final.
  rt.ProcessMessages(0);

  QListWidget* lb = h->pages->lbLists();
  EXPECT_EQ(lb->horizontalScrollBar()->maximum(), 0);
  const QFontMetrics fm = lb->fontMetrics();
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    const QString caption = lb->item(n)->text();
    EXPECT_EQ(caption, QStringLiteral("Af list %1").arg(n + 1));
    EXPECT_EQ(lb->item(n)->toolTip(), saved.AfLists[n].ListName) << "the whole name";
    const QRect item = lb->visualItemRect(lb->item(n));
    const TListNoteLayout l = LayoutListNote(item, fm, caption, h->pages->ListNote(n));
    EXPECT_EQ(l.Caption.width(), fm.horizontalAdvance(caption)) << "caption not cut";
    EXPECT_FALSE(l.Caption.intersects(l.Note));
    EXPECT_TRUE(item.contains(l.Note));
    EXPECT_FALSE(l.NoteText.isEmpty());
    // The note text may be shorter than the name, but never wider than its rect.
    EXPECT_LE(fm.horizontalAdvance(l.NoteText), l.Note.width());
  }
  // An empty note lays out with no note text.
  EXPECT_TRUE(
      LayoutListNote(lb->visualItemRect(lb->item(0)), fm, "Af list 1", "").NoteText.isEmpty());
}

TEST_F(RdsPagesTest, Cosmetics_BoldHeadersFitAndTheCountryListScrolls) {
  // A selected row makes the headers bold; the duration titles must still fit.
  for (QTableView* grid : {h->pages->grPS(), h->pages->grRT()}) {
    h->ShowPage(grid == h->pages->grPS() ? "pagePS" : "pageRadioText");
    ClickCell(grid, 1, 0);
    QHeaderView* header = grid->horizontalHeader();
    // A section narrower than its size hint would cut the bold title.
    for (int col : {0, 1}) EXPECT_GE(header->sectionSize(col), header->sectionSizeHint(col)) << col;
  }

  auto* country = h->Find<QComboBox>("cbCountryCode");
  country->showPopup();
  QAbstractItemView* view = country->view();
  // At most 20 rows show in the open popup; the rest of the 240 entries are reached by scrolling.
  EXPECT_LE(view->viewport()->height() / view->sizeHintForRow(0), 20);
  EXPECT_TRUE(view->verticalScrollBar()->isVisible());
  country->hidePopup();
}

// Every input control is the buddy of some label, which names it; the grids and the list carry an
// accessible name of their own.
TEST_F(RdsPagesTest, InputControls_AreNamedByTheirLabelsOrAnAccessibleName) {
  for (const char* name : {"cbPTY", "cbCountryCode", "cbCoverage", "edPI", "edCallLetters"}) {
    SCOPED_TRACE(name);
    QWidget* field = h->Find(name);
    ASSERT_TRUE(field);
    const auto labels = h->root->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [field](QLabel* l) { return l->buddy() == field; }));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{h->pages->grPS(), h->pages->grRT(),
                                                    h->pages->grAFS(), h->pages->lbLists()})
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}
