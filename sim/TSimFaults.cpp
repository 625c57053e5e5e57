#include "TSimFaults.h"

bool TSimFaults::LoseOrDamageBootBlock(QByteArray& data) {
  if (MissBootBlock > 0 && --MissBootBlock == 0) return true;
  if (DamageBootBlock > 0 && --DamageBootBlock == 0 && !data.isEmpty())
    data[0] = static_cast<char>(~data[0]);
  return false;
}

void TSimFaults::ChipErased() {
  if (FreezeAfterErase) Silent = true;
}
