#include "TCliDevice.h"

#include "TCliEnv.h"

TCliDevice::TCliDevice()
    : FSession(CliSerialTransport(), CliNetTransport()),
      Rds(FSession.RdsModel),
      Proc(FSession.ProcData) {}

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
  FSession.StartMeterPoll([] { return true; });
}

QString TCliDevice::CheckLostWrite() {
  const TProcTransfer::TLostWrite w = FSession.LostProcWrite();
  if (!w.Lost) return QString();
  if (!w.MayHaveArrived) return QStringLiteral("%1 was not written").arg(w.What);
  // One new connection, one read: bounded, and it changes nothing.
  TCliDevice again;
  if (!again.Open(FConn) || !again.Identify() || !again.HasProcessor() ||
      !again.FSession.ReadProcessor())
    return QStringLiteral(
               "%1 may have arrived; reading it back on a new connection failed (%2): connect "
               "again and read the device to see what it holds")
        .arg(w.What, again.Error().isEmpty() ? QStringLiteral("no processor data") : again.Error());
  return TProcTransfer::Holds(again.Proc, w)
             ? QStringLiteral("read back on a new connection, %1 arrived").arg(w.What)
             : QStringLiteral("read back on a new connection, %1 did not arrive").arg(w.What);
}
