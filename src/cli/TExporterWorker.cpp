#include "TExporterWorker.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "MeterValues.h"
#include "TCliConnection.h"
#include "TCliDialogs.h"
#include "TDeviceRelay.h"
#include "TDeviceSession.h"
#include "TDialogs.h"
#include "TQtRuntime.h"
#include "TRuntime.h"

namespace {
// Wall time for the "last good reply" metric; waiting uses the runtime.
double NowUnix() {
  return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void SetMeters(const TMetricsStore& store, TDeviceMetrics& m, const TMeterValues& v) {
  const bool first = !m.HasMeters;
  m.HasMeters = true;
  m.Meters = v;
  store.HoldPeaks(m, first);
}

// After the worker's last request: how long its answer may still come, and
// the quiet that ends it, before a relay client's bytes go out.
constexpr int kInFlightMs = 250;
const int kKeepAliveMs = TDeviceSession::KeepAliveMs();
// The bootloader answers its prompt check at once; the application ignores
// it, so an application device costs this wait before each login: a share of
// the reply limit, which a slow link is given a larger one of.
int ProbeMs(int silentMs) {
  return std::clamp(silentMs / 4, 300, 1000);
}
// How often a device in its bootloader is checked again (two bytes, answered
// "?", harmless however often).
constexpr int kBootProbeEveryMs = 2000;
// ESC ends a half-done exchange in the application and is nothing to the
// bootloader; CR is the bootloader's prompt check, answered "?".
const QByteArray kProbeBytes("\x1B\r", 2);
// The framed request that restarts the device into its bootloader: a relayed
// client that sends it starts a firmware update.
bool HasRestartRequest(const QByteArray& text) {
  return text.contains("[551B1B0000") || text.contains("[551C1C0000");
}

QString FirmwareText(const TInfoRecord& r) {
  const uint8_t* f = r.SystemFw();
  return QStringLiteral("%1.%2.%3.%4").arg(f[0]).arg(f[1]).arg(f[2]).arg(f[3]);
}
}  // namespace

TExporterWorker::TExporterWorker(const TExporterDevice& device, int index, const TOptions& options,
                                 TMetricsStore& store)
    : FDevice(device), FIndex(index), FOptions(options), FStore(store) {}

TExporterWorker::~TExporterWorker() {
  // A thread still inside a device wait is left to the end of the process
  // rather than destroyed while it runs.
  if (!Stop(15000)) (void)FThread.release();
}

bool TExporterWorker::Start(QString& why) {
  std::promise<QString> listening;
  std::future<QString> result = listening.get_future();
  FThread.reset(QThread::create([this, &listening] { Run(listening); }));
  FThread->start();
  why = result.get();  // set before the thread goes on without the promise
  return why.isEmpty();
}

bool TExporterWorker::Stop(int waitMs) {
  FStop = true;
  if (!FThread) return true;
  if (!FThread->wait(QDeadlineTimer(waitMs))) return false;
  FThread.reset();
  return true;
}

int TExporterWorker::BackoffMs(int failures) {
  return std::min(30000, 1000 << std::clamp(failures - 1, 0, 5));
}

void TExporterWorker::Log(const QString& text) const {
  if (FOptions.OnLog) return FOptions.OnLog(text);
  std::fprintf(stderr, "lumotune-cli exporter: %s: %s\n", qPrintable(FDevice.Name),
               qPrintable(text));
  std::fflush(stderr);
}

bool TExporterWorker::RelayWanted() const {
  return FRelay && FRelay->ClientWaiting();
}

void TExporterWorker::Pause(int ms) {
  TRuntime& rt = TRuntime::Current();
  const int64_t until = rt.TickCount() + ms;
  while (!Stopping() && !RelayWanted() && rt.TickCount() < until) {
    rt.ProcessMessages(100);
    if (FRelay) FRelay->CheckIdle();
  }
}

bool TExporterWorker::RunHere(QString& why) {
  std::promise<QString> started;
  std::future<QString> result = started.get_future();
  FDevice.HasRelay = false;
  Loop(started);
  why = result.get();
  return why.isEmpty();
}

void TExporterWorker::Run(std::promise<QString>& listening) {
  TQtRuntime runtime;
  TRuntimeScope scope(runtime);
  Loop(listening);
}

void TExporterWorker::Loop(std::promise<QString>& listening) {
  TDialogs* const outer = &TDialogs::Current();
  TQuietDialogs dialogs(false);  // nobody is there to answer
  TDialogs::SetCurrent(&dialogs);
  std::unique_ptr<TDeviceRelay> relay;
  if (FDevice.HasRelay || FOptions.OnLocalRelay) {
    relay = std::make_unique<TDeviceRelay>(FOptions.RelayIdleMs);
    relay->OnLog = [this](const QString& t) { Log(t); };
    QString why;
    if (FOptions.OnLocalRelay) {
      FOptions.OnLocalRelay(*relay);
    } else if (!relay->Listen(FDevice.RelayAddress, FDevice.RelayPort, why)) {
      listening.set_value(QStringLiteral("cannot listen for the relay of %1 on %2:%3: %4")
                              .arg(FDevice.Name, FDevice.RelayAddress.toString())
                              .arg(FDevice.RelayPort)
                              .arg(why));
      TDialogs::SetCurrent(outer);
      return;
    }
    FRelayPort = relay->Port();
    FRelay = relay.get();
    FStore.Update(FIndex, [](TDeviceMetrics& m) { m.HasRelay = true; });
  }
  QString inputWhy;
  std::unique_ptr<TAutomationInput> input = OpenInput(inputWhy);
  if (!inputWhy.isEmpty()) {
    FRelay = nullptr;
    relay.reset();
    listening.set_value(inputWhy);
    TDialogs::SetCurrent(outer);
    return;
  }
  FInput = input.get();
  listening.set_value(QString());

  int failures = 0;
  bool refused = false;
  while (!Stopping()) {
    int64_t lastReply = -1;
    const TEnd end = refused && !RelayWanted() ? TEnd::Refused : Session(lastReply);
    if (end != TEnd::Relayed) SetInputState(TAutomationInput::TState::Down, FLastError);
    FStore.Update(FIndex, [](TDeviceMetrics& m) {
      m.Up = false;
      m.HasMeters = false;
      m.RelayClient = false;
      m.Bootloader = false;  // not known until the device answers again
    });
    if (end == TEnd::Relayed) {
      // The client may have changed the passcode or the firmware: one login
      // at once, as after a start.
      refused = false;
      failures = 0;
      continue;
    }
    if (end == TEnd::Refused) {
      // Retrying a refused passcode could lock the device; wait for a
      // client to come (it may change the passcode back) or for a restart.
      refused = true;
      Pause(24 * 3600 * 1000);
      continue;
    }
    failures = lastReply >= 0 ? 1 : failures + 1;  // after a good run, start over at 1 s
    Pause(BackoffMs(failures));
  }
  FRelay = nullptr;
  relay.reset();
  FInput = nullptr;
  input.reset();
  TDialogs::SetCurrent(outer);
}

TExporterWorker::TEnd TExporterWorker::Session(int64_t& lastReplyTick) {
  TRuntime& rt = TRuntime::Current();
  TDeviceSession session(FOptions.Serial ? FOptions.Serial() : nullptr,
                         FOptions.Net ? FOptions.Net() : nullptr);
  TCliConnection c;
  c.Kind = FDevice.Kind == TExporterDevice::Serial ? TCliConnection::Serial
           : FDevice.Kind == TExporterDevice::Tcp  ? TCliConnection::Tcp
                                                   : TCliConnection::Udp;
  c.Host = FDevice.Host;
  c.Port = FDevice.Port;
  c.SerialPort = FDevice.SerialPort;
  c.PassCode = FDevice.PassCode;
  const auto failed = [&](const QString& why) {
    if (why != FLastError) Log(why);  // once per new reason, not on every retry
    FLastError = why;
    if (FRelay && FRelay->HasClient()) FRelay->CloseClient(QStringLiteral("closed: ") + why);
    SetInputState(TAutomationInput::TState::Down, why);
    return TEnd::Failed;
  };
  SetInputState(TAutomationInput::TState::Connecting);
  FLinkUp = false;
  QString why;
  if (!c.Open(session, why)) return failed(why);
  // After a relayed session the same link goes on: a new connection could
  // overtake the client's last bytes (the bootloader's "X") at the device.
  for (;;) {
    const TEnd end = Watch(session, c, lastReplyTick, failed);
    if (end != TEnd::Relayed || !session.Connected()) return end;
    // What the device still says to the client is not the exporter's.
    const int64_t until = rt.TickCount() + kInFlightMs;
    while (rt.TickCount() < until && !Stopping()) rt.ProcessMessages(20);
    session.PurgeReceived();
    if (Stopping()) return TEnd::Stopped;
  }
}

TExporterWorker::TEnd TExporterWorker::Watch(TDeviceSession& session, const TCliConnection& c,
                                             int64_t& lastReplyTick,
                                             const std::function<TEnd(const QString&)>& failed) {
  TRuntime& rt = TRuntime::Current();
  if (Stopping()) return TEnd::Stopped;
  // A client that came while the device was down or being retried gets it
  // before the exporter's own login; one that follows another at once finds
  // the device as that one left it.
  if (RelayWanted()) return Relay(session, FLinkUp, -1);
  // No login frame for a bootloader: its letters are bootloader commands.
  for (;;) {
    const TProbe probe = Probe(session);
    if (probe == TProbe::Stopped) return TEnd::Stopped;
    if (probe == TProbe::Lost) return failed(QStringLiteral("the connection was lost"));
    if (probe == TProbe::Application) break;
    if (const std::optional<TEnd> end = WaitInBootloader(session, failed)) return *end;
  }
  SetBootloader(false);
  if (RelayWanted()) return Relay(session, false, -1);
  const int64_t loginTick = rt.TickCount();
  const TIdentifyResult identified = session.Identify();
  if (identified != TIdentifyResult::Accepted) {
    const QString why = c.IdentifyError(identified, session.Identity());
    if (session.PasscodeRefused()) {
      Log(
          QStringLiteral("the device refused the exporter's passcode; no new login until a "
                         "relay client has been and gone or the exporter restarts"));
      FLastError = why;
      // In one update: a scrape must never see the refusal beside the "up"
      // of the client's session that came before it.
      FStore.Update(FIndex, [](TDeviceMetrics& m) {
        m.Refused = true;
        m.Up = false;
        m.HasMeters = false;
        m.RelayClient = false;
      });
      return TEnd::Refused;
    }
    return failed(why);
  }
  if (Stopping()) return TEnd::Stopped;
  FStore.Update(FIndex, [](TDeviceMetrics& m) { m.Refused = false; });
  if (!session.HasProcessor()) return failed(QStringLiteral("the device has no audio processor"));
  if (RelayWanted()) return Relay(session, true, loginTick);  // it has just answered
  const TInfoRecord& info = session.Identity().Record;
  const QString product = session.Identity().Lines.value(0).trimmed();
  const QString firmware = FirmwareText(info);
  // The presets tell which one is on air; without them the rest still works.
  const bool presets = session.ReadProcessor();
  if (presets) session.TakeProcessorRead();  // the input on air until a meter reply names it
  if (Stopping()) return TEnd::Stopped;

  lastReplyTick = rt.TickCount();
  const double now = NowUnix();
  FStore.Update(FIndex, [&](TDeviceMetrics& m) {
    m.Up = true;
    m.Product = product;
    m.Firmware = firmware;
    m.LastReplyUnix = now;
    m.Connects += 1;
    m.ActivePreset = presets ? session.PresetState().Remembered() : -1;
  });
  Log(QStringLiteral("up: %1, firmware %2, over %3").arg(product, firmware, FDevice.Describe()));
  FLastError.clear();
  if (RelayWanted()) return Relay(session, true, lastReplyTick);
  SetInputState(TAutomationInput::TState::Up);

  // The exporter's own poll: a meter request every PollMs and the login
  // keep-alive, without the window's 10 ms ticker.
  QObject meterContext;  // the connection below ends with this call
  QObject::connect(&session, &TDeviceSession::meterReply, &meterContext,
                   [&](const QByteArray& rec) {
                     lastReplyTick = rt.TickCount();
                     const TMeterValues v = DecodeMeters(rec);
                     const double t = NowUnix();
                     const int preset = presets ? session.PresetState().Remembered() : -1;
                     FStore.Update(FIndex, [&](TDeviceMetrics& m) {
                       SetMeters(FStore, m, v);
                       m.LastReplyUnix = t;
                       m.ActivePreset = preset;
                     });
                   });
  session.SetLineMode(true);
  int64_t nextPoll = rt.TickCount(), nextKeepAlive = rt.TickCount() + kKeepAliveMs;
  int64_t lastRequest = -1;
  while (!Stopping()) {
    const int64_t t = rt.TickCount();
    if (t >= nextPoll) {
      session.SendMeterRequest();
      lastRequest = t;
      nextPoll = t + FOptions.PollMs;
    }
    if (t >= nextKeepAlive) {
      session.PollPasscode();
      lastRequest = t;
      nextKeepAlive = t + kKeepAliveMs;
    }
    rt.ProcessMessages(static_cast<int>(std::clamp<int64_t>(nextPoll - rt.TickCount(), 0, 100)));
    if (FInput && FInput->HasPending() && !RelayWanted())
      ApplyInput(session, presets, lastReplyTick);
    if (RelayWanted()) return Relay(session, true, std::max(lastRequest, lastReplyTick));
    if (FRelay) FRelay->CheckIdle();
    if (!session.Connected()) return failed(QStringLiteral("the connection was lost"));
    if (rt.TickCount() - lastReplyTick > FOptions.SilentMs)
      return failed(QStringLiteral("no reply for %1 ms").arg(FOptions.SilentMs));
  }
  return TEnd::Stopped;
}

TExporterWorker::TEnd TExporterWorker::Relay(TDeviceSession& session, bool wasUp,
                                             int64_t lastRequestTick) {
  TRuntime& rt = TRuntime::Current();
  session.StopPolling();
  SetInputState(TAutomationInput::TState::Held);
  // The answer to the worker's last request may still be on its way; it is
  // the device's answer to the exporter, not to the client: wait for it (or
  // a short while) and drop it.
  int64_t lastByte = -1;
  bool answered = false;
  session.SetRawReceiver([&](const QByteArray& chunk) {
    lastByte = rt.TickCount();
    answered = answered || chunk.contains('>');
  });
  const int64_t start = rt.TickCount();
  while (lastRequestTick >= 0 && !answered && rt.TickCount() - lastRequestTick < kInFlightMs &&
         rt.TickCount() - start < kInFlightMs && session.Connected() && !Stopping())
    rt.ProcessMessages(10);
  session.PurgeReceived();
  if (!FRelay->HasClient()) {  // it left while we waited
    session.SetRawReceiver(nullptr);
    return TEnd::Relayed;
  }

  // Up while the device answers the client as its application; a client
  // that restarts it into its bootloader (or finds it there) has it there
  // until the device's application answers again or the client leaves.
  bool boot = FBootloader;
  bool bootShown = boot;
  QByteArray clientTail;  // the end of what the client sent, for the restart request
  const double since = NowUnix();
  FStore.Update(FIndex, [&](TDeviceMetrics& m) {
    m.RelayClient = true;
    m.RelayClientSinceUnix = since;
    m.HasMeters = false;  // only from the client's own meter polls now
    m.Bootloader = boot;
    m.Up = wasUp && !boot;
  });
  int64_t lastMeter = -1;
  bool meters = false;
  auto onMeterRecord = [&](const QByteArray& rec) {
    boot = false;  // only the application sends meters
    lastMeter = rt.TickCount();
    const TMeterValues v = DecodeMeters(rec);
    const double t = NowUnix();
    FStore.Update(FIndex, [&](TDeviceMetrics& m) {
      SetMeters(FStore, m, v);
      m.LastReplyUnix = t;
    });
    meters = true;
  };
  FRelay->OnClientBytes = [&](const QByteArray& chunk) {
    clientTail = (clientTail + chunk).right(chunk.size() + 16);
    if (HasRestartRequest(clientTail)) boot = true;
    clientTail = clientTail.right(16);
  };
  FRelay->Begin(session, onMeterRecord);
  bool up = wasUp && !boot;
  int64_t lastShownReply = -1;
  TEnd end = TEnd::Relayed;
  while (FRelay->HasClient()) {
    rt.ProcessMessages(100);
    if (Stopping()) {
      end = TEnd::Stopped;
      break;
    }
    FRelay->CheckIdle();
    if (!session.Connected()) {
      Log(QStringLiteral("the connection was lost during a relayed session"));
      FLastError = QStringLiteral("the connection was lost");
      end = TEnd::Failed;
      break;
    }
    // Up while the device answers what the client asks; meters while the
    // client keeps asking for them.
    const int64_t now = rt.TickCount();
    const int64_t waiting = FRelay->Unanswered();
    const bool nowUp = (up || FRelay->LastDeviceByte() >= 0) && !boot &&
                       !(waiting >= 0 && now - waiting > FOptions.SilentMs);
    const bool stale = meters && now - lastMeter > FOptions.SilentMs;
    const int64_t reply = FRelay->LastDeviceByte();
    if (nowUp != up || stale || reply != lastShownReply || boot != bootShown) {
      const double t = NowUnix();
      const bool newReply = reply != lastShownReply && !boot;
      FStore.Update(FIndex, [&](TDeviceMetrics& m) {
        m.Up = nowUp;
        m.Bootloader = boot;
        if (stale) m.HasMeters = false;
        if (newReply && reply >= 0) m.LastReplyUnix = t;
      });
      bootShown = boot;
      up = nowUp;
      if (stale) meters = false;
      lastShownReply = reply;
    }
  }
  FLinkUp = up;
  FRelay->OnClientBytes = nullptr;
  FRelay->End();  // closes the client when the device failed or we stop
  FStore.Update(FIndex, [](TDeviceMetrics& m) {
    m.RelayClient = false;
    m.HasMeters = false;  // until the exporter's own polls answer again
  });
  session.SetRawReceiver(nullptr);
  return end;
}

TExporterWorker::TProbe TExporterWorker::Probe(TDeviceSession& session) {
  TRuntime& rt = TRuntime::Current();
  bool prompt = false;
  session.PurgeReceived();
  session.SetRawReceiver([&](const QByteArray& chunk) { prompt = prompt || chunk.contains('?'); });
  session.WriteRaw(kProbeBytes);
  const int64_t until = rt.TickCount() + ProbeMs(FOptions.SilentMs);
  while (!prompt && rt.TickCount() < until && session.Connected() && !Stopping())
    rt.ProcessMessages(10);
  session.SetRawReceiver(nullptr);
  session.PurgeReceived();
  if (Stopping()) return TProbe::Stopped;
  if (!session.Connected()) return TProbe::Lost;
  return prompt ? TProbe::Bootloader : TProbe::Application;
}

void TExporterWorker::SetBootloader(bool on) {
  if (on && !FBootloader)
    Log(QStringLiteral("the device answers as its bootloader (a firmware update not finished): "
                       "no login while it does; %1")
            .arg(FRelay ? QStringLiteral("resume the update through the relay port")
                        : QStringLiteral("stop the exporter and resume the update on the "
                                         "device's link")));
  FBootloader = on;
  if (on) SetInputState(TAutomationInput::TState::Down, QStringLiteral("in its bootloader"));
  FStore.Update(FIndex, [on](TDeviceMetrics& m) {
    m.Bootloader = on;
    if (on) m.Up = false, m.HasMeters = false;
  });
}

std::optional<TExporterWorker::TEnd> TExporterWorker::WaitInBootloader(
    TDeviceSession& session, const std::function<TEnd(const QString&)>& failed) {
  TRuntime& rt = TRuntime::Current();
  SetBootloader(true);
  FLastError = QStringLiteral("in its bootloader");
  for (;;) {
    // A client may come at once to resume the update: it is let through.
    const int64_t until = rt.TickCount() + kBootProbeEveryMs;
    while (rt.TickCount() < until) {
      if (Stopping()) return TEnd::Stopped;
      if (RelayWanted()) return Relay(session, false, -1);
      if (!session.Connected()) return failed(QStringLiteral("the connection was lost"));
      rt.ProcessMessages(100);
      if (FRelay) FRelay->CheckIdle();
    }
    const TProbe probe = Probe(session);
    if (probe == TProbe::Stopped) return TEnd::Stopped;
    if (probe == TProbe::Lost) return failed(QStringLiteral("the connection was lost"));
    if (probe == TProbe::Application) return std::nullopt;
  }
}
