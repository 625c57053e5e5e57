#include "TCliDevice.h"

TCliDevice::TCliDevice()
    : Rds(FSession.RdsModel),
      Proc(FSession.ProcData),
      ProcXfer(FSession.ProcTransfer()),
      RdsXfer(FSession.RdsTransfer()),
      Presets(FSession.Presets()) {}

bool TCliDevice::Open(const TCliConnection& c) {
  FConn = c;
  return c.Open(FSession, FError);
}

bool TCliDevice::Identify(bool allowUnsupported) {
  const TIdentifyResult r = FSession.Identify();
  if (r == TIdentifyResult::Accepted || (r == TIdentifyResult::Unsupported && allowUnsupported))
    return true;
  FError = FConn.IdentifyError(r, FSession.Identity());
  return false;
}

bool TCliDevice::ReadAll() {
  switch (FSession.ReadCoder(false)) {
    case TReadCoderResult::Done:
      return true;
    case TReadCoderResult::Refused:
      FError = QStringLiteral("device not supported");
      return false;
    case TReadCoderResult::ProcessorFailed:
      FError = QStringLiteral("presets or setup did not arrive from %1").arg(FConn.Describe());
      return false;
    default:
      if (FSession.PasscodeRefused())
        FError = QStringLiteral("the device refused the passcode");
      else
        FError = QStringLiteral("reading the device over %1 failed").arg(FConn.Describe());
      return false;
  }
}

void TCliDevice::StartMeters(std::function<void(const QByteArray&)> onRecord) {
  QObject::connect(&FSession, &TDeviceSession::meterReply, &FSession, std::move(onRecord));
  FSession.SetLineMode(true);
  FSession.MetersWanted = [] { return true; };
  FSession.EnablePolling();
}
