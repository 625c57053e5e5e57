#include "FuzzSupport.h"

#include <QCoreApplication>

namespace {
// Never destroyed: libFuzzer leaves through exit(), after Qt's own globals
// may already be gone.
QCoreApplication* gApp = nullptr;
TVirtualRuntime* gRuntime = nullptr;
TRuntimeScope* gScope = nullptr;
TYesDialogs gDialogs;
}  // namespace

void FuzzInitOnce() {
  if (gApp) return;
  static int argc = 1;
  static char name[] = "lumo-fuzz";
  static char* argv[] = {name, nullptr};
  gApp = new QCoreApplication(argc, argv);
  gRuntime = new TVirtualRuntime();
  gRuntime->SetPumpQt(false);
  gScope = new TRuntimeScope(*gRuntime);
  TDialogs::SetCurrent(&gDialogs);
}

TVirtualRuntime& FuzzRuntime() {
  FuzzInitOnce();
  return *gRuntime;
}

QByteArray FuzzBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
