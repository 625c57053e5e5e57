#include "TExporterWorker.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>

#include "TCliDevice.h"
#include "TCliDialogs.h"
#include "TCliMeters.h"
#include "TDialogs.h"
#include "TQtRuntime.h"
#include "TRuntime.h"

namespace {
// Wall time for the "last good reply" metric; waiting uses the runtime.
double NowUnix() {
  return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void SetMeters(TDeviceMetrics& m, const TMeterValues& v) {
  m.HasMeters = true;
  m.Input = v.Input;
  for (int s = 0; s < 4; ++s)
    for (int c = 0; c < 2; ++c) m.Levels[s][c] = v.Levels[s][c];
  m.Agc[0] = v.Agc[0];
  m.Agc[1] = v.Agc[1];
  m.BandsValid = v.BandsValid;
  std::copy(std::begin(v.Bands), std::end(v.Bands), std::begin(m.Bands));
  m.Clip = v.Clip;
  m.Gate = v.Gate;
  m.HasLoudness = v.HasLoudness;
  m.LimiterDb = v.LimiterDb;
  m.LoudnessLufs = v.LoudnessLkfs;
}

QString FirmwareText(const TInfoRecord& r) {
  const uint8_t* f = r.SystemFw();
  return QStringLiteral("%1.%2.%3.%4").arg(f[0]).arg(f[1]).arg(f[2]).arg(f[3]);
}
}  // namespace

TExporterWorker::TExporterWorker(const TExporterDevice& device, int index, int silentMs,
                                 TMetricsStore& store)
    : FDevice(device), FIndex(index), FSilentMs(silentMs), FStore(store) {}

TExporterWorker::~TExporterWorker() {
  // A thread still inside a device wait is left to the end of the process
  // rather than destroyed while it runs.
  if (!Stop(15000)) (void)FThread.release();
}

void TExporterWorker::Start() {
  FThread.reset(QThread::create([this] { Run(); }));
  FThread->start();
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
  std::fprintf(stderr, "lumotune-cli exporter: %s: %s\n", qPrintable(FDevice.Name),
               qPrintable(text));
  std::fflush(stderr);
}

void TExporterWorker::Run() {
  TQtRuntime runtime;
  TRuntimeScope scope(runtime);
  TQuietDialogs dialogs(false);  // nobody is there to answer
  TDialogs::SetCurrent(&dialogs);
  int failures = 0;
  while (!Stopping()) {
    int64_t lastReply = -1;
    Session(lastReply);
    FStore.Update(FIndex, [](TDeviceMetrics& m) {
      m.Up = false;
      m.HasMeters = false;
    });
    failures = lastReply >= 0 ? 1 : failures + 1;  // after a good run, start over at 1 s
    const int64_t until = runtime.TickCount() + BackoffMs(failures);
    while (!Stopping() && runtime.TickCount() < until) runtime.ProcessMessages(100);
  }
  TDialogs::SetCurrent(nullptr);
}

void TExporterWorker::Session(int64_t& lastReplyTick) {
  TRuntime& rt = TRuntime::Current();
  TCliDevice dev;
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
  };
  if (!dev.Open(c) || Stopping()) return failed(dev.Error());
  if (!dev.Identify() || Stopping()) return failed(dev.Error());
  if (!dev.HasProcessor()) return failed(QStringLiteral("the device has no audio processor"));
  const TInfoRecord& info = dev.Identity().Record;
  const QString product = dev.Identity().Lines.value(0).trimmed();
  const QString firmware = FirmwareText(info);
  // The presets tell which one is on air; without them the rest still works.
  const bool presets = dev.ProcXfer.ReadProcessor();
  if (presets) dev.Presets.AfterRead();
  if (Stopping()) return;

  lastReplyTick = rt.TickCount();
  const double now = NowUnix();
  FStore.Update(FIndex, [&](TDeviceMetrics& m) {
    m.Up = true;
    m.Product = product;
    m.Firmware = firmware;
    m.LastReplyUnix = now;
    m.Connects += 1;
    m.ActivePreset = presets ? dev.Presets.Remembered() : -1;
  });
  Log(QStringLiteral("up: %1, firmware %2, over %3").arg(product, firmware, FDevice.Describe()));
  FLastError.clear();

  dev.StartMeters([&](const QByteArray& rec) {
    lastReplyTick = rt.TickCount();
    const TMeterValues v = DecodeMeters(rec);
    const double t = NowUnix();
    const int preset = presets ? dev.Presets.Remembered() : -1;
    FStore.Update(FIndex, [&](TDeviceMetrics& m) {
      SetMeters(m, v);
      m.LastReplyUnix = t;
      m.ActivePreset = preset;
    });
  });
  while (!Stopping()) {
    rt.ProcessMessages(100);
    if (!dev.Comm().Active()) return failed(QStringLiteral("the connection was lost"));
    if (rt.TickCount() - lastReplyTick > FSilentMs)
      return failed(QStringLiteral("no reply for %1 ms").arg(FSilentMs));
  }
}
