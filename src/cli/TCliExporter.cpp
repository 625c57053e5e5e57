#include "TCliExporter.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "TAppSecrets.h"
#include "TCliCommands.h"
#include "TExporterWorker.h"
#include "THttpMetricsServer.h"
#include "TRuntime.h"

namespace {
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gStopPipe[1], &c, 1);
}
}  // namespace

int RunExporter(const QStringList& args) {
  TExporterConfig config;
  QString why;
  bool help = false;
  if (!ParseExporterArgs(args, QProcessEnvironment::systemEnvironment(),
                         TAppSecrets::Current().DefaultPassCode.toInt(), config, why, help)) {
    std::fprintf(stderr, "lumotune-cli: %s (see exporter --help)\n", qPrintable(why));
    return exitUsage;
  }
  if (help) {
    std::fputs(kExporterHelp, stdout);
    return exitOk;
  }

  QStringList names;
  for (const TExporterDevice& d : config.Devices) names << d.Name;
  TMetricsStore store(names);
  THttpMetricsServer server([&store] { return store.Render(); });
  if (!server.Listen(config.ListenAddress, config.ListenPort)) {
    std::fprintf(stderr, "lumotune-cli: cannot listen on %s:%d: %s\n",
                 qPrintable(config.ListenAddress.toString()), config.ListenPort,
                 qPrintable(server.Error()));
    return exitDevice;
  }
  std::printf("LISTEN %s:%d\n", qPrintable(config.ListenAddress.toString()), server.Port());
  std::fflush(stdout);
  if (!config.ListenAddress.isLoopback())
    std::fprintf(stderr,
                 "lumotune-cli exporter: serving beyond this machine on %s; the metrics "
                 "name your devices and their state\n",
                 qPrintable(config.ListenAddress.toString()));

  if (::pipe(gStopPipe) != 0) return exitDevice;
  bool stop = false;
  QSocketNotifier stopNotifier(gStopPipe[0], QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&stop] { stop = true; });
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  std::vector<std::unique_ptr<TExporterWorker>> workers;
  TExporterWorker::TOptions options;
  options.SilentMs = config.SilentMs;
  options.RelayIdleMs = config.RelayIdleMs;
  for (int i = 0; i < config.Devices.size(); ++i) {
    const TExporterDevice& d = config.Devices[i];
    workers.push_back(std::make_unique<TExporterWorker>(d, i, options, store));
    QString why;
    if (!workers.back()->Start(why)) {
      std::fprintf(stderr, "lumotune-cli: %s\n", qPrintable(why));
      for (auto& w : workers) w->RequestStop();
      std::fflush(nullptr);
      std::_Exit(exitDevice);  // threads in a device wait are not waited for
    }
    if (d.HasInput) {
      std::printf("INPUT %s %s:%d\n", qPrintable(d.Name), qPrintable(d.InputAddress.toString()),
                  workers.back()->InputPort());
      std::fflush(stdout);
      if (!d.InputAddress.isLoopback())
        std::fprintf(stderr,
                     "lumotune-cli exporter: the input of %s is open beyond this machine on %s; "
                     "it has no login: whoever reaches it can change the RadioText, the PS and "
                     "the preset on air\n",
                     qPrintable(d.Name), qPrintable(d.InputAddress.toString()));
    }
    if (!d.HasRelay) continue;
    std::printf("RELAY %s %s:%d\n", qPrintable(d.Name), qPrintable(d.RelayAddress.toString()),
                workers.back()->RelayPort());
    std::fflush(stdout);
    if (!d.RelayAddress.isLoopback())
      std::fprintf(stderr,
                   "lumotune-cli exporter: the relay of %s is open beyond this machine on %s; "
                   "whoever reaches it can configure the device with its passcode, which "
                   "travels in clear\n",
                   qPrintable(d.Name), qPrintable(d.RelayAddress.toString()));
  }
  while (!stop) TRuntime::Current().ProcessMessages(1000);

  // Threads in the middle of a long device wait are not waited for: nothing
  // of the exporter's is left half-written by ending the process.
  for (auto& w : workers) w->RequestStop();
  const int64_t deadline = TRuntime::Current().TickCount() + 2000;
  bool allStopped = true;
  for (auto& w : workers) {
    const int left = static_cast<int>(deadline - TRuntime::Current().TickCount());
    allStopped = w->Stop(std::max(left, 0)) && allStopped;
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (!allStopped) {
    std::fflush(nullptr);
    std::_Exit(exitOk);
  }
  return exitOk;
}
