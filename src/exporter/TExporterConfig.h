#pragma once
// What the exporter watches: the devices from --device and a devices file,
// and each one's passcode. Passcodes come from the environment or from files
// only their owner can read, never from the command line, where any user of
// the machine could read them in the process list.

#include <QHostAddress>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TExporterDevice {
  enum TKind { Serial, Tcp, Udp };
  QString Name;  // the "device" label: letters, digits, '_', '-', '.'
  TKind Kind = Tcp;
  QString Host;  // Tcp, Udp
  int Port = 54000;
  QString SerialPort;  // "COMn" or a device path
  int PassCode = 0;
  // The relay port a client (window, command line, firmware update) reaches
  // the device through while the exporter holds its link; TCP, serial only.
  bool HasRelay = false;
  QHostAddress RelayAddress;
  quint16 RelayPort = 0;  // 0: any free port
  // The automation input: RT=, PS= and PRESET= lines over TCP, and a
  // now-playing file whose first line goes to RadioText 1.
  bool HasInput = false;
  QHostAddress InputAddress;
  quint16 InputPort = 0;  // 0: any free port
  QString RtFile;
  QString Describe() const;  // "tcp:10.0.0.7:54000"; never the passcode
};

struct TExporterConfig {
  QHostAddress ListenAddress = QHostAddress(QHostAddress::LocalHost);
  quint16 ListenPort = 9433;
  int SilentMs = 2000;               // no reply for this long: the device is down
  int RelayIdleMs = 15 * 60 * 1000;  // a relayed client silent this long is closed
  QList<TExporterDevice> Devices;
};

// Parses the exporter's arguments (after "exporter"). False with why set on
// bad usage; help set when --help was asked for.
bool ParseExporterArgs(const QStringList& args, const QProcessEnvironment& env, int defaultPassCode,
                       TExporterConfig& config, QString& why, bool& help);

// "ADDRESS:PORT" of a relay; addresses beyond loopback only when allowed.
bool ParseRelayAddress(const QString& text, bool beyondLoopback, QHostAddress& address,
                       quint16& port, QString& why);

// "ADDRESS:PORT" of an automation input; beyond loopback only when allowed.
bool ParseInputAddress(const QString& text, bool beyondLoopback, QHostAddress& address,
                       quint16& port, QString& why);

// "tcp:HOST[:PORT]", "udp:HOST[:PORT]" or "serial:PATH". False with why set.
bool ParseDeviceTarget(const QString& text, TExporterDevice& d, QString& why);

// The text a file holding secrets may have: a regular file owned by this
// user that nobody else may read or write. False with why set.
bool ReadOwnerOnlyFile(const QString& path, QByteArray& content, QString& why);

// The environment variable with a device's own passcode:
// LUMOTUNE_PASSCODE_ + the name in upper case, other characters as '_'.
QString PassCodeVariable(const QString& deviceName);

extern const char* const kExporterHelp;
