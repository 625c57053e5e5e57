#include "TExporterConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "THttpMetricsServer.h"

const char* const kExporterHelp =
    "Usage: lumotune-cli exporter [--listen HOST:PORT] --device NAME=TARGET [--device ...]\n"
    "       lumotune-cli exporter [--listen HOST:PORT] --devices FILE\n"
    "       lumotune-cli input ADDRESS:PORT LINE... (see lumotune-cli --help)\n"
    "Serves the meters and state of several devices in the Prometheus text format\n"
    "on http://HOST:PORT/metrics (default 127.0.0.1:9433, this machine only) and\n"
    "nothing else. Each device has its own connection, polled at the device's\n"
    "meter rate; one that stops answering shows lumotune_up 0 and is retried with\n"
    "a growing pause (1 s to 30 s) without delaying the others.\n"
    "\n"
    "  --listen HOST:PORT    address to serve on (an IP address; port 0: any free\n"
    "                        port, printed on stdout as \"LISTEN HOST:PORT\")\n"
    "  --device NAME=TARGET  TARGET is tcp:HOST[:PORT], udp:HOST[:PORT] (default\n"
    "                        port 54000) or serial:PATH; NAME is the device label\n"
    "  --devices FILE        one device per line: NAME TARGET [PASSCODE] [relay=A:P]\n"
    "                        [input=A:P] [rt-file=PATH]; '#' starts a comment. A\n"
    "                        file that holds passcodes must be readable by its\n"
    "                        owner only (chmod 600).\n"
    "  --passcode-file FILE  the passcode of every device without its own (owner-only)\n"
    "  --timeout MS          no reply for this long marks a device down (default 2000)\n"
    "  --relay NAME=ADDRESS:PORT\n"
    "                        a TCP port through which the window or the command line\n"
    "                        reaches device NAME (TCP or serial) while the exporter\n"
    "                        holds its link: the exporter pauses its polling and\n"
    "                        passes the client's bytes both ways; one client at a\n"
    "                        time. In the devices file: relay=ADDRESS:PORT after the\n"
    "                        target. Port 0: any free port, printed on stdout as\n"
    "                        \"RELAY NAME HOST:PORT\".\n"
    "  --relay-beyond-loopback  allow relay addresses other than this machine's\n"
    "                        (the relay carries the client's passcode in clear)\n"
    "  --relay-idle TIME     a client silent this long is closed (default 15m;\n"
    "                        seconds, or with s, m or h)\n"
    "  --input NAME=ADDRESS:PORT\n"
    "                        the automation input of device NAME: one command per\n"
    "                        line, RT=text, PS=text, RT<n>=/PS<n>= for entry n\n"
    "                        (1-24), PRESET=n (list index, as preset activate);\n"
    "                        a line without '=' is RadioText. Each line is answered\n"
    "                        OK, QUEUED (a relay client holds the device: applied\n"
    "                        when it has left), SUPERSEDED or ERR reason. In the\n"
    "                        devices file: input=ADDRESS:PORT. Port 0: any free\n"
    "                        port, printed on stdout as \"INPUT NAME HOST:PORT\".\n"
    "  --input-beyond-loopback  allow input addresses other than this machine's\n"
    "                        (the input has no login)\n"
    "  --rt-file NAME=PATH   sends the first line of PATH to RadioText 1 whenever\n"
    "                        the file changes (a playout system's now-playing\n"
    "                        file); in the devices file: rt-file=PATH\n"
    "\n"
    "Passcodes, first found wins: the devices file, LUMOTUNE_PASSCODE_<NAME> (the\n"
    "name in upper case, other characters as _), --passcode-file, LUMOTUNE_PASSCODE,\n"
    "the factory code. Never on the command line.\n"
    "Stops on Ctrl+C or SIGTERM.\n";

QString TExporterDevice::Describe() const {
  switch (Kind) {
    case Serial:
      return QStringLiteral("serial:%1").arg(SerialPort);
    case Tcp:
      return QStringLiteral("tcp:%1:%2").arg(Host).arg(Port);
    default:
      return QStringLiteral("udp:%1:%2").arg(Host).arg(Port);
  }
}

namespace {
bool ParsePassCode(const QString& text, int& code) {
  static const QRegularExpression form(QStringLiteral("^\\d{1,4}$"));
  if (!form.match(text).hasMatch()) return false;
  code = text.toInt();
  return true;
}

// "900", "90s", "15m", "1h" into ms; 1 s to 24 h.
bool ParseDuration(const QString& text, int& ms) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,6})([smh]?)$"));
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch()) return false;
  const qint64 unit = m.captured(2) == QLatin1String("h")   ? 3600
                      : m.captured(2) == QLatin1String("m") ? 60
                                                            : 1;
  const qint64 s = m.captured(1).toLongLong() * unit;
  if (s < 1 || s > 24 * 3600) return false;
  ms = static_cast<int>(s * 1000);
  return true;
}

bool ValidName(const QString& name) {
  static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
  return form.match(name).hasMatch();
}

// One device from "NAME=TARGET" or a devices-file line's first two fields.
bool MakeDevice(const QString& name, const QString& target, TExporterDevice& d, QString& why) {
  if (!ValidName(name)) {
    why = QStringLiteral("device name \"%1\": use 1 to 64 letters, digits, '_', '-' or '.'")
              .arg(name);
    return false;
  }
  d.Name = name;
  return ParseDeviceTarget(target, d, why);
}

using TRelayTexts = QList<QPair<QString, QString>>;  // device name, "ADDRESS:PORT"

bool ReadDevicesFile(const QString& path, QList<TExporterDevice>& out, QMap<QString, int>& codes,
                     TRelayTexts& relays, TRelayTexts& inputs, TRelayTexts& rtFiles, QString& why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    why = QStringLiteral("cannot read the devices file %1").arg(path);
    return false;
  }
  const QByteArray all = f.readAll();
  const QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'));
  bool holdsCodes = false;
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
    if (line.isEmpty()) continue;
    const QStringList f = line.split(QRegularExpression(QStringLiteral("\\s+")));
    const QString where = QStringLiteral("%1 line %2: ").arg(path).arg(i + 1);
    TExporterDevice d;
    QStringList fields = f;
    // KEY=VALUE options after the target, in any order.
    for (int k = 2; k < fields.size(); ++k) {
      const QString& o = fields[k];
      TRelayTexts* to = o.startsWith(QLatin1String("relay="))     ? &relays
                        : o.startsWith(QLatin1String("input="))   ? &inputs
                        : o.startsWith(QLatin1String("rt-file=")) ? &rtFiles
                                                                  : nullptr;
      if (!to) continue;
      *to << qMakePair(fields[0], o.section(QLatin1Char('='), 1));
      fields.removeAt(k--);
    }
    if (fields.size() < 2 || fields.size() > 3) {
      why = where + QStringLiteral(
                        "want NAME TARGET [PASSCODE] [relay=ADDRESS:PORT] [input=ADDRESS:PORT] "
                        "[rt-file=PATH]");
      return false;
    }
    if (!MakeDevice(fields[0], fields[1], d, why)) return why.prepend(where), false;
    if (fields.size() == 3) {
      int code = 0;
      if (!ParsePassCode(fields[2], code)) {
        why = where + QStringLiteral("the passcode must be a number from 0 to 9999");
        return false;
      }
      codes[d.Name] = code;
      holdsCodes = true;
    }
    out << d;
  }
  if (holdsCodes) {
    QByteArray unused;
    if (!ReadOwnerOnlyFile(path, unused, why)) return false;
  }
  return true;
}
}  // namespace

bool ParseRelayAddress(const QString& text, bool beyondLoopback, QHostAddress& address,
                       quint16& port, QString& why) {
  if (!THttpMetricsServer::ParseListen(text, address, port, why)) {
    why =
        QStringLiteral("the relay wants ADDRESS:PORT, e.g. 127.0.0.1:54001, not \"%1\"").arg(text);
    return false;
  }
  if (!address.isLoopback() && !beyondLoopback) {
    why = QStringLiteral(
              "the relay address %1 is not this machine's; reach it through an SSH tunnel, "
              "or allow it with --relay-beyond-loopback")
              .arg(address.toString());
    return false;
  }
  return true;
}

bool ParseInputAddress(const QString& text, bool beyondLoopback, QHostAddress& address,
                       quint16& port, QString& why) {
  if (!THttpMetricsServer::ParseListen(text, address, port, why)) {
    why =
        QStringLiteral("the input wants ADDRESS:PORT, e.g. 127.0.0.1:54100, not \"%1\"").arg(text);
    return false;
  }
  if (!address.isLoopback() && !beyondLoopback) {
    why = QStringLiteral(
              "the input address %1 is not this machine's; the input has no login, so allow "
              "it with --input-beyond-loopback only on a network you trust")
              .arg(address.toString());
    return false;
  }
  return true;
}

bool ParseDeviceTarget(const QString& text, TExporterDevice& d, QString& why) {
  const QString kind = text.section(QLatin1Char(':'), 0, 0);
  const QString rest = text.section(QLatin1Char(':'), 1);
  why = QStringLiteral("\"%1\": want tcp:HOST[:PORT], udp:HOST[:PORT] or serial:PATH").arg(text);
  if (rest.isEmpty()) return false;
  if (kind == QLatin1String("serial")) {
    d.Kind = TExporterDevice::Serial;
    d.SerialPort = rest;
    return true;
  }
  if (kind != QLatin1String("tcp") && kind != QLatin1String("udp")) return false;
  d.Kind = kind == QLatin1String("tcp") ? TExporterDevice::Tcp : TExporterDevice::Udp;
  static const QRegularExpression hostPort(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]\\s]+)(?::(\\d{1,5}))?$"));
  const auto m = hostPort.match(rest);
  if (!m.hasMatch()) return false;
  d.Host = m.captured(1);
  if (d.Host.startsWith(QLatin1Char('['))) d.Host = d.Host.mid(1, d.Host.size() - 2);
  d.Port = m.captured(2).isEmpty() ? 54000 : m.captured(2).toInt();
  if (d.Port < 1 || d.Port > 65535) {
    why = QStringLiteral("\"%1\": port must be 1 to 65535").arg(text);
    return false;
  }
  return true;
}

bool ReadOwnerOnlyFile(const QString& path, QByteArray& content, QString& why) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = QStringLiteral("no file %1").arg(path);
    return false;
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    why = QStringLiteral(
              "%1 holds passcodes but others may read or change it; "
              "make it yours and chmod 600")
              .arg(path);
    return false;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    why = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  content = f.readAll();
  return true;
}

QString PassCodeVariable(const QString& deviceName) {
  QString v = deviceName.toUpper();
  for (QChar& c : v)
    if (!(c.isLetterOrNumber() && c.unicode() < 128)) c = QLatin1Char('_');
  return QStringLiteral("LUMOTUNE_PASSCODE_") + v;
}

bool ParseExporterArgs(const QStringList& args, const QProcessEnvironment& env, int defaultPassCode,
                       TExporterConfig& config, QString& why, bool& help) {
  help = false;
  QMap<QString, int> fileCodes;
  QString passcodeFile;
  bool listenGiven = false;
  bool beyondLoopback = false;
  bool inputBeyondLoopback = false;
  TRelayTexts relays, inputs, rtFiles;
  for (int i = 0; i < args.size(); ++i) {
    QString opt = args[i], value;
    const int eq = opt.indexOf(QLatin1Char('='));
    const bool inlineValue = opt.startsWith(QLatin1String("--")) && eq > 0;
    if (inlineValue) value = opt.mid(eq + 1), opt = opt.left(eq);
    if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
      help = true;
      return true;
    }
    if (opt == QLatin1String("--passcode")) {
      why = QStringLiteral(
          "the exporter takes no passcode on the command line (others can read "
          "it there); use LUMOTUNE_PASSCODE, LUMOTUNE_PASSCODE_<NAME>, "
          "--passcode-file or the devices file");
      return false;
    }
    if (opt == QLatin1String("--relay-beyond-loopback") && !inlineValue) {
      beyondLoopback = true;
      continue;
    }
    if (opt == QLatin1String("--input-beyond-loopback") && !inlineValue) {
      inputBeyondLoopback = true;
      continue;
    }
    static const QSet<QString> kValued = {"--listen",        "--device",  "--devices",
                                          "--passcode-file", "--timeout", "--relay",
                                          "--relay-idle",    "--input",   "--rt-file"};
    if (!kValued.contains(opt)) {
      why = opt.startsWith(QLatin1String("-")) ? QStringLiteral("unknown option %1").arg(opt)
                                               : QStringLiteral("unexpected \"%1\"").arg(opt);
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) return why = QStringLiteral("%1 needs a value").arg(opt), false;
      value = args[++i];
    }
    if (opt == QLatin1String("--listen")) {
      if (listenGiven) return why = QStringLiteral("--listen given twice"), false;
      listenGiven = true;
      if (!THttpMetricsServer::ParseListen(value, config.ListenAddress, config.ListenPort, why))
        return false;
    } else if (opt == QLatin1String("--device")) {
      const int sep = value.indexOf(QLatin1Char('='));
      TExporterDevice d;
      if (sep < 0) return why = QStringLiteral("--device wants NAME=TARGET"), false;
      if (!MakeDevice(value.left(sep), value.mid(sep + 1), d, why)) return false;
      config.Devices << d;
    } else if (opt == QLatin1String("--devices")) {
      if (!ReadDevicesFile(value, config.Devices, fileCodes, relays, inputs, rtFiles, why))
        return false;
    } else if (opt == QLatin1String("--relay")) {
      const int sep = value.indexOf(QLatin1Char('='));
      if (sep < 0) return why = QStringLiteral("--relay wants NAME=ADDRESS:PORT"), false;
      relays << qMakePair(value.left(sep), value.mid(sep + 1));
    } else if (opt == QLatin1String("--input") || opt == QLatin1String("--rt-file")) {
      const int sep = value.indexOf(QLatin1Char('='));
      if (sep < 0)
        return why = QStringLiteral("%1 wants NAME=%2")
                         .arg(opt, opt == QLatin1String("--input") ? "ADDRESS:PORT" : "PATH"),
               false;
      (opt == QLatin1String("--input") ? inputs : rtFiles)
          << qMakePair(value.left(sep), value.mid(sep + 1));
    } else if (opt == QLatin1String("--relay-idle")) {
      if (!ParseDuration(value, config.RelayIdleMs))
        return why = QStringLiteral("--relay-idle wants 1 s to 24 h, e.g. 900, 90s or 15m"), false;
    } else if (opt == QLatin1String("--passcode-file")) {
      passcodeFile = value;
    } else {
      bool ok = false;
      config.SilentMs = value.toInt(&ok);
      if (!ok || config.SilentMs < 250 || config.SilentMs > 600000)
        return why = QStringLiteral("--timeout must be 250 to 600000 ms"), false;
    }
  }
  if (config.Devices.isEmpty()) return why = QStringLiteral("give at least one --device"), false;
  QSet<QString> names;
  for (const TExporterDevice& d : config.Devices) {
    if (names.contains(d.Name))
      return why = QStringLiteral("device name \"%1\" given twice").arg(d.Name), false;
    names << d.Name;
  }
  for (const auto& relay : relays) {
    const QString& name = relay.first;
    const QString& text = relay.second;
    auto it = std::find_if(config.Devices.begin(), config.Devices.end(),
                           [&](const TExporterDevice& d) { return d.Name == name; });
    if (it == config.Devices.end())
      return why = QStringLiteral("--relay: no device named \"%1\"").arg(name), false;
    if (it->Kind == TExporterDevice::Udp)
      return why = QStringLiteral(
                       "device \"%1\" is reached over UDP and gets no relay: the firmware "
                       "update is refused over UDP (datagrams get lost) and a relay would "
                       "hide that from the client; use its TCP or serial link")
                       .arg(name),
             false;
    if (it->HasRelay) return why = QStringLiteral("device \"%1\" has two relays").arg(name), false;
    if (!ParseRelayAddress(text, beyondLoopback, it->RelayAddress, it->RelayPort, why))
      return why.prepend(QStringLiteral("device \"%1\": ").arg(name)), false;
    it->HasRelay = true;
  }
  const auto device = [&](const QString& name) -> TExporterDevice* {
    for (TExporterDevice& d : config.Devices)
      if (d.Name == name) return &d;
    return nullptr;
  };
  for (const auto& [name, text] : inputs) {
    TExporterDevice* d = device(name);
    if (!d) return why = QStringLiteral("--input: no device named \"%1\"").arg(name), false;
    if (d->HasInput) return why = QStringLiteral("device \"%1\" has two inputs").arg(name), false;
    if (!ParseInputAddress(text, inputBeyondLoopback, d->InputAddress, d->InputPort, why))
      return why.prepend(QStringLiteral("device \"%1\": ").arg(name)), false;
    d->HasInput = true;
  }
  for (const auto& [name, path] : rtFiles) {
    TExporterDevice* d = device(name);
    if (!d) return why = QStringLiteral("--rt-file: no device named \"%1\"").arg(name), false;
    if (!d->RtFile.isEmpty() || path.isEmpty())
      return why = QStringLiteral("device \"%1\": give one rt-file=PATH").arg(name), false;
    d->RtFile = path;
  }
  for (int i = 0; i < config.Devices.size(); ++i)
    for (int j = 0; j < i; ++j) {
      const TExporterDevice &a = config.Devices[i], &b = config.Devices[j];
      if (a.HasRelay && b.HasRelay && a.RelayPort != 0 && a.RelayPort == b.RelayPort &&
          a.RelayAddress == b.RelayAddress)
        return why = QStringLiteral("devices \"%1\" and \"%2\" have the same relay port")
                         .arg(b.Name, a.Name),
               false;
      if (a.HasInput && b.HasInput && a.InputPort != 0 && a.InputPort == b.InputPort &&
          a.InputAddress == b.InputAddress)
        return why = QStringLiteral("devices \"%1\" and \"%2\" have the same input port")
                         .arg(b.Name, a.Name),
               false;
    }

  int common = defaultPassCode;
  if (!passcodeFile.isEmpty()) {
    QByteArray text;
    if (!ReadOwnerOnlyFile(passcodeFile, text, why)) return false;
    if (!ParsePassCode(QString::fromLatin1(text).trimmed(), common))
      return why = QStringLiteral("%1: want one passcode, 0 to 9999").arg(passcodeFile), false;
  } else if (env.contains(QStringLiteral("LUMOTUNE_PASSCODE"))) {
    if (!ParsePassCode(env.value(QStringLiteral("LUMOTUNE_PASSCODE")).trimmed(), common))
      return why = QStringLiteral("LUMOTUNE_PASSCODE must be a number from 0 to 9999"), false;
  }
  for (TExporterDevice& d : config.Devices) {
    const QString var = PassCodeVariable(d.Name);
    if (fileCodes.contains(d.Name)) {
      d.PassCode = fileCodes[d.Name];
    } else if (env.contains(var)) {
      if (!ParsePassCode(env.value(var).trimmed(), d.PassCode))
        return why = QStringLiteral("%1 must be a number from 0 to 9999").arg(var), false;
    } else {
      d.PassCode = common;
    }
  }
  return true;
}
