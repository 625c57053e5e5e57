#include "TCliConnection.h"

#include <QRegularExpression>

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

TSessionConnection TCliConnection::ToSession() const {
  TSessionConnection s;
  if (Kind == Serial) {
    s.Kind = TSessionConnection::Serial;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(SerialPort);
    if (m.hasMatch())
      s.SerialPortNum = m.captured(1).toInt();
    else
      s.SerialPath = SerialPort;
  } else {
    s.Kind = Kind == Tcp ? TSessionConnection::Tcp : TSessionConnection::Udp;
    s.Host = Host;
    s.Port = Port;
  }
  return s;
}

bool TCliConnection::Open(TDeviceSession& session, QString& error) const {
  session.SetPassCode(QString::number(PassCode));
  if (!session.Connect(ToSession())) {
    error = QStringLiteral("cannot open %1: %2").arg(Describe(), session.ConnectError());
    return false;
  }
  session.SetLineMode(true);
  return true;
}

QString TCliConnection::IdentifyError(TIdentifyResult r, const TIdentityReply& reply) const {
  switch (r) {
    case TIdentifyResult::Accepted:
      return QString();
    case TIdentifyResult::PortClosed:
      return QStringLiteral("the port is closed");
    case TIdentifyResult::PasscodeRefused:
      return QStringLiteral("the device refused the passcode");
    case TIdentifyResult::NoAnswer:
      return QStringLiteral("no answer to the identity request from %1").arg(Describe());
    case TIdentifyResult::Unsupported:
      break;
  }
  return reply.Kind == TIdentityReply::Incompatible
             ? QStringLiteral("device not supported: Not Compatible with this device")
             : QStringLiteral("device not supported: Firmware version not compatible.");
}
