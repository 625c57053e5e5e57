#pragma once
// One watched device of the exporter: one device session (through the
// command line's TCliDevice) in a thread of its own, with its
// own event loop and runtime: the device waits (login, identity, presets) are
// message-pumping waits of up to ten seconds, and a silent device must delay
// neither the other devices nor the HTTP side.

#include <QThread>
#include <atomic>
#include <memory>

#include "TExporterConfig.h"
#include "TMetricsStore.h"

class TExporterWorker {
 public:
  TExporterWorker(const TExporterDevice& device, int index, int silentMs, TMetricsStore& store);
  ~TExporterWorker();  // stops and waits (see Stop)
  TExporterWorker(const TExporterWorker&) = delete;
  TExporterWorker& operator=(const TExporterWorker&) = delete;

  void Start();
  // Asks the thread to end at its next chance.
  void RequestStop() { FStop = true; }
  // Asks and waits up to waitMs; false when it is still in a device wait.
  bool Stop(int waitMs);

  // Pause before the next try after n failed ones in a row: 1 s, 2 s, 4 s ... 30 s.
  static int BackoffMs(int failures);

 private:
  void Run();
  // One connection: open, log in, read, poll until the device falls silent.
  void Session(int64_t& lastReplyTick);
  void Log(const QString& text) const;
  bool Stopping() const { return FStop.load(); }

  TExporterDevice FDevice;
  int FIndex;
  int FSilentMs;
  TMetricsStore& FStore;
  std::atomic<bool> FStop{false};
  std::unique_ptr<QThread> FThread;
  QString FLastError;
};
