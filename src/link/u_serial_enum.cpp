#include "u_serial_enum.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>

namespace {
// Fixed table so that a port number in init.ini means the same device on
// every start: 32 numbers for each family of serial devices.
struct TFamily {
  int firstCom;
  const char* prefix;
};
constexpr TFamily kFamilies[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
}  // namespace

QString ComPortToDevicePath(int n) {
  for (const auto& f : kFamilies)
    if (n >= f.firstCom && n < f.firstCom + 32)
      return QString::fromLatin1(f.prefix) + QString::number(n - f.firstCom);
  return {};
}

int DevicePathToComPort(const QString& path) {
  for (const auto& f : kFamilies) {
    QString prefix = QString::fromLatin1(f.prefix);
    if (!path.startsWith(prefix)) continue;
    bool ok = false;
    int k = path.mid(prefix.size()).toInt(&ok);
    if (ok && k >= 0 && k < 32) return f.firstCom + k;
  }
  return 0;
}

QStringList EnumSerialPorts(const QString& separator) {
  QStringList result;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    int com = DevicePathToComPort(info.systemLocation());
    if (com == 0) continue;
    // A port another program holds cannot be used; leave it out.
    QSerialPort probe(info);
    if (!probe.open(QIODevice::ReadWrite)) continue;
    probe.close();
    QString friendly = info.description().isEmpty()
                           ? info.systemLocation()
                           : info.description() + QStringLiteral(" (") + info.systemLocation() +
                                 QStringLiteral(")");
    result << QStringLiteral("COM%1").arg(com) + separator + friendly;
  }
  return result;
}
