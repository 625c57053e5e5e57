#include "TRuntime.h"

#include "TQtRuntime.h"

namespace {
TRuntime* gCurrent = nullptr;
}

TRuntime& TRuntime::Current() {
  if (!gCurrent) {
    static TQtRuntime def;
    return def;
  }
  return *gCurrent;
}

void TRuntime::SetCurrent(TRuntime* r) {
  gCurrent = r;
}

TRuntimeScope::TRuntimeScope(TRuntime& r) : FPrev(gCurrent) {
  gCurrent = &r;
}
TRuntimeScope::~TRuntimeScope() {
  gCurrent = FPrev;
}
