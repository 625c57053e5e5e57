#pragma once
// What the exporter knows about each device, and its Prometheus text form
// (exposition format 0.0.4): one family after the other, each with HELP and
// TYPE, every sample labelled with the device name.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "MeterValues.h"

struct TDeviceMetrics {
  QString Name;               // the --device name, the "device" label
  bool Up = false;            // logged in and answering
  QString Product, Firmware;  // empty until the identity was read
  double LastReplyUnix = 0;   // time of the last good reply, s; 0: never
  double Connects = 0;        // successful logins since start
  // The last meter reply; shown only while the device is up.
  bool HasMeters = false;
  TMeterValues Meters;
  // The levels of the replies in the peak window (TMetricsStore), oldest
  // first, and the highest of them as rendered: over a fixed window rather
  // than since the previous scrape, so every scraper sees every peak.
  struct TLevelSample {
    int64_t AtMs;
    double Levels[4][2];
  };
  QList<TLevelSample> LevelHistory;
  double PeakLevels[4][2] = {};
  // Held from one scrape to the next, so a clip between two scrapes is not
  // lost: whether the clip lamp lit at all.
  bool ClipHeld = false;
  int ActivePreset = -1;     // preset list index on air; -1 unknown
  bool Refused = false;      // the device refused the exporter's passcode
  bool Bootloader = false;   // the device answers as its bootloader
  bool HasRelay = false;     // a relay port is open for this device
  bool RelayClient = false;  // a client's session is being relayed
  double RelayClientSinceUnix = 0;
  // The automation input: commands ended, by kind (kInputKinds) and result
  // (kInputResults), and those waiting to be applied.
  bool HasInput = false;
  double InputResults[4][3] = {};
  int InputQueued = 0;
};

// Label values of the automation input's counters, in index order.
inline constexpr const char* kInputKinds[4] = {"rt", "ps", "preset", "invalid"};
inline constexpr const char* kInputResults[3] = {"ok", "error", "superseded"};

// Text line by line; families appear in a fixed order, devices in the order given.
QByteArray RenderPrometheus(const QList<TDeviceMetrics>& devices);

// A label value in the exposition format: backslash, quote and line feed escaped.
QString PromLabelValue(const QString& v);
