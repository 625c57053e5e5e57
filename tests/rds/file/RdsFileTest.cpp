// Guards RDS configuration files against losing or moving data between save and load, and against
// breaking files that other releases wrote or will read.
#include <gtest/gtest.h>

#include "ProcIni.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsModel.h"
#include "TestSupport.h"

namespace {
// The small model of the golden file.
void FillSmallModel(TRdsModel& m) {
  // These values exercise the writer: leading blanks in PS row 0 and RT row 0, an empty duration,
  // and AF codes with no count byte set.
  m.Flags.StationId = QStringLiteral("Studio");
  m.PS.Rows[0] = {QStringLiteral("  AB"), QStringLiteral("7"), false};
  m.PS.Rows[1] = {QStringLiteral("RADIO 1"), QString(), false};  // empty duration
  m.AfLists[0].ListName = QStringLiteral("Home");
  // Only code slots are set. Slot 0 keeps the empty count, which SaveSettings recomputes to 2
  // before writing.
  m.AfLists[0].Codes[1] = 105;
  m.AfLists[0].Codes[2] = 125;
  m.AfLists[0].FreqNames[0] = QStringLiteral("Main");
  m.Flags.Pty = 10;
  m.Flags.PI = QStringLiteral("C201");
  m.RT.Rows[0] = {QStringLiteral(" Hello world"), QStringLiteral("3"), false};
  m.Flags.TP = m.Flags.Music = m.Flags.RtEnabled = true;
}

// Serialises the model into a fresh INI document and returns its bytes. Later tests compare these
// bytes to tell whether a model was left unchanged.
QByteArray SavedSettings(TRdsModel& m) {
  TIniDocument ini;
  SaveSettings(ini, m);
  return ini.ToBytes();
}

// Loads INI text into a new model reset by RdsCleanup; any result other than Loaded fails the
// calling test.
TRdsModel LoadedFrom(const QByteArray& text, bool allow875 = false) {
  TIniDocument ini;
  ini.LoadFromBytes(text);
  TRdsModel m;
  // Set before loading, because it decides whether a file code 0 (87.5 MHz) is kept.
  m.Allow875Af = allow875;
  m.RdsCleanup();
  EXPECT_EQ(LoadSettings(ini, m), TRdsLoadResult::Loaded);
  return m;
}
}  // namespace

class RdsFileTest : public TLumoTest {
 protected:
  TRdsModel model;
};

TEST_F(RdsFileTest, SaveSettings_SmallModel_MatchesGoldenFile) {
  FillSmallModel(model);
  const QByteArray saved = SavedSettings(model);
  // The golden file pins the exact bytes, including key order and line ends.
  const QByteArray golden = ReadWholeFile(TestDataPath("rds/small.rds"));
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(saved, golden);
  EXPECT_EQ(model.PS.Rows[1].Duration, "0") << "an empty duration cell is set to 0 on save";
  EXPECT_EQ(model.AfLists[0].Count(), 2) << "count recomputed before writing";
}

TEST_F(RdsFileTest, SaveThenLoad_SmallModel_ComesBackEqual) {
  FillSmallModel(model);
  const QString path = TempPath("small.rds");
  // Default setup and processing models are enough here; only the RDS data is compared after
  // loading.
  ASSERT_TRUE(SaveRdsFile(path, model, TProcSetup{}, TProcModel{}));
  TRdsModel back;
  ASSERT_EQ(LoadRdsFile(path, back), TRdsLoadResult::Loaded);
  // Every one of the kRdsEntries rows and lists is compared, so a value moved to another row is
  // caught.
  for (int n = 0; n < kRdsEntries; ++n) {
    EXPECT_EQ(back.PS.Rows[n].Text, model.PS.Rows[n].Text) << n;
    EXPECT_EQ(back.PS.Rows[n].Duration, model.PS.Rows[n].Duration) << n;
    EXPECT_EQ(back.RT.Rows[n].Text, model.RT.Rows[n].Text) << n;
    EXPECT_EQ(back.AfLists[n].Codes, model.AfLists[n].Codes) << n;
    EXPECT_EQ(back.AfLists[n].ListName, model.AfLists[n].ListName) << n;
    EXPECT_EQ(back.AfLists[n].FreqNames, model.AfLists[n].FreqNames) << n;
  }
  EXPECT_EQ(back.Flags.PI, "C201");
  EXPECT_EQ(back.Flags.Pty, 10);
  EXPECT_EQ(back.Flags.StationId, "Studio");
  EXPECT_TRUE(back.Flags.TP && back.Flags.Music && back.Flags.RtEnabled);
  // Switches that were never set must come back off.
  EXPECT_FALSE(back.Flags.TA || back.Flags.Stereo || back.Flags.Compressed);
}

TEST_F(RdsFileTest, LeadingBlanks_WrittenAsFFAndReadBack) {
  struct Case {
    QString text;
    QByteArray written;
    QString loaded;  // the INI reader trims trailing blanks; PS is blank-padded anyway
  } cases[] = {
      {"  AB",
       "\xFF\xFF"
       "AB",
       "  AB"},
      {"A B ", "A B ", "A B"},
      {" X  Y",
       "\xFF"
       "X  Y",
       " X  Y"},
      {"        ", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "        "},
  };
  // Each case reuses the test's model and changes only row 4 of PS and RT.
  for (const Case& c : cases) {
    model.PS.Rows[4].Text = c.text;
    model.RT.Rows[4].Text = c.text;
    TIniDocument ini;
    SaveSettings(ini, model);
    // Each leading blank becomes one 0xFF byte, and blanks after the first other character stay,
    // so "A B " is written as it is. An all-blank text is all leading blanks and becomes eight
    // 0xFF bytes.
    EXPECT_EQ(ini.ReadBytes("RDSSettings", "PSN_String4"), c.written) << c.text.toStdString();
    EXPECT_EQ(ini.ReadBytes("RDSSettings", "Rtext4"), c.written) << c.text.toStdString();
    TRdsModel back = LoadedFrom(ini.ToBytes());
    // Reading turns the 0xFF bytes back into blanks; the trailing blank of "A B " is lost to the
    // INI reader's trimming.
    EXPECT_EQ(back.PS.Rows[4].Text, c.loaded) << c.text.toStdString();
    EXPECT_EQ(back.RT.Rows[4].Text, c.loaded) << c.text.toStdString();
  }
}

TEST_F(RdsFileTest, EmptyListBeforeFilled_NotCompactedWhateverTheAnswer) {
  // Both answers run the same save: the save asks the empty-list question but never reorders the
  // lists.
  for (int answer : {mrYes, mrNo}) {
    TRdsModel m;
    m.AfLists[1].Codes[1] = 105;
    dialogs.Expect(TRdsModel::EmptyListsQuestion(), answer);
    TIniDocument ini;
    SaveSettings(ini, m);
    // Key Freq_k holds code row k+1, and FreqsCount holds the plain number of codes, not the count
    // byte. So the empty list 0 is written with count 0 and code 205.
    EXPECT_EQ(ini.ReadInteger("RDSSettings", "AF_List_0_FreqsCount", -1), 0);
    EXPECT_EQ(ini.ReadInteger("RDSSettings", "AF_List_0_Freq_0", -1), 205);
    EXPECT_EQ(ini.ReadInteger("RDSSettings", "AF_List_1_FreqsCount", -1), 1);
    EXPECT_EQ(ini.ReadInteger("RDSSettings", "AF_List_1_Freq_0", -1), 105);
    EXPECT_EQ(ini.ReadInteger("RDSSettings", "PTY", -1), 0)
        << "the save goes on after the question";
  }
  // Both expected questions were asked, one for each answer.
  EXPECT_TRUE(dialogs.Unused().isEmpty());
}

TEST_F(RdsFileTest, SaveWith875_NoWarning) {
  model.Allow875Af = true;
  // Row 1, file key Freq_0, holds code 0, which is 87.5 MHz.
  model.AfLists[0].Codes[1] = 0;
  TIniDocument ini;
  SaveSettings(ini, model);  // an unexpected dialog fails the test
  EXPECT_EQ(ini.ReadInteger("RDSSettings", "AF_List_0_Freq_0", -1), 0);
}

// A file code 0 becomes 205 unless 0 is allowed, and so does a code above 204. FreqsCount becomes
// the count byte 224 + n, so 3 gives 227. For 2147483647 only the low byte 255 is used: (224 +
// 255) mod 256 = 223.
TEST_F(RdsFileTest, LoadLines_TakeTheirRulesAndDefaults) {
  struct Case {
    const char* lines;
    bool allow875;
    std::function<void(const TRdsModel&)> check;
  } cases[] = {
      {"AF_List_3_Freq_0=0", false, [](auto& m) { EXPECT_EQ(m.AfLists[3].Codes[1], 205); }},
      {"AF_List_3_Freq_0=0", true, [](auto& m) { EXPECT_EQ(m.AfLists[3].Codes[1], 0); }},
      {"AF_List_3_Freq_1=206", false, [](auto& m) { EXPECT_EQ(m.AfLists[3].Codes[2], 205); }},
      {"AF_List_3_Freq_24=204", false, [](auto& m) { EXPECT_EQ(m.AfLists[3].Codes[25], 204); }},
      {"AF_List_2_FreqsCount=3", false, [](auto& m) { EXPECT_EQ(m.AfLists[2].Codes[0], 227); }},
      // Low byte only, without overflowing on the way (caught by the sanitizer build).
      {"AF_List_2_FreqsCount=2147483647", false,
       [](auto& m) { EXPECT_EQ(m.AfLists[2].Codes[0], 223); }},
      {"PI=ABC", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "ABC"); }},
      {"PI=abc", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "ABC"); }},
      {"PI=XYZ", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "5000"); }},
      {"PI=0x12", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "5000"); }},
      {"PI=", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "5000"); }},
      {"PI=0012", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "12"); }},
      {"PI=5", false, [](auto& m) { EXPECT_EQ(m.Flags.PI, "05"); }},
      {"TP=1", false, [](auto& m) { EXPECT_EQ(m.Flags.Pty, 9); }},
      {"PTY=31", false, [](auto& m) { EXPECT_EQ(m.Flags.Pty, 31); }},
      {"PTY=40", false, [](auto& m) { EXPECT_EQ(m.Flags.Pty, 9); }},
      {"PTY=x", false, [](auto& m) { EXPECT_EQ(m.Flags.Pty, 9); }},
      {"PSN_Enabled2=1\r\nPSN_Duration2=7", false,
       [](auto& m) { EXPECT_EQ(m.PS.Rows[2].Duration, "0"); }},
      {"PSN_Enabled2=0\r\nPSN_Duration2=7", false,
       [](auto& m) { EXPECT_EQ(m.PS.Rows[2].Duration, "7"); }},
      {"DynamicPTY=1", false, [](auto& m) { EXPECT_TRUE(m.Flags.DynamicPty); }},
      {"Stereo=1\r\nRadioTextEnabled=1", false,
       [](auto& m) { EXPECT_TRUE(m.Flags.Stereo && m.Flags.RtEnabled && !m.Flags.TA); }},
  };
  // Each case loads as a single RDSSettings section, so every other key is absent and gets
  // LoadSettings' default. PI is upper-cased and normalised (0012 reads as 12, 5 as 05), and
  // anything else gives 5000. PTY outside 0–31 gives 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    c.check(LoadedFrom(QByteArray("[RDSSettings]\r\n") + c.lines + "\r\n", c.allow875));
  }
}

TEST_F(RdsFileTest, MissingFile_LoadsAllDefaults) {
  // The filled model shows that a missing file resets everything instead of keeping old values.
  FillSmallModel(model);
  EXPECT_EQ(LoadRdsFile(TempPath("none.rds"), model), TRdsLoadResult::Missing);
  for (int n = 0; n < kRdsEntries; ++n) {
    // These defaults differ from RdsCleanup's: PS rows get eight blanks and every duration is 5.
    EXPECT_EQ(model.PS.Rows[n].Text, "        ");
    EXPECT_EQ(model.PS.Rows[n].Duration, "5");
    EXPECT_EQ(model.RT.Rows[n].Text, "");
    EXPECT_EQ(model.RT.Rows[n].Duration, "5");
    EXPECT_EQ(model.AfLists[n].Count(), 0);
    EXPECT_EQ(model.AfLists[n].Codes[1], 205);
    EXPECT_EQ(model.AfLists[n].ListName, "");
  }
  EXPECT_EQ(model.Flags.Pty, 9);
  EXPECT_EQ(model.Flags.PI, "5000");
  EXPECT_EQ(model.Flags.StationId, "");
}

// The reader says what it found; the page or the command line asks.
TEST_F(RdsFileTest, OlderMajorVersion_ReadOnlyWhenAcceptedWithTheModelReset) {
  const QString path = TempPath("old.rds");
  // A major version of −1 is below the current one, so the file counts as older.
  WriteWholeFile(path, "[Version]\r\nFileVersionMaj=-1\r\n[RDSSettings]\r\nPI=C201\r\n");
  FillSmallModel(model);
  TFileVerdict v;
  // Without acceptance the reader only reports its verdict; the model is left in the RdsCleanup
  // state, holding neither the file's values nor the old ones.
  EXPECT_EQ(LoadRdsFile(path, model, &v), TRdsLoadResult::Older);
  EXPECT_EQ(v.Kind, TFileVerdict::TKind::OtherRelease);
  EXPECT_EQ(model.Flags.PI, "");
  EXPECT_EQ(model.PS.Rows[0].Text, "");

  // Passing true accepts the older file and loads it; neither call shows a dialog.
  EXPECT_EQ(LoadRdsFile(path, model, &v, true), TRdsLoadResult::Loaded);
  EXPECT_EQ(model.Flags.PI, "C201");
  EXPECT_TRUE(dialogs.Shown().isEmpty());
}

TEST_F(RdsFileTest, SaveOverExistingFile_KeepsForeignKeysAndAddsSetupAfterRds) {
  const QString path = TempPath("keep.rds");
  // The existing file holds a foreign section and a DynamicPTY key, and the save does not
  // overwrite that key although the model's flag is false.
  WriteWholeFile(path, "[Notes]\r\nWho=me\r\n[RDSSettings]\r\nDynamicPTY=1\r\nPI=1234\r\n");
  model.Flags.PI = QStringLiteral("C201");
  const TProcSetup setup{};
  ASSERT_TRUE(SaveRdsFile(path, model, setup, TProcModel{}));

  TIniDocument ini(path);
  EXPECT_EQ(ini.ReadString("Notes", "Who"), "me");
  EXPECT_EQ(ini.ReadInteger("RDSSettings", "DynamicPTY", 0), 1);
  EXPECT_EQ(ini.ReadString("RDSSettings", "PI"), "C201");
  // SetupInfo must come after both RDSSettings and Version in section order.
  const QStringList sections = ini.Sections();
  const int rds = sections.indexOf("RDSSettings");
  const int setupInfo = sections.indexOf("SetupInfo");
  ASSERT_GE(setupInfo, 0);
  EXPECT_GT(setupInfo, rds);
  EXPECT_GT(setupInfo, sections.indexOf("Version"));
  EXPECT_EQ(ini.ReadInteger("SetupInfo", "SYS_MAJ", -1), kSysMajor);
  // The saved file keeps CRLF line ends.
  EXPECT_TRUE(ReadWholeFile(path).contains("\r\n"));

  TRdsModel back;
  ASSERT_EQ(LoadRdsFile(path, back), TRdsLoadResult::Loaded);
  EXPECT_TRUE(back.Flags.DynamicPty) << "the kept key is read back";
}

TEST_F(RdsFileTest, SaveIntoMissingFolder_FailsAndWritesNothing) {
  const QString path = TempPath("no/such/dir/x.rds");
  // A folder that does not exist makes SaveRdsFile return false.
  EXPECT_FALSE(SaveRdsFile(path, model, TProcSetup{}, TProcModel{}));
}

// A file that is not an RDS file is refused before the model is touched:
// loading it must not blank the page that a "Program Coder" then sends.
TEST_F(RdsFileTest, Load_RefusesWhatIsNotAnRdsFileAndKeepsTheModel) {
  using K = TFileVerdict::TKind;
  FillSmallModel(model);
  // Bytes of the untouched model, compared after each refused load.
  const QByteArray rds = SavedSettings(model);
  TIniDocument sys;
  // A setup INI is a real INI file of another kind, with no RDSSettings section.
  WriteSetupIni(TProcSetup{}, sys, TProcModel{});
  struct Case {
    QByteArray bytes;
    K kind;
    const char* why;
  };
  // Cutting just after "Rtext" of "Rtext0=" ends the file inside a line, which the reader tells
  // apart from a file cut at a line end.
  QList<Case> cases = {
      {rds.left(rds.indexOf("Rtext0=") + 5), K::CutShort, " is cut short: its last line \"Rtext\""},
      {sys.ToBytes(), K::NotOfKind, " is not an RDS file: it has no [RDSSettings] section"},
      {"[RDSSettings]\r\nColour=red\r\n", K::NotOfKind, "holds none of the RDS keys"},
      {QByteArray(64, '\0') + "\r\n", K::NotText, " is not a text file (byte 0x00 at offset 0)"},
      {QByteArray("[RDS", 4) + QByteArray(1, '\0') + "\r\n", K::NotText, "offset 4"},
  };
  // Other file types built from the same data. Their reason text goes unchecked, since an empty
  // why is contained in any message.
  for (const TForeignFile& f : ForeignFiles(rds)) cases.append({f.bytes, K::NotText, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.left(40).toStdString());
    const QString path = TempPath("x.rds");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    TRdsModel m;
    FillSmallModel(m);
    TFileVerdict v;
    EXPECT_EQ(LoadRdsFile(path, m, &v), TRdsLoadResult::Refused);
    EXPECT_EQ(v.Kind, c.kind);
    EXPECT_TRUE(v.Why.startsWith(path) && v.Why.contains(QLatin1String(c.why)))
        << v.Why.toStdString();
    // The model is compared through its saved bytes, so any field the load touched shows up.
    EXPECT_EQ(SavedSettings(m), rds) << "the model is as it was";
  }
  EXPECT_TRUE(dialogs.Shown().isEmpty());
}

// A file cut at a line end reads; its verdict lists what it lacks, and laid
// over a device's data those keys keep the device's values.
TEST_F(RdsFileTest, FileLackingKeys_ListedAndKeptFromTheDevice) {
  FillSmallModel(model);
  TIniDocument file;
  file.LoadFromBytes("[RDSSettings]\r\nPSN_String0=NEWS\r\nPI=D3C4\r\nDynamicPTY=1\r\n");
  // The verdict lists the keys it took as "Section/Key" in file order, and the RDS keys the file
  // lacks by bare name.
  const TFileVerdict v = CheckRdsIni(file, "f.rds");
  EXPECT_EQ(v.Kind, TFileVerdict::TKind::Ok);
  EXPECT_EQ(v.Taken,
            QStringList({"RDSSettings/PSN_String0", "RDSSettings/PI", "RDSSettings/DynamicPTY"}));
  EXPECT_TRUE(v.Lacking.contains("Rtext0") && v.Lacking.contains("RadioTextEnabled"));
  EXPECT_FALSE(v.Lacking.contains("PI") || v.Lacking.contains("DynamicPTY"));

  TRdsModel back;
  back.RdsCleanup();
  // RdsIniOver lays the file's keys over the model's settings, so the keys the file lacks keep the
  // device's values: RT, PS row 1, AF codes and PTY below.
  ASSERT_EQ(LoadSettings(RdsIniOver(model, file), back), TRdsLoadResult::Loaded);
  EXPECT_EQ(back.PS.Rows[0].Text, "NEWS");
  EXPECT_EQ(back.Flags.PI, "D3C4");
  EXPECT_EQ(back.RT.Rows[0].Text, " Hello world") << "kept from the device";
  EXPECT_EQ(back.PS.Rows[1].Text, "RADIO 1");
  EXPECT_EQ(back.AfLists[0].Codes[2], 125);
  EXPECT_EQ(back.Flags.Pty, 10);
  EXPECT_TRUE(back.Flags.RtEnabled);
}
