#pragma once
// What the user is told when the line to the device goes away during a
// write: whether the write may have reached the device, and what to do.

#include <QString>

// what: the write, as "the setup write" or "PS 3". mayHaveArrived: its data went
// out and only the device's confirmation was lost. reachedBefore: what the
// device confirmed earlier in the same operation ("the preset selection"),
// empty when nothing.
QString LostWriteText(const QString& what, bool mayHaveArrived,
                      const QString& reachedBefore = QString());
