// Guards the RDS model against sending AF lists the encoder rejects, losing names on a reset, or
// mis-reading typed frequencies.
#include <gtest/gtest.h>

#include <QLocale>

#include "TRdsModel.h"
#include "TestSupport.h"

namespace {
TAfCodeBlock EmptyBlock() {
  TAfCodeBlock b;
  b.fill(kAfEmpty);
  b[0] = kAfCountBase;
  b[26] = 0;
  return b;
}

void SetCodes(TRdsModel& m, int list, std::initializer_list<std::pair<int, int>> rowCodes) {
  for (auto [r, c] : rowCodes) m.AfLists[list].Codes[r] = static_cast<uint8_t>(c);
}
}  // namespace

class RdsModelTest : public TLumoTest {
 protected:
  TRdsModel model;
};

TEST_F(RdsModelTest, Validate_EmptyListBeforeFilledOneAsksAndCompacts) {
  SetCodes(model, 1, {{1, 105}});
  dialogs.Expect(TRdsModel::EmptyListsQuestion(), mrYes);
  EXPECT_EQ(model.Validate(false), TValidateResult::Ok);
  ASSERT_EQ(dialogs.Shown().size(), 1);
  EXPECT_EQ(dialogs.Shown()[0].kind, TDlgKind::Information);
  EXPECT_EQ(dialogs.Shown()[0].buttons, mbYes | mbNo);
  // After Yes the send lists are compacted: list 1 moves to slot 0, and its count byte 225 is the
  // base 224 plus one code.
  EXPECT_EQ(model.AfSendLists[0][0], 225);
  EXPECT_EQ(model.AfSendLists[0][1], 105);
  for (int i = 1; i < kRdsEntries; ++i) EXPECT_EQ(model.AfSendLists[i], EmptyBlock()) << i;
  EXPECT_EQ(model.AfLists[1].Codes[0], 225) << "the lists themselves keep their places";
  // The model's own count bytes are recomputed too, which gives 224 for the still empty list 0.
  EXPECT_EQ(model.AfLists[0].Codes[0], 224);
}

TEST_F(RdsModelTest, Validate_NoAnswerCancels) {
  SetCodes(model, 2, {{1, 50}});
  SetCodes(model, 5, {{1, 60}});
  dialogs.Expect(TRdsModel::EmptyListsQuestion(), mrNo);
  // Lists 2 and 5 have empty lists before them. With No the result is Cancelled, yet the send
  // lists already hold those codes in slots 0 and 1.
  EXPECT_EQ(model.Validate(false), TValidateResult::Cancelled);
  EXPECT_EQ(model.AfSendLists[0][1], 50);
  EXPECT_EQ(model.AfSendLists[1][1], 60);
}

TEST_F(RdsModelTest, Validate_LeadingListsAndGapsNeedNoQuestion) {
  SetCodes(model, 0, {{1, 105}, {3, 110}});  // row 2 empty
  SetCodes(model, 1, {{1, 1}});
  SetCodes(model, 2, {{25, 204}});
  // Lists 0 to 2 are filled with no empty list before a filled one, so no question is shown. A
  // blank row inside a list is not a gap between lists.
  EXPECT_EQ(model.Validate(false), TValidateResult::Ok);
  EXPECT_TRUE(dialogs.Shown().isEmpty());
  // Count 226 is 224 plus the two codes. The blank row 2 keeps its place as 205 and is not closed
  // up.
  const uint8_t list0[6] = {226, 105, 205, 110, 205, 205};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(model.AfSendLists[0][r], list0[r]) << r;
  // Without compaction the send lists equal the model's lists one for one.
  for (int i = 0; i < kRdsEntries; ++i) EXPECT_EQ(model.AfSendLists[i], model.AfLists[i].Codes);
}

TEST_F(RdsModelTest, Validate_875WarnsOnWriteOnly) {
  model.Allow875Af = true;
  // Code 0 is 87.5 MHz, which is valid only while Allow875Af is set.
  SetCodes(model, 0, {{1, 0}});
  dialogs.Expect(TRdsModel::Af875Warning(), mrOk);
  EXPECT_EQ(model.Validate(false), TValidateResult::Ok);
  ASSERT_EQ(dialogs.Shown().size(), 1);
  EXPECT_EQ(dialogs.Shown()[0].kind, TDlgKind::Warning);
  dialogs.Clear();
  // Validate(true) skips the 87.5 warning; the file tests save the same code without a dialog.
  EXPECT_EQ(model.Validate(true), TValidateResult::Ok);
  EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(RdsModelTest, FreqToAfCode_RoundsHalfEvenInTheUserLocale) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"98.0", 105},  {"87.6", 1},    {"107.9", 204}, {"87.5", 0}, {" 98 ", 105},
               {"98.05", 105}, {"98.15", 107}, {"abc", -1},    {"", -1}};
  // Codes count tenths of a MHz above 87.5. For example, 98.0 gives (98.0 − 87.5) × 10 = 105.
  // Blanks around the number are accepted, and text that is not a number gives −1.
  for (const auto& c : cases) EXPECT_EQ(FreqToAfCode(c.text), c.code) << c.text;
  // Numbers out of range keep an out-of-range code; words the parser takes
  // for numbers are none.
  struct Far {
    const char* text;
    bool number;
    bool below;  // code below the lowest valid one (else above 204)
  } far[] = {{"87.4", true, true}, {"1e300", true, false}, {"-1e300", true, true},
             {"1e9", true, false}, {"inf", false, true},   {"nan", false, true}};
  for (const auto& c : far) {
    // Starts as the opposite of the expected flag, so the check proves that FreqToAfCode writes
    // it.
    bool number = !c.number;
    const int code = FreqToAfCode(c.text, &number);
    EXPECT_EQ(number, c.number) << c.text;
    // Out-of-range numbers are not clamped into 0–204: 87.4 stays below 0 and 1e300 above 204. inf
    // and nan are reported as not a number, with a code below 0.
    EXPECT_TRUE(c.below ? code < 0 : code > 204) << c.text << " gave " << code;
  }
  // AfCodeText is the inverse of FreqToAfCode, and the empty code 205 has no text.
  EXPECT_EQ(AfCodeText(105), "98.0");
  EXPECT_EQ(AfCodeText(0), "87.5");
  EXPECT_EQ(AfCodeText(205), "");

  // Keeps the default locale so that later tests do not run in German.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Parsing and formatting follow QLocale's default, so here the comma is the decimal sign.
  EXPECT_EQ(FreqToAfCode("98,0"), 105);
  EXPECT_EQ(AfCodeText(105), "98,0");
  QLocale::setDefault(saved);
}

TEST_F(RdsModelTest, MinAfFrequency_FollowsTheSetting) {
  EXPECT_DOUBLE_EQ(model.MinAfFrequency(), 87.6);
  // Without the setting code 0 is invalid; 205 is invalid either way.
  EXPECT_FALSE(model.IsValidAfCode(0));
  EXPECT_TRUE(model.IsValidAfCode(1));
  model.Allow875Af = true;
  EXPECT_DOUBLE_EQ(model.MinAfFrequency(), 87.5);
  EXPECT_TRUE(model.IsValidAfCode(0));
  EXPECT_FALSE(model.IsValidAfCode(205));
}

TEST_F(RdsModelTest, RdsCleanup_ResetsDataButKeepsNamesAndEncoderSwitch) {
  model.Flags = {.PI = "5201",
                 .RdsEnabled = true,
                 .RtEnabled = true,
                 .Music = true,
                 .TA = true,
                 .TP = true,
                 .Pty = 9,
                 .Stereo = true,
                 .ArtificialHead = true,
                 .Compressed = true,
                 .StationId = "Studio"};
  model.PS.Rows[3] = {"NEWS", "7", true};
  model.RT.Rows[0] = {"Hello", "2", true};
  SetCodes(model, 4, {{1, 105}});
  model.AfLists[4].Codes[0] = 225;
  model.AfLists[4].ListName = "North";
  model.AfLists[4].FreqNames[0] = "Hill";

  // RdsCleanup clears PI, StationId and Pty, and every switch except RdsEnabled.
  model.RdsCleanup();
  EXPECT_EQ(model.Flags.PI, "");
  EXPECT_EQ(model.Flags.StationId, "");
  EXPECT_EQ(model.Flags.Pty, 0);
  EXPECT_TRUE(model.Flags.RdsEnabled);
  EXPECT_FALSE(model.Flags.RtEnabled || model.Flags.Music || model.Flags.TA || model.Flags.TP ||
               model.Flags.Stereo || model.Flags.ArtificialHead || model.Flags.Compressed);
  // Text rows become empty with duration "0" and no mark, unlike the defaults loaded for a missing
  // file.
  for (const auto* t : {&model.PS, &model.RT})
    for (const auto& r : t->Rows) {
      EXPECT_EQ(r.Text, "");
      EXPECT_EQ(r.Duration, "0");
      EXPECT_FALSE(r.Modified);
    }
  // The AF codes reset to an empty list (count 224, codes 205) while the list and frequency names
  // survive. Only ClearAfList clears the names.
  EXPECT_EQ(model.AfLists[4].Codes[0], 224);
  EXPECT_EQ(model.AfLists[4].Codes[1], 205);
  EXPECT_EQ(model.AfLists[4].ListName, "North");
  EXPECT_EQ(model.AfLists[4].FreqNames[0], "Hill");

  model.ClearAfList(4);
  EXPECT_EQ(model.AfLists[4].ListName, "");
  EXPECT_EQ(model.AfLists[4].FreqNames[0], "");
}

TEST_F(RdsModelTest, ClearRowModified_ClearsTheFirstNRows) {
  for (auto& r : model.PS.Rows) r.Modified = true;
  // The argument counts rows from 0, so 5 clears rows 0 to 4 and leaves row 5. With no argument
  // every row is cleared.
  model.PS.ClearRowModified(5);
  EXPECT_FALSE(model.PS.Rows[4].Modified);
  EXPECT_TRUE(model.PS.Rows[5].Modified);
  model.PS.ClearRowModified();
  EXPECT_FALSE(model.PS.AnyModified());
}

TEST_F(RdsModelTest, PtyTables_ChangeNamesOnly) {
  // The flag picks one of two name tables of kPtyCount entries; entry 9 differs between them.
  EXPECT_EQ(PtyItems(false)[9], "09: Varied");
  EXPECT_EQ(PtyItems(true)[9], "09: Top 40");
  EXPECT_EQ(PtyItems(true).size(), kPtyCount);
  EXPECT_EQ(PtyItems(false)[31], "31: Alarm");
  EXPECT_EQ(PtyItems(true)[18], "18: Foreign Language");
}
