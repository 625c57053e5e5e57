#include "TCliMeters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const char* const kInputs[] = {"analog", "digital", "network"};

double Round1(double x) {
  return std::round(x * 10.0) / 10.0;
}
QString Num(double x) {
  return QString::number(Round1(x), 'f', 1);
}
}  // namespace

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
