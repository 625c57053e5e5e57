#pragma once
// One watched device of the exporter: one device session in a thread of its
// own, with its
// own event loop and runtime: the device waits (login, identity, presets) are
// message-pumping waits of up to ten seconds, and a silent device must delay
// neither the other devices nor the HTTP side. With a relay port, a client
// that connects there gets the device: the worker pauses its own traffic,
// passes the client's bytes through until it leaves, then logs in afresh.
// Before every login the worker checks that the device is not in its
// bootloader (a firmware update cut short): a bootloader takes the letters
// of a command frame for its own commands, so it gets nothing but its prompt
// check until a relay client has resumed the update.

#include <QHostAddress>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "TAutomationInput.h"
#include "TExporterConfig.h"
#include "TMetricsStore.h"

class TDeviceRelay;
class TDeviceSession;
class TNetTransport;
class TSerialTransport;
struct TCliConnection;

class TExporterWorker {
 public:
  struct TOptions {
    int SilentMs = 2000;               // no reply for this long: down
    int PollMs = 210;                  // meter request interval
    int RelayIdleMs = 15 * 60 * 1000;  // a relayed client silent this long is closed
    // The device session's transports; empty: the real ones.
    std::function<std::unique_ptr<TSerialTransport>()> Serial;
    std::function<std::unique_ptr<TNetTransport>()> Net;
    // Where the log lines go; empty: stderr.
    std::function<void(const QString&)> OnLog;
    // A relay that listens nowhere, handed over for local clients (RunHere).
    std::function<void(TDeviceRelay&)> OnLocalRelay;
  };
  TExporterWorker(const TExporterDevice& device, int index, const TOptions& options,
                  TMetricsStore& store);
  ~TExporterWorker();  // stops and waits (see Stop)
  TExporterWorker(const TExporterWorker&) = delete;
  TExporterWorker& operator=(const TExporterWorker&) = delete;

  // Starts the thread and, for a device with a relay, waits until its port
  // listens. False with why set when it cannot.
  bool Start(QString& why);
  // The relay's port once started (0: no relay).
  quint16 RelayPort() const { return FRelayPort; }
  // The automation input's port once started (0: none).
  quint16 InputPort() const { return FInputPort; }
  // Runs the worker in the calling thread on the current runtime (a test's
  // virtual one) until RequestStop; a relay only for local clients
  // (OnLocalRelay). False with why set when it
  // cannot start.
  bool RunHere(QString& why);
  // Asks the thread to end at its next chance.
  void RequestStop() { FStop = true; }
  // Asks and waits up to waitMs; false when it is still in a device wait.
  bool Stop(int waitMs);

  // Pause before the next try after n failed ones in a row: 1 s, 2 s, 4 s ... 30 s.
  static int BackoffMs(int failures);

 private:
  enum class TEnd { Failed, Refused, Relayed, Stopped };
  enum class TProbe { Application, Bootloader, Lost, Stopped };
  void Run(std::promise<QString>& listening);
  // The worker's life on the runtime current in its thread.
  void Loop(std::promise<QString>& listening);
  // One connection: open, log in, read, poll until the device falls silent
  // or a relay client comes.
  TEnd Session(int64_t& lastReplyTick);
  // On an open link: log in, read, poll (see Session).
  TEnd Watch(TDeviceSession& session, const TCliConnection& c, int64_t& lastReplyTick,
             const std::function<TEnd(const QString&)>& failed);
  // Passes a relay client's session through the session's link until it ends.
  TEnd Relay(TDeviceSession& session, bool wasUp, int64_t lastRequestTick);
  // Sends the bootloader's prompt check (which the application ignores) and
  // tells by the answer which of the two the device is running.
  TProbe Probe(TDeviceSession& session);
  // The device answers as its bootloader: shows it, and waits for a relay
  // client (who may resume the update) or for the device to leave it; empty
  // once it answers as its application again.
  std::optional<TEnd> WaitInBootloader(TDeviceSession& session,
                                       const std::function<TEnd(const QString&)>& failed);
  void SetBootloader(bool on);
  // The automation input (TExporterInput.cpp): opened in the worker's
  // thread; told where the device stands; its commands applied on the
  // logged-in session between two polls.
  std::unique_ptr<TAutomationInput> OpenInput(QString& why);
  void SetInputState(TAutomationInput::TState s, const QString& why = QString());
  void ApplyInput(TDeviceSession& session, bool presets, int64_t& lastReplyTick);
  // One command; false with error set when the device did not take it.
  bool ApplyCommand(TDeviceSession& session, const TInputCommand& c, bool presets, QString& error);
  bool RelayWanted() const;
  // Waits up to ms, less when a relay client comes or the worker stops.
  void Pause(int ms);
  void Log(const QString& text) const;
  bool Stopping() const { return FStop.load(); }

  TExporterDevice FDevice;
  int FIndex;
  TOptions FOptions;
  TMetricsStore& FStore;
  std::atomic<bool> FStop{false};
  std::atomic<quint16> FRelayPort{0};
  std::atomic<quint16> FInputPort{0};
  std::unique_ptr<QThread> FThread;
  TDeviceRelay* FRelay = nullptr;      // the worker thread's, while it runs
  TAutomationInput* FInput = nullptr;  // likewise
  QString FLastError;
  bool FBootloader = false;  // the device last answered as its bootloader
  bool FLinkUp = false;      // the device answered the last relayed client on this link
};
