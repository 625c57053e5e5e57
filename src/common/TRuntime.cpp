#include "TRuntime.h"

#include "TQtRuntime.h"

namespace {
// Per thread, so that a worker thread (one per device in the exporter) waits
// on its own event loop without touching the main thread's runtime.
thread_local TRuntime* gCurrent = nullptr;
}  // namespace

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
