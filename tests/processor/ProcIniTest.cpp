// Guards presets and system configurations saved to disk against coming back changed, incomplete or
// into the wrong bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "ProcIni.h"
#include "ProcTestUtil.h"
#include "TIniDocument.h"

namespace {
TIniDocument Doc(const QByteArray& text) {
  TIniDocument d;
  d.LoadFromBytes(text);
  return d;
}

const QByteArray kPresetHead = "[ProcInfo]\nDSP_VERSION=1\nPRESET_VERSION=0\n[ProcParams]\n";
const QByteArray kSetupHead = "[SetupInfo]\nSYS_MAJ=3\nSYS_MIN=0\n[ProcSetup]\n";

// Every byte different, so a key read into the wrong byte shows.
TProcSetup PatternSetup() {
  TProcSetup s;
  for (int i = 0; i < kSetupSize; ++i) s.Bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return s;
}
}  // namespace

class ProcIniTest : public TLumoTest {};

TEST_F(ProcIniTest, ReadPreset_NameDefaultsPadsAndCuts) {
  struct Case {
    QByteArray line;
    QByteArray name;
  } cases[] = {
      {"", "DEFAULT         "},
      {"Name=ABCDEFGHIJKLMNOPQRST\n", "ABCDEFGHIJKLMNOP"},
      {"Name=Pop\n", "Pop             "},
      {"Name=Caf\xE9\n", "Caf\xE9            "},  // 8-bit bytes stay as they are
  };
  for (const auto& c : cases) {
    TProcPreset p;
    ASSERT_TRUE(ReadPresetIni(p, Doc(kPresetHead + c.line)));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.Bytes + 3), 16), c.name);
  }
}

TEST_F(ProcIniTest, ReadPreset_ValuesTakeTheFieldWidth) {
  TProcPreset p;
  ASSERT_TRUE(ReadPresetIni(
      p, Doc(kPresetHead + "Input_drive=-120\nMultiband_Thr_1=300\nBassEq_QFact=0x46\n"
                           "Gate_level=loud\n")));
  EXPECT_EQ(p.Bytes[30], 0x88);
  EXPECT_EQ(p.Bytes[31], 0xFF);  // -120 as 16 bits
  EXPECT_EQ(p.Bytes[22], 44);    // low 8 bits of 300
  EXPECT_EQ(p.Bytes[41], 70);    // hexadecimal accepted
  EXPECT_EQ(static_cast<int16_t>(p.Bytes[28] | p.Bytes[29] << 8), -40)
      << "a value that is not a number takes the default";
  EXPECT_EQ(p.Bytes[0], 1);
  EXPECT_EQ(p.Bytes[1], 0);
}

TEST_F(ProcIniTest, ReadPreset_WrongFormatFailsAndChangesNothing) {
  const QByteArray heads[] = {
      "[ProcInfo]\nDSP_VERSION=2\nPRESET_VERSION=0\n",
      "[ProcInfo]\nDSP_VERSION=1\nPRESET_VERSION=1\n",
      "[ProcInfo]\nPRESET_VERSION=0\n",
      "",
  };
  for (const auto& head : heads) {
    TProcPreset p;
    std::memset(p.Bytes, 0x5A, kPresetSize);
    EXPECT_FALSE(ReadPresetIni(p, Doc(head + "[ProcParams]\nName=X\n")));
    for (uint8_t b : p.Bytes) ASSERT_EQ(b, 0x5A) << head.toStdString();
  }
}

TEST_F(ProcIniTest, PresetRoundTrip_KeepsFieldsAndClearsDeviceBytes) {
  TProcPreset p;
  for (int i = 0; i < kPresetSize; ++i) p.Bytes[i] = static_cast<uint8_t>(i * 29 + 5);
  SetPresetName(p, "Night Talk");
  TIniDocument ini;
  ASSERT_TRUE(WritePresetIni(p, ini));
  ExpectGolden(ini.ToBytes(), "processor/preset.varko");

  TProcPreset back;
  ASSERT_TRUE(ReadPresetIni(back, ini));
  for (int i = 0; i < kPresetSize; ++i) {
    const bool deviceOnly = i == 2 || i == 32 || i == 33 || i == 37 || (i >= 43 && i <= 46);
    const int expected = i == 0 ? 1 : i == 1 ? 0 : deviceOnly ? 0 : p.Bytes[i];
    EXPECT_EQ(back.Bytes[i], expected) << "byte " << i;
  }
}

TEST_F(ProcIniTest, PresetPack_UsesSuffixedSections) {
  TProcPreset a, b;
  SetPresetName(a, "First");
  SetPresetName(b, "Ninth");
  TIniDocument ini;
  WritePresetIni(a, ini, true, 0);
  WritePresetIni(b, ini, true, 8);
  EXPECT_EQ(ini.Sections(),
            QStringList({"ProcInfo_0", "ProcParams_0", "ProcInfo_8", "ProcParams_8"}));
  TProcPreset r;
  ASSERT_TRUE(ReadPresetIni(r, ini, true, 8));
  EXPECT_EQ(PresetName(r), "Ninth           ");
  EXPECT_FALSE(ReadPresetIni(r, ini, true, 1));
}

// The reader says what it found; the page or the command line asks.
TEST_F(ProcIniTest, ReadSetup_OtherReleaseReadOnlyWhenAccepted) {
  const TIniDocument ini = Doc("[SetupInfo]\nSYS_MAJ=2\nSYS_MIN=0\n[ProcSetup]\nCommonPreset=7\n");
  TProcSetup s = PatternSetup();
  EXPECT_FALSE(ReadSetupIni(s, ini, {}));
  EXPECT_EQ(0, std::memcmp(s.Bytes, PatternSetup().Bytes, kSetupSize));
  EXPECT_TRUE(ReadSetupIni(s, ini, {}, true));
  EXPECT_EQ(s.Bytes[41], 7);
  EXPECT_TRUE(dialogs.Shown().isEmpty());
  EXPECT_EQ(OtherReleaseQuestion(),
            "The file being loading was made\r\nfor a different firmware release (3.0.x.x)\r\n"
            "Continue loading?");
}

TEST_F(ProcIniTest, ReadSetup_OnlyTheModelsKeysAreRead) {
  // Written on an MPX model, loaded on a plain one.
  const TIniDocument ini =
      Doc(kSetupHead +
          "MpxOutputLevel=-30\nRdsSubCarrLevel=40\nPilot_Amplitude=90\nPilot_Phase=-35\n"
          "ModulationType=2\nMpxAudioLevPercent=95\nRdsEncoderEnabled=1\n");
  TProcSetup s = PatternSetup();
  ASSERT_TRUE(ReadSetupIni(s, ini, {}));
  for (int b : {2, 37, 43, 44, 45, 57, 58, 99, 100, 101})
    EXPECT_EQ(s.Bytes[b], PatternSetup().Bytes[b]) << "byte " << b;
  // The plain model's own fields came from their defaults.
  EXPECT_EQ(s.Bytes[59], 192);
  EXPECT_EQ(s.Bytes[62], 50);
  EXPECT_EQ(s.Bytes[78] | s.Bytes[79] << 8, 53000);
  EXPECT_EQ(s.Bytes[97], 44);    // the default 300 cut to its byte
  EXPECT_EQ(s.Bytes[98], 0xFA);  // -6
}

TEST_F(ProcIniTest, ReadSetup_LoudnessAndSdiShareByte57) {
  const TProcModel tv32{.IsTV = true, .Conform32xx = true};
  TProcSetup s;
  ASSERT_TRUE(
      ReadSetupIni(s,
                   Doc(kSetupHead + "LoudnessLimiterReference=-180\nLoudnessLimiterActive=1\n"
                                    "[SdiSetup]\nSdi_DelayMode=1\nSdi_Delay=300\n"),
                   tv32));
  EXPECT_EQ(s.Bytes[58], 180);
  EXPECT_EQ(s.Bytes[57], 0x03) << "limiter bit set after the SDI delay mode byte";
  EXPECT_EQ(s.Bytes[43] | s.Bytes[44] << 8, 300);
  EXPECT_EQ(s.Bytes[45], 0xC4);  // Sdi_OutputLevel default -60
  EXPECT_EQ(s.Bytes[101], 1);    // InputHPF default on

  // Missing reference: -23.0 LKFS.
  TProcSetup d;
  ASSERT_TRUE(ReadSetupIni(d, Doc(kSetupHead), {.Conform32xx = true}));
  EXPECT_EQ(d.Bytes[58], 230);

  // The most negative number negates without overflowing (caught by the
  // sanitizer build); its low byte is 0.
  TProcSetup m = PatternSetup();
  ASSERT_TRUE(ReadSetupIni(m, Doc(kSetupHead + "LoudnessLimiterReference=-2147483648\n"),
                           {.Conform32xx = true}));
  EXPECT_EQ(m.Bytes[58], 0);
}

// A setup written for each model must match its reviewed file exactly and
// read back to the same fields.
TEST_F(ProcIniTest, SetupRoundTrip_MatchesGoldenFilePerModel) {
  struct Case {
    const char* file;
    TProcModel model;
  } cases[] = {
      {"setup_plain.varkosys", {}},
      {"setup_plain_32xx.varkosys", {.Conform32xx = true}},
      {"setup_mpx.varkosys", {.IsMpx = true}},
      {"setup_mpx_32xx.varkosys", {.IsMpx = true, .Conform32xx = true}},
      {"setup_tv.varkosys", {.IsTV = true}},
      {"setup_tv_32xx.varkosys", {.IsTV = true, .Conform32xx = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TIniDocument ini;
    ASSERT_TRUE(WriteSetupIni(PatternSetup(), ini, c.model));
    ExpectGolden(ini.ToBytes(), QStringLiteral("processor/") + c.file);

    TProcSetup back;
    ASSERT_TRUE(ReadSetupIni(
        back, Doc(ReadWholeFile(TestDataPath(QStringLiteral("processor/") + c.file))), c.model));
    TIniDocument again;
    WriteSetupIni(back, again, c.model);
    EXPECT_EQ(again.ToBytes().toStdString(), ini.ToBytes().toStdString());
  }
}

// A file that is not a preset, a pack or a setup file, or one cut short or
// holding a value its field cannot hold, is refused before a byte of it is
// taken; the message names the file.
TEST_F(ProcIniTest, Check_RefusesWhatIsNotAFileOfItsKind) {
  using K = TFileVerdict::TKind;
  TIniDocument preset, pack, setup;
  TProcPreset p;
  for (int i = 2; i < kPresetSize; ++i) p.Bytes[i] = static_cast<uint8_t>(i);
  for (int i = 3; i < 19; ++i) p.Bytes[i] = static_cast<uint8_t>('A' + i);
  p.Bytes[0] = 1, p.Bytes[1] = 0;
  WritePresetIni(p, preset);
  for (int k = 0; k < kPackSize; ++k) WritePresetIni(p, pack, true, k);
  const TProcModel plain32{.Conform32xx = true};
  WriteSetupIni(PatternSetup(), setup, plain32);
  const QByteArray presetText = preset.ToBytes(), packText = pack.ToBytes(),
                   setupText = setup.ToBytes();
  QByteArray presetLines = presetText;
  presetLines.truncate(presetText.lastIndexOf("\r\n", presetText.size() / 2) + 2);
  QByteArray big = presetText;
  big.replace("Multiband_Thr_1=", "Multiband_Thr_1=300\r\nX=");
  QByteArray word = presetText;
  word.replace("Gate_level=", "Gate_level=loud\r\nX=");
  QByteArray setupOdd = setupText;
  setupOdd.replace("NetworkParams_dataport=", "NetworkParams_dataport=70000\r\nX=");

  enum Reader { Preset, Pack, Setup };
  struct Case {
    Reader reader;
    QByteArray bytes;
    K kind;
    const char* why;  // part of the message after the file's name
  };
  QList<Case> cases = {
      {Preset, FirstHalf(presetText), K::CutShort, " is cut short"},
      {Preset, presetLines, K::CutShort, " is cut short: it lacks"},
      {Preset, big, K::BadValue, "Multiband_Thr_1=300 is outside -128 to 127"},
      {Preset, word, K::BadValue, "Gate_level=loud is not a number"},
      {Preset, setupText, K::NotOfKind, " is not a preset file"},
      {Pack, FirstHalf(packText), K::CutShort, " is cut short"},
      {Pack, presetText, K::NotOfKind, " is not a preset pack"},
      {Setup, FirstHalf(setupText), K::CutShort, " is cut short: its last line"},
      {Setup, presetText, K::NotOfKind, " is not a system configuration file"},
      {Setup, "[RDSSettings]\r\nPI=C201\r\n" + setupText, K::NotOfKind,
       " is not a system configuration file: it is an RDS configuration file"},
      {Setup, "[SetupInfo]\r\nSYS_MAJ=3\r\nSYS_MIN=0\r\n[Other]\r\nA=1\r\n", K::NotOfKind,
       "holds none of the setup's keys"},
      {Setup, setupOdd, K::BadValue, "NetworkParams_dataport=70000 is outside 0 to 65535"},
  };
  for (const Reader r : {Preset, Pack, Setup})
    for (const TForeignFile& f : ForeignFiles(r == Setup ? setupText : presetText))
      cases.append({r, f.bytes, K::NotText, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("reader %1: %2")
                     .arg(c.reader)
                     .arg(QString::fromLatin1(c.bytes.left(60)))
                     .toStdString());
    const QString path = TempPath("file");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    TProcPreset one = p, many[kPackSize];
    TProcSetup s = PatternSetup();
    const TFileVerdict v = c.reader == Preset ? ReadPresetFile(path, one)
                           : c.reader == Pack ? ReadPackFile(path, many)
                                              : LoadSetupFile(path, s, plain32);
    EXPECT_EQ(v.Kind, c.kind) << v.Why.toStdString();
    EXPECT_TRUE(v.Why.startsWith(path)) << v.Why.toStdString();
    EXPECT_TRUE(v.Why.contains(QLatin1String(c.why))) << v.Why.toStdString();
    EXPECT_EQ(0, std::memcmp(one.Bytes, p.Bytes, kPresetSize)) << "the record is unchanged";
    EXPECT_EQ(0, std::memcmp(s.Bytes, PatternSetup().Bytes, kSetupSize));
  }
  EXPECT_TRUE(dialogs.Shown().isEmpty()) << "no question for a file that is not of its kind";
}

// A real file reads, says which keys it took, and (for a setup) which of
// the model's keys it lacks; a setup of another release is told apart from
// a file that is not a setup at all.
TEST_F(ProcIniTest, Check_AcceptedFilesSayWhatTheyTookAndLack) {
  using K = TFileVerdict::TKind;
  TIniDocument preset;
  TProcPreset p;
  p.Bytes[0] = 1;
  WritePresetIni(p, preset);
  preset.DeleteKey("ProcParams", "Name");  // a preset without a name reads as DEFAULT
  TFileVerdict v = CheckPresetIni(preset, "p");
  EXPECT_EQ(v.Kind, K::Ok) << v.Why.toStdString();
  EXPECT_EQ(v.Taken.size(), 2 + int(PresetFields().size()) - 1);
  EXPECT_TRUE(v.Taken.contains("ProcParams/Input_drive"));

  const TProcModel mpx{.IsMpx = true}, plain{};
  const TIniDocument part =
      Doc("[SetupInfo]\nSYS_MAJ=3\nSYS_MIN=0\n[ProcSetup]\nCommonPreset=7\nPilot_Phase=3\n");
  v = CheckSetupIni(part, "s", &mpx);
  EXPECT_EQ(v.Kind, K::Ok);
  EXPECT_EQ(v.Taken, QStringList({"ProcSetup/CommonPreset", "ProcSetup/Pilot_Phase"}));
  EXPECT_TRUE(v.Lacking.contains("NetworkParams_Gateway_0"));
  EXPECT_FALSE(v.Lacking.contains("CommonPreset"));
  EXPECT_EQ(CheckSetupIni(Doc("[SetupInfo]\nSYS_MAJ=3\nSYS_MIN=0\n[ProcSetup]\nPilot_Phase=3\n"),
                          "s", &plain)
                .Kind,
            K::NotOfKind)
      << "none of this model's keys";
  v = CheckSetupIni(Doc("[SetupInfo]\nSYS_MAJ=2\nSYS_MIN=9\n[ProcSetup]\nCommonPreset=7\n"), "s",
                    &plain);
  EXPECT_EQ(v.Kind, K::OtherRelease);
  EXPECT_EQ(v.Why, "s was made for a different firmware release (SYS_MAJ 2, SYS_MIN 9)");
}

// Keys a setup file lacks keep the record's values when the caller says so
// (a write over the device's setup), and take their defaults otherwise.
TEST_F(ProcIniTest, ApplySetup_LackingKeysKeepTheRecordOrTakeDefaults) {
  const TIniDocument ini = Doc(kSetupHead + "CommonPreset=7\n");
  TProcSetup kept = PatternSetup(), defaulted = PatternSetup();
  ApplySetupIni(kept, ini, {}, true);
  ApplySetupIni(defaulted, ini, {}, false);
  TProcSetup want = PatternSetup();
  want.Bytes[41] = 7;
  EXPECT_EQ(0, std::memcmp(kept.Bytes, want.Bytes, kSetupSize));
  EXPECT_EQ(defaulted.Bytes[41], 7);
  EXPECT_EQ(defaulted.Bytes[63], 0) << "the gateway's default";
  EXPECT_NE(kept.Bytes[63], 0);
}
