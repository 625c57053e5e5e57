#include "TAppSecrets.h"

TAppSecrets& TAppSecrets::Current() {
  static TAppSecrets s;
  return s;
}
