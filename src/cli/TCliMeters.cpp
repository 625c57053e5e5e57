#include "TCliMeters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {
// Gain byte -> units of 0.22 dB; 128 is unity gain (113 units).
constexpr int kGainTable[129] = {
    0,   0,   0,   0,   0,   0,   0,   1,   6,   10,  14,  18,  21,  24,  27,  30,  32,  34,  37,
    39,  41,  42,  44,  46,  48,  49,  51,  52,  54,  55,  56,  57,  59,  60,  61,  62,  63,  64,
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  74,  75,  76,  77,  78,  78,  79,  80,  80,
    81,  82,  82,  83,  84,  84,  85,  86,  86,  87,  87,  88,  89,  89,  90,  90,  91,  91,  92,
    92,  93,  93,  94,  94,  95,  95,  96,  96,  97,  97,  98,  98,  98,  99,  99,  100, 100, 101,
    101, 101, 102, 102, 103, 103, 103, 104, 104, 105, 105, 105, 106, 106, 106, 107, 107, 107, 108,
    108, 108, 109, 109, 109, 110, 110, 110, 111, 111, 111, 112, 112, 113, 113};
constexpr double kGainStepDb = 0.22;
const char* const kInputs[] = {"analog", "digital", "network"};

int U8(const QByteArray& r, int o) {
  return static_cast<uint8_t>(r[o]);
}
int S16(const QByteArray& r, int o) {
  return static_cast<int16_t>(U8(r, o) | (U8(r, o + 1) << 8));
}
double Round1(double x) {
  return std::round(x * 10.0) / 10.0;
}
QString Num(double x) {
  return QString::number(Round1(x), 'f', 1);
}
}  // namespace

double LevelDb(int raw) {
  raw = std::clamp(raw, 0, 2048);
  return 12.0 + 20.0 * std::log10((raw + 0.5) / 2048.0);
}

int GainUnits(int gainByte) {
  return kGainTable[std::clamp(gainByte, 0, 128)];
}

TMeterValues DecodeMeters(const QByteArray& r) {
  TMeterValues v;
  const bool big = r.size() >= 30;
  v.Input = U8(r, 0);
  // Record order: network, digital, analog inputs, then the output.
  const int offsets[4] = {9, 5, 1, 13};
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 2; ++c) v.Levels[s][c] = Round1(LevelDb(S16(r, offsets[s] + 2 * c)));
  const int flags = big ? U8(r, 29) : U8(r, 25);
  v.BandsValid = !(flags & 0x80);
  for (int b = 0; b < 6; ++b)
    v.Bands[b] = v.BandsValid ? -Round1((113 - GainUnits(U8(r, 17 + b))) * kGainStepDb) : 0;
  for (int a = 0; a < 2; ++a) v.Agc[a] = Round1(GainUnits(U8(r, 23 + a)) * kGainStepDb);
  v.Clip = flags & 0x01;
  v.Gate = flags & 0x02;
  if (big) {
    v.HasLoudness = true;
    v.LimiterDb = -Round1((113 - GainUnits(U8(r, 25))) * kGainStepDb);
    const int raw = U8(r, 27) | (U8(r, 28) << 8);
    v.LoudnessLkfs = Round1(10.0 * std::log10((raw + 1) / 1265.0) - 10.0);
  }
  return v;
}

QString MetersText(const TMeterValues& v) {
  const char* names[4] = {"ana", "dig", "net", "out"};
  QString s = QStringLiteral("input=%1").arg(v.Input <= 2 ? kInputs[v.Input] : "unknown");
  for (int i = 0; i < 4; ++i)
    s += QStringLiteral(" %1=%2/%3").arg(names[i], Num(v.Levels[i][0]), Num(v.Levels[i][1]));
  s += QStringLiteral(" agc=%1/%2").arg(Num(v.Agc[0]), Num(v.Agc[1]));
  if (v.BandsValid) {
    QStringList b;
    for (double x : v.Bands) b << Num(x);
    s += QStringLiteral(" bands=") + b.join(QLatin1Char('/'));
  } else {
    s += QStringLiteral(" bands=invalid");
  }
  s += QStringLiteral(" gate=%1 clip=%2").arg(v.Gate ? 1 : 0).arg(v.Clip ? 1 : 0);
  if (v.HasLoudness)
    s += QStringLiteral(" limiter=%1 loudness=%2LKFS").arg(Num(v.LimiterDb), Num(v.LoudnessLkfs));
  return s;
}

QString MetersJson(const TMeterValues& v) {
  QJsonObject o;
  o[QStringLiteral("input")] =
      v.Input <= 2 ? QString::fromLatin1(kInputs[v.Input]) : QStringLiteral("unknown");
  const char* names[4] = {"analog", "digital", "network", "output"};
  QJsonObject levels;
  for (int i = 0; i < 4; ++i)
    levels[QLatin1String(names[i])] = QJsonArray{v.Levels[i][0], v.Levels[i][1]};
  o[QStringLiteral("levels_db")] = levels;
  o[QStringLiteral("agc_db")] = QJsonArray{v.Agc[0], v.Agc[1]};
  if (v.BandsValid) {
    QJsonArray b;
    for (double x : v.Bands) b.append(x);
    o[QStringLiteral("bands_db")] = b;
  } else {
    o[QStringLiteral("bands_db")] = QJsonValue::Null;
  }
  o[QStringLiteral("gate")] = v.Gate;
  o[QStringLiteral("clip")] = v.Clip;
  if (v.HasLoudness) {
    o[QStringLiteral("limiter_db")] = v.LimiterDb;
    o[QStringLiteral("loudness_lkfs")] = v.LoudnessLkfs;
  }
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
