#pragma once
// One line of the exporter's automation input, parsed: "RT=text",
// "PS=text", "RT<n>=" / "PS<n>=" for entry n (1-24), "PRESET=n" (a preset
// list index, as "preset activate" takes it), and a line without "=" as
// RadioText 1. Input is UTF-8; what reaches the device is only ever the text
// of a PS or RadioText entry, fitted by FitRdsText.

#include <QByteArray>
#include <QString>

struct TInputCommand {
  enum TKind { Invalid, RadioText, Ps, Preset };
  TKind Kind = Invalid;
  int Entry = 0;  // RadioText/Ps: 1-24; Preset: the list index
  QString Text;   // RadioText/Ps: as the entry will hold it
  QString Error;  // Invalid: why, for the "ERR" answer
  // Lines with the same key write the same thing: the later one wins.
  QString Key() const;
  // "rt", "ps", "preset" for the metrics; Invalid: "invalid".
  const char* KindName() const;
  // "RT 3", "PS 1", "PRESET 5" for the log.
  QString Describe() const;
};

// The longest line taken; a longer one is answered ERR and dropped.
inline constexpr int kMaxInputLine = 1024;

// line without its line end (a trailing CR is dropped as well).
TInputCommand ParseInputLine(const QByteArray& line);
