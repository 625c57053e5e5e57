#pragma once
// What the command line runs on: where its output goes and which transports
// its device sessions get. The program gives the process's stdout and stderr
// and the real ports; a test gives buffers and in-process transports (with
// the virtual runtime current), so a command runs in milliseconds against
// the simulated device.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TRuntime;
class TSerialTransport;
class TNetTransport;

struct TCliEnv {
  // Empty: the process's stdout and stderr.
  std::function<void(const QByteArray&)> Out, Err;
  // The transports of each device session a command opens; empty: the real ones.
  std::function<std::unique_ptr<TSerialTransport>()> Serial;
  std::function<std::unique_ptr<TNetTransport>()> Net;
  // The runtime the command waits on; nullptr: the current one.
  TRuntime* Runtime = nullptr;
  // stderr is a terminal (a progress line is drawn); unset: asked of the process.
  std::function<bool()> Terminal;
};

// The environment in force: the one a RunCli call was given, else the process's.
const TCliEnv& CliEnv();

// Puts env in force for its lifetime (RunCli does this).
class TCliEnvScope {
 public:
  explicit TCliEnvScope(const TCliEnv& env);
  ~TCliEnvScope();
  TCliEnvScope(const TCliEnvScope&) = delete;
  TCliEnvScope& operator=(const TCliEnvScope&) = delete;

 private:
  const TCliEnv* FPrev;
};

// Raw text to the command's stdout or stderr.
void CliWriteOut(const QString& text);
void CliWriteErr(const QString& text);
bool CliErrIsTerminal();
// A device session's transports as the environment gives them (nullptr: real).
std::unique_ptr<TSerialTransport> CliSerialTransport();
std::unique_ptr<TNetTransport> CliNetTransport();
