#pragma once
// Meter values as one output line: levels in dB, gain reductions, the
// input on air, the lamps and (30-byte records) the loudness in LKFS.

#include <QByteArray>
#include <QString>

#include "MeterValues.h"

QString MetersText(const TMeterValues& v);
QString MetersJson(const TMeterValues& v);
