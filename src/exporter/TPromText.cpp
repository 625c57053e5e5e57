#include "TPromText.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {
using TLabels = QList<std::pair<QString, QString>>;

class TWriter {
 public:
  void Family(const char* name, const char* type, const char* help) {
    FName = QString::fromLatin1(name);
    FOut += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                .arg(FName, QString::fromLatin1(help), QString::fromLatin1(type));
  }
  void Sample(const TDeviceMetrics& d, double value, const TLabels& more = {}) {
    QString labels = QStringLiteral("device=\"%1\"").arg(PromLabelValue(d.Name));
    for (const auto& [k, v] : more)
      labels += QStringLiteral(",%1=\"%2\"").arg(k, PromLabelValue(v));
    FOut += QStringLiteral("%1{%2} %3\n").arg(FName, labels, Number(value));
  }
  QByteArray Text() const { return FOut.toUtf8(); }

 private:
  static QString Number(double v) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    return QString::number(v, 'g', 15);
  }
  QString FName;
  QString FOut;
};

const char* const kMeters[4] = {"analog", "digital", "network", "output"};
const char* const kChannels[2] = {"left", "right"};
const char* const kInputs[3] = {"analog", "digital", "network"};

bool Live(const TDeviceMetrics& d) {
  return d.Up && d.HasMeters;
}

// One metric family: which devices carry it and how they fill it.
struct TFamily {
  const char* Name;
  const char* Type;
  const char* Help;
  std::function<bool(const TDeviceMetrics&)> Shown;
  std::function<void(TWriter&, const TDeviceMetrics&)> Samples;
};

const QList<TFamily>& Families() {
  static const QList<TFamily> f = {
      {"lumotune_up", "gauge", "1 when the device is logged in and answering, else 0.",
       [](const TDeviceMetrics&) { return true; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Up ? 1 : 0); }},
      {"lumotune_device_info", "gauge", "Identity of the device; the value is always 1.",
       [](const TDeviceMetrics& d) { return !d.Firmware.isEmpty(); },
       [](TWriter& w, const TDeviceMetrics& d) {
         w.Sample(d, 1, {{"product", d.Product}, {"firmware", d.Firmware}});
       }},
      {"lumotune_last_reply_timestamp_seconds", "gauge",
       "Unix time of the last good reply from the device.",
       [](const TDeviceMetrics& d) { return d.LastReplyUnix > 0; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.LastReplyUnix); }},
      {"lumotune_logins_total", "counter", "Successful logins since the exporter started.",
       [](const TDeviceMetrics&) { return true; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Connects); }},
      {"lumotune_login_refused", "gauge",
       "1 while the device refuses the exporter's passcode (no new login is tried).",
       [](const TDeviceMetrics&) { return true; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Refused ? 1 : 0); }},
      {"lumotune_bootloader", "gauge",
       "1 while the device answers as its bootloader (a firmware update not finished); the "
       "exporter then sends it no login and no poll.",
       [](const TDeviceMetrics&) { return true; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Bootloader ? 1 : 0); }},
      {"lumotune_relay_client_connected", "gauge",
       "1 while a client's session is relayed to the device through the exporter.",
       [](const TDeviceMetrics& d) { return d.HasRelay; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.RelayClient ? 1 : 0); }},
      {"lumotune_relay_client_connected_since_timestamp_seconds", "gauge",
       "Unix time the relayed client connected.",
       [](const TDeviceMetrics& d) { return d.HasRelay && d.RelayClient; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.RelayClientSinceUnix); }},
      {"lumotune_input_commands_total", "counter",
       "Commands of the automation input by kind and result: ok (the device confirmed it), "
       "error (refused or failed, one log line each), superseded (a later line for the same "
       "entry came first).",
       [](const TDeviceMetrics& d) { return d.HasInput; },
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int k = 0; k < 4; ++k)
           for (int r = 0; r < 3; ++r)
             if (k < 3 || r == 1)  // a line that is no command only fails
               w.Sample(d, d.InputResults[k][r],
                        {{"command", kInputKinds[k]}, {"result", kInputResults[r]}});
       }},
      {"lumotune_input_queued", "gauge",
       "Commands of the automation input waiting to be applied (held while a relay client "
       "has the device).",
       [](const TDeviceMetrics& d) { return d.HasInput; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.InputQueued); }},
      {"lumotune_level_db", "gauge",
       "Level meter in dB on the meter scale (the top of the bar reads +12).", Live,
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int m = 0; m < 4; ++m)
           for (int c = 0; c < 2; ++c)
             w.Sample(d, d.Meters.Levels[m][c], {{"meter", kMeters[m]}, {"channel", kChannels[c]}});
       }},
      {"lumotune_level_peak_db", "gauge",
       "Highest level over the last 10 s in dB on the meter scale.", Live,
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int m = 0; m < 4; ++m)
           for (int c = 0; c < 2; ++c)
             w.Sample(d, d.PeakLevels[m][c], {{"meter", kMeters[m]}, {"channel", kChannels[c]}});
       }},
      {"lumotune_agc_gain_db", "gauge", "AGC gain in dB.", Live,
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int c = 0; c < 2; ++c) w.Sample(d, d.Meters.Agc[c], {{"channel", kChannels[c]}});
       }},
      {"lumotune_band_gain_reduction_db", "gauge",
       "Gain reduction of each band limiter in dB (0 or negative).",
       [](const TDeviceMetrics& d) { return Live(d) && d.Meters.BandsValid; },
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int b = 0; b < 6; ++b)
           w.Sample(d, d.Meters.Bands[b], {{"band", QString::number(b + 1)}});
       }},
      {"lumotune_loudness_limiter_gain_reduction_db", "gauge",
       "Gain reduction of the loudness limiter in dB (0 or negative).",
       [](const TDeviceMetrics& d) { return Live(d) && d.Meters.HasLoudness; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Meters.LimiterDb); }},
      {"lumotune_loudness_lufs", "gauge", "Short-term loudness in LUFS.",
       [](const TDeviceMetrics& d) { return Live(d) && d.Meters.HasLoudness; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Meters.LoudnessLkfs); }},
      {"lumotune_clip", "gauge", "1 when the clip lamp lit at any reply since the previous scrape.",
       Live,
       [](TWriter& w, const TDeviceMetrics& d) {
         w.Sample(d, d.Meters.Clip || d.ClipHeld ? 1 : 0);
       }},
      {"lumotune_gated", "gauge", "1 while the gate lamp is lit (input below the gate).", Live,
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.Meters.Gate ? 1 : 0); }},
      {"lumotune_input_on_air", "gauge", "1 for the input that is on air, 0 for the others.", Live,
       [](TWriter& w, const TDeviceMetrics& d) {
         for (int i = 0; i < 3; ++i)
           w.Sample(d, d.Meters.Input == i ? 1 : 0, {{"input", kInputs[i]}});
       }},
      {"lumotune_active_preset", "gauge",
       "Preset list index on air (0-9 factory, 10-17 user, 18 modified).",
       [](const TDeviceMetrics& d) { return d.Up && d.ActivePreset >= 0; },
       [](TWriter& w, const TDeviceMetrics& d) { w.Sample(d, d.ActivePreset); }},
  };
  return f;
}
}  // namespace

QString PromLabelValue(const QString& v) {
  QString out;
  out.reserve(v.size());
  for (const QChar c : v) {
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\\\");
    else if (c == QLatin1Char('"'))
      out += QStringLiteral("\\\"");
    else if (c == QLatin1Char('\n'))
      out += QStringLiteral("\\n");
    else
      out += c;
  }
  return out;
}

QByteArray RenderPrometheus(const QList<TDeviceMetrics>& devices) {
  TWriter w;
  for (const TFamily& f : Families()) {
    bool any = false;
    for (const TDeviceMetrics& d : devices) any = any || f.Shown(d);
    if (!any) continue;  // no HELP/TYPE for a family without samples
    w.Family(f.Name, f.Type, f.Help);
    for (const TDeviceMetrics& d : devices)
      if (f.Shown(d)) f.Samples(w, d);
  }
  return w.Text();
}
