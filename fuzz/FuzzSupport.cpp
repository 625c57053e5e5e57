#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
// Never destroyed: libFuzzer leaves through exit(), after Qt's own globals
// may already be gone.
QCoreApplication* gApp = nullptr;
QTemporaryDir* gTemp = nullptr;
std::string gTempPath;
TYesDialogs gDialogs;
}  // namespace

void FuzzInitOnce() {
  if (gApp) return;
  static int argc = 1;
  static char name[] = "lumo-fuzz";
  static char* argv[] = {name, nullptr};
  gApp = new QCoreApplication(argc, argv);
  gTemp = new QTemporaryDir();
  gTemp->setAutoRemove(false);
  gTempPath = gTemp->path().toStdString();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gTempPath, ec);
  });
  TDialogs::SetCurrent(&gDialogs);
}

TFuzzRuntime::TFuzzRuntime() : FScope(rt) {
  rt.SetPumpQt(false);
}

QByteArray FuzzBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString FuzzTempFile(const QString& name, const QByteArray& bytes) {
  const QString path = gTemp->filePath(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}
