#include "TCliEnv.h"

#include <unistd.h>

#include <cstdio>

#include "TDeviceSession.h"

namespace {
const TCliEnv kProcess;
thread_local const TCliEnv* gCurrent = nullptr;  // per thread, like the runtime
}  // namespace

const TCliEnv& CliEnv() {
  return gCurrent ? *gCurrent : kProcess;
}

TCliEnvScope::TCliEnvScope(const TCliEnv& env) : FPrev(gCurrent) {
  gCurrent = &env;
}
TCliEnvScope::~TCliEnvScope() {
  gCurrent = FPrev;
}

void CliWriteOut(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  if (CliEnv().Out) return CliEnv().Out(bytes);
  std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void CliWriteErr(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  if (CliEnv().Err) return CliEnv().Err(bytes);
  std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
}

bool CliErrIsTerminal() {
  return CliEnv().Terminal ? CliEnv().Terminal() : ::isatty(2);
}

std::unique_ptr<TSerialTransport> CliSerialTransport() {
  return CliEnv().Serial ? CliEnv().Serial() : nullptr;
}
std::unique_ptr<TNetTransport> CliNetTransport() {
  return CliEnv().Net ? CliEnv().Net() : nullptr;
}
