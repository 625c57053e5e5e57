// Guards the meter record shared by the window and the command line: a field
// read from the wrong byte or a table value rounded too early shows false
// levels on every display built on it.
#include <gtest/gtest.h>

#include <cmath>

#include "MeterRecord.h"

TEST(MeterRecord, RecordSize_LoudnessOnlyWithoutMpxFrom32) {
  EXPECT_EQ(MeterRecordSize(false, false), 26);
  EXPECT_EQ(MeterRecordSize(true, true), 26);
  EXPECT_EQ(MeterRecordSize(false, true), 30);
}

TEST(MeterRecord, LongRecord_FieldsFromTheirBytes) {
  QByteArray r(30, '\0');
  r[0] = 2;
  r[9] = char(0x34), r[10] = char(0x12);   // analog L
  r[13] = char(0xFF), r[14] = char(0xFF);  // output L: -1
  r[17] = 7, r[22] = 12, r[23] = 64, r[24] = char(128);
  r[25] = 100;                             // loudness limiter gain
  r[27] = char(0x10), r[28] = char(0x27);  // loudness raw 10000
  r[29] = char(0x83);
  const TMeterRecord m = DecodeMeterRecord(r);
  EXPECT_EQ(m.Input, 2);
  EXPECT_EQ(m.Levels[msAnalog][0], 0x1234);
  EXPECT_EQ(m.Levels[msOutput][0], -1);
  EXPECT_EQ(m.BandGain[0], 7);
  EXPECT_EQ(m.BandGain[5], 12);
  EXPECT_EQ(m.AgcGain[0], 64);
  EXPECT_EQ(m.AgcGain[1], 128);
  EXPECT_TRUE(m.HasLoudness);
  EXPECT_EQ(m.LimiterGain, 100);
  EXPECT_EQ(m.LoudnessRaw, 10000);
  EXPECT_TRUE(m.Clip());
  EXPECT_TRUE(m.Gate());
  EXPECT_FALSE(m.BandsValid());
}

TEST(MeterRecord, ShortOrTruncatedRecord_ReadsMissingBytesAsZero) {
  QByteArray r(26, '\0');
  r[25] = 0x02;
  const TMeterRecord m = DecodeMeterRecord(r);
  EXPECT_FALSE(m.HasLoudness);
  EXPECT_TRUE(m.Gate());
  EXPECT_EQ(DecodeMeterRecord(QByteArray(3, '\x01')).AgcGain[1], 0);
}

TEST(MeterRecord, Tables_UnroundedValues) {
  EXPECT_DOUBLE_EQ(LoudnessLkfs(1264), -10.0);
  EXPECT_DOUBLE_EQ(LoudnessLkfs(10000), 10.0 * std::log10(10001 / 1265.0) - 10.0);
  EXPECT_DOUBLE_EQ(ReductionDb(128), 0.0);
  EXPECT_DOUBLE_EQ(ReductionDb(0), -113 * 0.22);
  EXPECT_DOUBLE_EQ(AgcDb(128), 113 * 0.22);
  EXPECT_DOUBLE_EQ(LevelDb(2048), 12.0 + 20.0 * std::log10(2048.5 / 2048.0));
}
