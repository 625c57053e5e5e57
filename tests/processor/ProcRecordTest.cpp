// Guards against processor settings reaching the device scaled wrong, in the wrong bytes, or with
// the device's own bytes lost.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "AnsiText.h"
#include "ProcFields.h"
#include "ProcTestUtil.h"
#include "Rounding.h"
#include "u_processor.h"

namespace {
const TProcModel kPlain{};
const TProcModel kMpx{.IsMpx = true};
const TProcModel kPlainConform{.Conform32xx = true};

const TProcField& Field(std::span<const TProcField> table, const char* name,
                        const TProcModel& m = {}) {
  const TProcField* f = FindField(table, name, m);
  EXPECT_NE(f, nullptr) << name;
  static const TProcField none{};
  return f ? *f : none;
}

std::vector<uint8_t> Pattern(int n, int seed) {
  std::vector<uint8_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + seed);
  return v;
}
}  // namespace

class ProcRecordTest : public TLumoTest {};

TEST_F(ProcRecordTest, ScaledFields_StoreAndShowExactValues) {
  struct Case {
    bool preset;
    const char* name;
    TProcModel model;
    double shown;
    int stored;
  };
  const Case cases[] = {
      {false, "seLoudnessLevel", kPlainConform, -23.0, 230},
      {false, "seLoudnessLevel", kPlainConform, -14.0, 140},
      {false, "seLoudnessLevel", kPlainConform, -25.0, 250},
      {true, "seAGCDrive", kPlain, -12.0, -120},
      {true, "seBandThr3", kPlain, 2.5, 25},
      {true, "seBasseq_q", kPlain, 0.7, 70},
      {false, "seProcPilotPhase", kMpx, -0.35, -35},
      {false, "seAnalogInputLevel", kPlain, 6, 6},  // whole dB before 3.2
      {false, "seAnalogInputLevel", kPlainConform, 6.0, 60},
      {false, "seAnalogInputLevel", kPlainConform, 1.5, 15},
      {false, "seBypassInputLevel", kPlain, 20.0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.shown));
    const TProcField& f = Field(c.preset ? PresetFields() : SetupFields(), c.name, c.model);
    const int stored = ToStored(f, c.shown, c.model);
    EXPECT_EQ(stored, c.stored);
    uint8_t rec[kSetupSize] = {};
    WriteDisplayed(rec, f, c.shown, c.model);
    EXPECT_EQ(GetFieldValue(rec, f), c.stored);
    EXPECT_DOUBLE_EQ(ReadDisplayed(rec, f, c.model), c.shown);
  }
}

TEST_F(ProcRecordTest, RoundHalfEven_TiesGoToEvenNeighbour) {
  const TProcField& thr = Field(PresetFields(), "seBandThr1");
  struct Case {
    double shown;
    int stored;
  } cases[] = {{0.25, 2}, {0.75, 8}, {-0.25, -2}, {-0.75, -8}, {1.15, 12}, {0.26, 3}, {-0.04, 0}};
  for (const auto& c : cases) EXPECT_EQ(ToStored(thr, c.shown, kPlain), c.stored) << c.shown;
}

TEST_F(ProcRecordTest, SetFieldValue_WritesLittleEndianAndDropsHighBits) {
  TProcPreset p;
  SetFieldValue(p.Bytes, Field(PresetFields(), "Input_drive"), -120);
  EXPECT_EQ(p.Bytes[30], 0x88);
  EXPECT_EQ(p.Bytes[31], 0xFF);
  SetFieldValue(p.Bytes, Field(PresetFields(), "Multiband_Thr_2"), 300);
  EXPECT_EQ(p.Bytes[23], 44);
  EXPECT_EQ(p.Bytes[24], 0) << "a byte field must not spill into its neighbour";

  // A bit field leaves the other bits of its byte alone.
  TProcSetup s;
  s.Bytes[57] = 0x81;
  SetFieldValue(s.Bytes, Field(SetupFields(), "LoudnessLimiterActive", kPlainConform), 1);
  EXPECT_EQ(s.Bytes[57], 0x83);
  SetFieldValue(s.Bytes, Field(SetupFields(), "LoudnessLimiterActive", kPlainConform), 0);
  EXPECT_EQ(s.Bytes[57], 0x81);
}

TEST_F(ProcRecordTest, ModelDependentRanges_FollowTheModel) {
  const TProcField& clip = Field(PresetFields(), "seFinalClipDrive");
  EXPECT_DOUBLE_EQ(FieldMax(clip, kMpx), 1.5);
  EXPECT_DOUBLE_EQ(FieldMax(clip, kPlain), 3.0);
  const TProcField& dig = Field(SetupFields(), "seDigitalInputLevel");
  EXPECT_DOUBLE_EQ(FieldMax(dig, kPlain), 6.0);
  EXPECT_DOUBLE_EQ(FieldMax(dig, kPlainConform), 12.0);
  // The same control name finds the byte of the model.
  EXPECT_EQ(FindField(SetupFields(), "cbInputHPF", {.IsMpx = true, .Conform32xx = true})->Offset,
            99);
  EXPECT_EQ(FindField(SetupFields(), "cbInputHPF", kPlainConform)->Offset, 101);
  EXPECT_EQ(FindField(SetupFields(), "cbInputHPF", kPlain), nullptr);
}

// Two file keys of one model writing the same bits would silently overwrite
// each other; only the SDI delay mode byte shares its bit 1 on purpose.
TEST_F(ProcRecordTest, SetupTable_NoTwoKeysOfAModelShareBits) {
  for (int m = 0; m < 8; ++m) {
    const TProcModel model{
        .IsMpx = (m & 1) != 0, .IsTV = (m & 2) != 0, .Conform32xx = (m & 4) != 0};
    uint8_t owner[kSetupSize] = {};
    for (const TProcField& f : SetupFields()) {
      if (!f.Key || !Applies(f.Cond, model)) continue;
      if (QByteArray(f.Key) == "LoudnessLimiterActive") continue;  // after Sdi_DelayMode
      for (int b = 0; b < f.Width; ++b) {
        const uint8_t bits = f.Kind == TFieldKind::Bit ? f.Mask : 0xFF;
        EXPECT_EQ(owner[f.Offset + b] & bits, 0) << f.Key << " model " << m;
        owner[f.Offset + b] |= bits;
      }
    }
  }
}

TEST_F(ProcRecordTest, SetupReply_CopiedWholeAndSentBackUnchanged) {
  const std::vector<uint8_t> bytes = Pattern(kSetupSize, 11);
  TProcSetup setup;
  ASSERT_TRUE(HandleSetupReply(ReplyLine(itSetup, 0, bytes), setup));
  EXPECT_EQ(0, std::memcmp(setup.Bytes, bytes.data(), kSetupSize));

  TProcWrite w;
  ASSERT_TRUE(BuildProcWrite(itSetup, 0, setup, kSetupSize, w));
  EXPECT_EQ(w.Payload, "020A00000083");
  ASSERT_EQ(w.Block.size(), kSetupSize + 1);
  EXPECT_EQ(0, std::memcmp(w.Block.constData(), bytes.data(), kSetupSize))
      << "not-interpreted bytes must go back as received";
  const int sum = std::accumulate(bytes.begin(), bytes.end(), 1) & 0xFF;
  EXPECT_EQ(static_cast<uint8_t>(w.Block[kSetupSize]), sum);
}

TEST_F(ProcRecordTest, PresetReply_IndexSelectsEntryWithBit7Cleared) {
  std::array<TProcPreset, kPresetCount> table{};
  const std::vector<uint8_t> bytes = Pattern(kPresetSize, 3);
  ASSERT_TRUE(HandlePresetReply(ReplyLine(itPreset, 0x85, bytes), table));
  EXPECT_EQ(0, std::memcmp(table[5].Bytes, bytes.data(), kPresetSize));
  for (int e = 0; e < kPresetCount; ++e)
    if (e != 5) {
      EXPECT_EQ(table[e].Bytes[3], 0) << "entry " << e;
    }

  // Index 20 (0x94 with bit 7 cleared) lies outside the table.
  const auto before = table;
  EXPECT_FALSE(HandlePresetReply(ReplyLine(itPreset, 0x94, bytes), table));
  EXPECT_EQ(0, std::memcmp(&before, &table, sizeof table));
}

TEST_F(ProcRecordTest, ShortOrBadReply_FillsUpToThatPointOnly) {
  TProcSetup setup;
  std::memset(setup.Bytes, 0xEE, kSetupSize);
  // Ten data bytes only: the checksum digits must not land in byte 10.
  ASSERT_TRUE(HandleSetupReply(ReplyLine(itSetup, 0, Pattern(10, 1)), setup));
  EXPECT_EQ(setup.Bytes[9], Pattern(10, 1)[9]);
  EXPECT_EQ(setup.Bytes[10], 0xEE);

  // A pair that is not hexadecimal stops the copy.
  std::memset(setup.Bytes, 0xEE, kSetupSize);
  QByteArray line = ReplyLine(itSetup, 0, Pattern(kSetupSize, 1));
  line[7 + 2 * 4] = 'G';  // byte 4
  HandleSetupReply(line, setup);
  EXPECT_EQ(setup.Bytes[3], Pattern(kSetupSize, 1)[3]);
  EXPECT_EQ(setup.Bytes[4], 0xEE);
  EXPECT_EQ(setup.Bytes[100], 0xEE);
}

TEST_F(ProcRecordTest, BuildProcWrite_PayloadsAndBlocks) {
  TProcSetup setup;
  SetSetupStationId(setup, "Studio A");
  TProcPreset preset;
  SetPresetName(preset, "ROCK");
  struct Case {
    int type, where, length;
    bool onSetup;
    const char* payload;  // nullptr: refused, nothing to send
    int blockStart;
  };
  const Case cases[] = {
      {itSetup, 5, 16, true, "020A00050011", 5},  // station-ID update
      {itSetup, 41, 1, true, "020A00290002", 41},
      {itPreset, 0, kPresetSize, false, "020900", 0},
      {itTestRead, 0, 52, true, "020C00000035", 0},
      {itMeters, 0, 16, true, nullptr, 0},   // not a writable type
      {itSetup, 120, 16, true, nullptr, 0},  // past the end of the record
      {7, 0, 1, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 1000 + c.where);
    TProcWrite w;
    const bool ok = c.onSetup ? BuildProcWrite(c.type, c.where, setup, c.length, w)
                              : BuildProcWrite(c.type, c.where, preset, c.length, w);
    if (!c.payload) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(w.Block.isEmpty());
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(w.Payload, c.payload);
    ASSERT_EQ(w.Block.size(), c.length + 1);
    const uint8_t* src = (c.onSetup ? setup.Bytes : preset.Bytes) + c.blockStart;
    EXPECT_EQ(0, std::memcmp(w.Block.constData(), src, c.length));
    EXPECT_EQ(static_cast<uint8_t>(w.Block.back()),
              BlockSum(reinterpret_cast<const uint8_t*>(w.Block.constData()), w.Block.size()));
  }
  TProcWrite sid;
  BuildProcWrite(itSetup, 5, setup, 16, sid);
  EXPECT_EQ(sid.Block.left(16), "Studio A        ");
}

TEST_F(ProcRecordTest, TextFields_PadCutAndUseTheEightBitCodePage) {
  TProcPreset p;
  SetPresetName(p, QString::fromUtf8("Café € night show!!"));  // 19 characters
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p.Bytes + 3), 16),
            QByteArray("Caf\xE9 \x80 night sho"));
  EXPECT_EQ(PresetName(p), QString::fromUtf8("Café € night sho"));
  SetPresetName(p, "AB");
  EXPECT_EQ(PresetName(p), "AB              ");
  p.Bytes[3 + 5] = 0;  // a zero byte ends the text
  EXPECT_EQ(PresetName(p), "AB   ");
}

TEST_F(ProcRecordTest, AnsiText_EveryByteSurvivesAndForeignCharactersBecomeQuestionMarks) {
  QByteArray all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
  EXPECT_EQ(FromAnsi("\x80\x9F\xE9"), QString::fromUtf8("\u20AC\u0178\u00E9"));
  EXPECT_EQ(ToAnsi(QString::fromUtf8("\u20AC\u2019\u0100\u4E2D")), "\x80\x92??");
}
