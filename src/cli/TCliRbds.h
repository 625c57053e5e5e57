#pragma once
// "lumotune-cli rds pi": the North American (RBDS) PI from call letters and
// back. Needs no device.

#include "TCliArgs.h"

// True for "rds pi ...".
bool IsRdsPiCommand(const TArgs& a);
// Prints the PI (four upper-case hex digits) or the call letters; exit 2 with
// the reason when the call letters or the PI have no counterpart.
int RunRdsPi(const TArgs& a);
