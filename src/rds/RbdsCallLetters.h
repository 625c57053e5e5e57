#pragma once
// North American stations (RBDS) derive their PI code from the call letters:
// K and W plus three letters by formula, the historic three-letter calls from
// a fixed table, and the codes that would end in 00 or have 0 as second digit
// moved to the A and AF forms receivers expect. No widgets here: the Flags
// page and the command line share it.

#include <QString>
#include <QStringList>
#include <cstdint>

struct TRbdsPi {
  bool Ok = false;
  uint16_t Pi = 0;
  QString Why;  // when not Ok: why the call letters have no PI
};

struct TRbdsCall {
  bool Ok = false;
  QString Call;  // upper case
  QString Why;   // when not Ok: "not a call-letter PI: ..."
};

// Case does not matter; blanks around the letters are ignored.
TRbdsPi RbdsPiFromCall(const QString& call);
// Only the code the call letters are sent as decodes: 1023 is not KABJ's PI,
// A123 is.
TRbdsCall RbdsCallFromPi(uint16_t pi);
// The three-letter calls in the order of their codes.
QStringList RbdsThreeLetterCalls();
