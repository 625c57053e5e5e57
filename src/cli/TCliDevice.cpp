#include "TCliDevice.h"

#include <QRegularExpression>

#include "TDecoder.h"
#include "TMycomm.h"

QString TCliConnection::Describe() const {
  switch (Kind) {
    case Serial:
      return QStringLiteral("serial port %1").arg(SerialPort);
    case Tcp:
      return QStringLiteral("TCP %1:%2").arg(Host).arg(Port);
    case Udp:
      return QStringLiteral("UDP %1:%2").arg(Host).arg(Port);
    default:
      return QStringLiteral("no connection");
  }
}

TCliDevice::TCliDevice()
    : Rds(FSession.RdsModel),
      Proc(FSession.ProcData),
      ProcXfer(FSession.ProcTransfer()),
      RdsXfer(FSession.RdsTransfer()),
      Presets(FSession.Presets()) {}

bool TCliDevice::Open(const TCliConnection& c) {
  FConn = c;
  TSessionConnection s;
  if (c.Kind == TCliConnection::Serial) {
    s.Kind = TSessionConnection::Serial;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(c.SerialPort);
    if (m.hasMatch())
      s.SerialPortNum = m.captured(1).toInt();
    else
      s.SerialPath = c.SerialPort;
  } else {
    s.Kind = c.Kind == TCliConnection::Tcp ? TSessionConnection::Tcp : TSessionConnection::Udp;
    s.Host = c.Host;
    s.Port = c.Port;
  }
  FSession.SetPassCode(QString::number(c.PassCode));
  if (!FSession.Connect(s)) {
    FError = QStringLiteral("cannot open %1: %2").arg(c.Describe(), FSession.ConnectError());
    return false;
  }
  FSession.Decoder().SetLineEventMode(true);
  return true;
}

bool TCliDevice::Identify(bool allowUnsupported) {
  if (!FSession.CheckPortOpen()) return FError = QStringLiteral("the port is closed"), false;
  FSession.ClearPasscodeRefused();
  FSession.ClearIdentified();
  FSession.Decoder().SetLineEventMode(true);
  FSession.Comm().ReadText();
  FSession.SetLastGetFailed(false);
  FSession.ReadInfo();
  if (FSession.PasscodeRefused()) {
    FError = QStringLiteral("the device refused the passcode");
    return false;
  }
  if (FSession.LastGetFailed() || !FSession.Identified()) {
    FError = QStringLiteral("no answer to the identity request from %1").arg(FConn.Describe());
    return false;
  }
  if (FSession.InfoAction() == 1 && !allowUnsupported) {
    FError = Identity().Kind == TIdentityReply::Incompatible
                 ? QStringLiteral("device not supported: Not Compatible with this device")
                 : QStringLiteral("device not supported: Firmware version not compatible.");
    return false;
  }
  return true;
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
  FSession.Decoder().SetLineEventMode(true);
  FSession.MetersWanted = [] { return true; };
  FSession.EnablePolling();
}
