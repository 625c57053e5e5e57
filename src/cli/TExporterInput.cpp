// The exporter worker's automation input: opening it, telling it where the
// device stands, and applying its commands through the session's verbs
// (the same verbs "rds set" and "preset activate" call).
#include "TDeviceSession.h"
#include "TExporterWorker.h"
#include "TRuntime.h"

std::unique_ptr<TAutomationInput> TExporterWorker::OpenInput(QString& why) {
  if (!FDevice.HasInput && FDevice.RtFile.isEmpty()) return nullptr;
  auto input = std::make_unique<TAutomationInput>();
  input->OnLog = [this](const QString& t) { Log(t); };
  input->OnResult = [this](const TInputCommand& c, TAutomationInput::TResult r) {
    FStore.Update(FIndex, [&](TDeviceMetrics& m) {
      m.InputResults[c.Kind == TInputCommand::Invalid ? 3 : int(c.Kind) - 1][int(r)] += 1;
    });
  };
  input->OnQueued = [this](int n) {
    FStore.Update(FIndex, [n](TDeviceMetrics& m) { m.InputQueued = n; });
  };
  if (FDevice.HasInput) {
    QString error;
    if (!input->Listen(FDevice.InputAddress, FDevice.InputPort, error)) {
      why = QStringLiteral("cannot listen for the input of %1 on %2:%3: %4")
                .arg(FDevice.Name, FDevice.InputAddress.toString())
                .arg(FDevice.InputPort)
                .arg(error);
      return nullptr;
    }
    FInputPort = input->Port();
  }
  FStore.Update(FIndex, [](TDeviceMetrics& m) { m.HasInput = true; });
  if (!FDevice.RtFile.isEmpty()) input->WatchFile(FDevice.RtFile);
  return input;
}

void TExporterWorker::SetInputState(TAutomationInput::TState s, const QString& why) {
  if (FInput) FInput->SetState(s, why);
}

void TExporterWorker::ApplyInput(TDeviceSession& session, bool presets, int64_t& lastReplyTick) {
  TRuntime& rt = TRuntime::Current();
  // A relay client that comes meanwhile gets the device after the command
  // in progress; the rest wait for its session to end.
  while (FInput && FInput->HasPending() && !Stopping() && !RelayWanted() && session.Connected()) {
    const TAutomationInput::TPending p = FInput->TakeNext();
    QString error;
    const bool ok = ApplyCommand(session, p.Command, presets, error);
    if (ok) lastReplyTick = rt.TickCount();
    FInput->Finish(p, ok, error);
  }
  session.SetLineMode(true);
}

bool TExporterWorker::ApplyCommand(TDeviceSession& session, const TInputCommand& c, bool presets,
                                   QString& error) {
  if (!TAutomationInput::Apply(session, c, presets, error)) return false;
  if (c.Kind == TInputCommand::Preset) {
    const int onAir = session.PresetState().Remembered();
    FStore.Update(FIndex, [onAir](TDeviceMetrics& m) { m.ActivePreset = onAir; });
  }
  return true;
}
