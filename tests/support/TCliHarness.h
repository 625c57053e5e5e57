#pragma once
// lumotune-cli's commands run in-process: every device session a command
// opens reaches the in-process simulated device of a TSimBench on the
// virtual runtime, whatever address the arguments name, and stdout and
// stderr are caught. A command that waits out a device's timeouts takes
// milliseconds. Tests that use it link lumo_cli_core and lumo_sim.
//
//   TCliHarness cli(bench, TempPath("init.ini"));
//   const TCliRun r = cli.Run({"--tcp", kSimAddress, "info", "--json"});
//   r.rc, r.out, r.err; bench.Device holds what arrived

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

#include "TCliCommands.h"
#include "TCliEnv.h"
#include "TRuntime.h"
#include "TSimBench.h"

struct TCliRun {
  int rc = -1;
  QString out, err;
  int64_t ms = 0;  // virtual time the command took
};

// Any address does: the bench answers every session.
inline const QString kSimAddress = QStringLiteral("127.0.0.1:54000");

class TCliHarness {
 public:
  // iniPath: the settings file given as --ini (made empty when missing), so
  // the machine's stored passcode plays no part.
  TCliHarness(TSimBench& bench, QString iniPath) : FBench(&bench), FIni(std::move(iniPath)) {
    if (!QFile::exists(FIni)) QFile(FIni).open(QIODevice::WriteOnly);
  }
  // Later commands reach another device.
  void Use(TSimBench& bench) { FBench = &bench; }

  TCliRun Run(const QStringList& args) {
    TCliRun r;
    TCliEnv env;
    env.Out = [&](const QByteArray& b) {
      r.out += QString::fromLocal8Bit(b);
      if (OnOut) OnOut(r.out);
    };
    env.Err = [&](const QByteArray& b) {
      r.err += QString::fromLocal8Bit(b);
      if (OnErr) OnErr(r.err);
    };
    env.Serial = [this] {
      auto t = FBench->MakeSerialTransport();
      t->Link().Refuse = Unreachable;
      return t;
    };
    env.Net = [this] {
      auto t = FBench->MakeNetTransport();
      t->Link().Refuse = Unreachable;
      return t;
    };
    env.Terminal = [] { return false; };
    const int64_t start = TRuntime::Current().TickCount();
    r.rc = RunCli(args + QStringList{QStringLiteral("--ini"), FIni}, env);
    r.ms = TRuntime::Current().TickCount() - start;
    return r;
  }

  // Every port fails to open, as at an address nobody serves.
  bool Unreachable = false;
  // Called with all of stdout / stderr so far as the command writes (a test
  // acts on the device mid-command).
  std::function<void(const QString&)> OnOut, OnErr;

 private:
  TSimBench* FBench;
  QString FIni;
};
