// Guards what `lumotune-cli meters` reports: a level, reduction or lamp read from the wrong byte,
// or a wrong conversion, gives scripts and loggers plausible but false numbers.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TCliMeters.h"

namespace {

void Put16(QByteArray& r, int o, int v) {
  r[o] = char(v & 0xFF);
  r[o + 1] = char((v >> 8) & 0xFF);
}

// A record with every level at its own raw value so a swapped source shows.
QByteArray Record(int size) {
  QByteArray r(size, '\0');
  r[0] = 1;
  Put16(r, 1, 2048);   // network L: top of the bar
  Put16(r, 3, 1024);   // network R: half the amplitude
  Put16(r, 5, 0);      // digital L: silence
  Put16(r, 7, -5);     // digital R: below zero counts as silence
  Put16(r, 9, 100);    // analog L
  Put16(r, 11, 3000);  // analog R: above the top counts as the top
  Put16(r, 13, 1024);
  Put16(r, 15, 2048);
  const char bands[6] = {char(128), 64, 0, char(128), char(128), char(128)};
  for (int b = 0; b < 6; ++b) r[17 + b] = bands[b];
  r[23] = char(128);  // AGC at unity: the whole range
  r[24] = 8;
  return r;
}

TEST(CliMeters, ShortRecord_LevelsReductionsAndLampsFromTheirBytes) {
  QByteArray r = Record(26);
  r[25] = 0x03;
  const TMeterValues v = DecodeMeters(r);
  EXPECT_EQ(v.Input, 1);
  struct {
    int source, channel;
    double db;
  } levels[] = {
      {2, 0, 12.0},  {2, 1, 6.0},  {1, 0, -60.2}, {1, 1, -60.2},  // network, digital
      {0, 0, -14.2}, {0, 1, 12.0}, {3, 0, 6.0},   {3, 1, 12.0},   // analog, output
  };
  for (const auto& l : levels)
    EXPECT_DOUBLE_EQ(v.Levels[l.source][l.channel], l.db) << l.source << "/" << l.channel;
  // Gain table units of 0.22 dB: 128 -> 113 (none), 64 -> 86, 0 -> 0, 8 -> 6.
  const double bands[6] = {0.0, -5.9, -24.9, 0.0, 0.0, 0.0};
  for (int b = 0; b < 6; ++b) EXPECT_DOUBLE_EQ(v.Bands[b], bands[b]) << b;
  EXPECT_DOUBLE_EQ(v.Agc[0], 24.9);
  EXPECT_DOUBLE_EQ(v.Agc[1], 1.3);
  EXPECT_TRUE(v.Gate);
  EXPECT_TRUE(v.Clip);
  EXPECT_TRUE(v.BandsValid);
  EXPECT_FALSE(v.HasLoudness);

  const QString text = MetersText(v);
  EXPECT_TRUE(text.startsWith("input=digital ana=-14.2/12.0 dig=-60.2/-60.2 net=12.0/6.0"))
      << text.toStdString();
  EXPECT_TRUE(text.contains(" bands=0.0/-5.9/-24.9/0.0/0.0/0.0 gate=1 clip=1"))
      << text.toStdString();
  EXPECT_FALSE(text.contains("loudness"));
}

TEST(CliMeters, LongRecord_LoudnessLimiterAndFlagsFromByte29) {
  QByteArray r = Record(30);
  r[0] = 3;            // no input the tool knows
  r[25] = 64;          // limiter gain
  r[26] = char(0xA5);  // not interpreted
  Put16(r, 27, 62);    // about -23 LKFS
  r[29] = char(0x82);  // gate, band values invalid
  const TMeterValues v = DecodeMeters(r);
  EXPECT_TRUE(v.HasLoudness);
  EXPECT_DOUBLE_EQ(v.LimiterDb, -5.9);
  EXPECT_DOUBLE_EQ(v.LoudnessLkfs, -23.0);
  EXPECT_TRUE(v.Gate);
  EXPECT_FALSE(v.Clip);
  EXPECT_FALSE(v.BandsValid);
  for (double b : v.Bands) EXPECT_EQ(b, 0.0);

  const QJsonObject o = QJsonDocument::fromJson(MetersJson(v).toUtf8()).object();
  EXPECT_EQ(o["input"].toString(), "unknown");
  EXPECT_TRUE(o["bands_db"].isNull()) << "invalid band values are not reported as numbers";
  EXPECT_EQ(o["loudness_lkfs"].toDouble(), -23.0);
  EXPECT_EQ(o["limiter_db"].toDouble(), -5.9);
  EXPECT_EQ(o["levels_db"].toObject()["network"].toArray(), (QJsonArray{12.0, 6.0}));
  EXPECT_TRUE(o["gate"].toBool());
  EXPECT_TRUE(
      MetersText(v).contains(" bands=invalid gate=1 clip=0 limiter=-5.9 loudness=-23.0LKFS"))
      << MetersText(v).toStdString();

  Put16(r, 27, 1264);  // the top of the raw range
  EXPECT_DOUBLE_EQ(DecodeMeters(r).LoudnessLkfs, -10.0);
}

TEST(CliMeters, NoReduction_PrintedAsZeroNotMinusZero) {
  QByteArray r = Record(30);
  r[25] = char(128);
  const TMeterValues v = DecodeMeters(r);
  const QString text = MetersText(v);
  const QString json = MetersJson(v);
  EXPECT_FALSE(text.contains("-0.0")) << text.toStdString();
  EXPECT_FALSE(json.contains("-0")) << json.toStdString();
}

}  // namespace
