// The exporter worker's automation input: opening it, telling it where the
// device stands, and applying its commands through the session's verbs
// (the same verbs "rds set" and "preset activate" call).
#include "RdsBlocks.h"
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
  if (c.Kind == TInputCommand::Preset) {
    if (!presets) return error = QStringLiteral("the presets were not read"), false;
    if (c.Entry >= session.PresetState().ListCount())
      return error = QStringLiteral("no preset at list index %1").arg(c.Entry), false;
    if (session.ActivatePreset(c.Entry) == TPresetManager::TActivate::Failed)
      return error = QStringLiteral("the device did not take the preset"), false;
    const int onAir = session.PresetState().Remembered();
    FStore.Update(FIndex, [onAir](TDeviceMetrics& m) { m.ActivePreset = onAir; });
    return true;
  }
  if (!session.HasRdsGenerator())
    return error = QStringLiteral("the device has no RDS encoder"), false;
  const int type = c.Kind == TInputCommand::Ps ? kRdsPs : kRdsRadioText;
  // The block's ACK is the device's confirmation; a read-back would double
  // the time to air.
  const TRdsEntryResult r = session.WriteRdsEntry(type, c.Entry - 1, c.Text, -1, false);
  if (!r.Confirmed) error = r.Error;
  return r.Confirmed;
}
