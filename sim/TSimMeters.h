#pragma once
// Meters of the simulated device: a made-up programme whose loudness drifts
// around -23 LKFS, with syllables on the input level, a processor that rides
// its gains, short pauses that open the gate and loud moments that clip the
// analog input. Everything is a function of the device's clock, so the same
// time always gives the same record.

#include <QByteArray>
#include <cstdint>

// ms: the device's clock; size: 30 or 26 bytes; input: 0 analog, 1 digital,
// 2 network (the one that carries the programme).
QByteArray SimMeterRecord(int64_t ms, int size, int input);
