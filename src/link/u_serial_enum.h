#pragma once

#include <QString>
#include <QStringList>

// "COMn" <-> device path: COM1-32 = /dev/ttyS0-31, COM33-64 = /dev/ttyUSB0-31,
// COM65-96 = /dev/ttyACM0-31. Empty / 0 when outside the table.
QString ComPortToDevicePath(int n);
int DevicePathToComPort(const QString& path);
// Ports present and free to open, each "COMn" + separator + friendly name.
QStringList EnumSerialPorts(const QString& separator);
