#include "TCliArgs.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "AppPaths.h"
#include "TAppSecrets.h"
#include "TCliCommands.h"
#include "TCliEnv.h"
#include "TIniDocument.h"

const char* const kMainHelp =
    "Usage: lumotune-cli CONNECTION [PASSCODE] COMMAND [ARGS] [OPTIONS]\n"
    "Configures and watches the FM audio processor without a window.\n"
    "\n"
    "Connection (exactly one):\n"
    "  --serial COMn|DEVICE   serial port, e.g. COM3 or /dev/ttyUSB0\n"
    "  --tcp HOST[:PORT]      TCP (default port 54000)\n"
    "  --udp HOST[:PORT]      UDP (default port 54000)\n"
    "Passcode (never printed; without one of these: the one stored in init.ini,\n"
    "else the factory code):\n"
    "  --passcode-file FILE   from the first line of FILE (preferred)\n"
    "  LUMOTUNE_PASSCODE      from this environment variable (preferred)\n"
    "  --passcode NNNN        on the command line, where other local users can\n"
    "                         see it in the process list: prefer the two above\n"
    "Options:\n"
    "  --ini FILE             settings file to take the stored passcode from\n"
    "  --yes                  answer Yes to the questions the window would ask\n"
    "                         (empty AF lists, 87.5 MHz, older files, same passcode)\n"
    "  --help                 help for the command given\n"
    "  --version              the program's name and version\n"
    "\n"
    "Commands:\n"
    "  info [--json]                    identity, model flags, supported or not\n"
    "  rds read|write|diff FILE.rds     RDS encoder to/from/against an RDS configuration file\n"
    "  rds set ps|rt ENTRY TEXT [--duration N]   one PS or RadioText entry, read back\n"
    "  rds pi --call CALL | --decode PI North American (RBDS) PI from call letters and\n"
    "                                   back; needs no connection\n"
    "  setup read|write|diff FILE.varkosys   system setup to/from/against a system file\n"
    "  preset list|read|onair|activate|store ...   presets on the device\n"
    "  backup DIR | restore DIR         RDS, system setup and user presets\n"
    "  station-id TEXT                  write the station ID (up to 16 characters)\n"
    "  passcode change NEW              change the device passcode\n"
    "  meters [--count N] [--json]      one line per meter reply (about 5 per second)\n"
    "  firmware update FILE.hex|PACKAGE [--no-verify] | firmware verify FILE.hex\n"
    "\n"
    "lumotune-cli exporter --device NAME=tcp:HOST[:PORT] [--device ...]\n"
    "                       Prometheus metrics of several devices (exporter --help)\n"
    "lumotune-cli input ADDRESS:PORT LINE...\n"
    "                       lines to an exporter's automation input (input --help)\n"
    "\n"
    "Exit codes: 0 success, 1 device or protocol failure, 2 bad usage or bad file.\n";

const QMap<QString, QString>& CommandHelp() {
  static const QMap<QString, QString> h = {
      {"info",
       "Usage: lumotune-cli CONNECTION info [--json]\n"
       "Logs in, reads the identity and prints it with the model flags and whether\n"
       "this program supports the device.\n"},
      {"rds",
       "Usage: lumotune-cli CONNECTION rds read FILE.rds\n"
       "       lumotune-cli CONNECTION rds write FILE.rds [--yes]\n"
       "       lumotune-cli CONNECTION rds diff FILE.rds\n"
       "       lumotune-cli CONNECTION rds set ps|rt ENTRY TEXT [--duration N]\n"
       "read: everything \"Read Coder\" reads, saved as an RDS configuration file.\n"
       "write: loads the file and programs the encoder (\"Program Coder\"); the\n"
       "questions about empty AF lists or 87.5 MHz need --yes. A file that lacks\n"
       "RDS keys goes over what the encoder holds (read first), so those keep their\n"
       "values. A file that is not an RDS file (empty, binary, UTF-16, cut inside a\n"
       "line) is refused with exit 2 before anything is sent.\n"
       "diff: prints each RDS setting where the file and the device differ (field,\n"
       "file value, device value); exit 0 equal, 1 different, 2 bad file or usage,\n"
       "3 the device could not be read.\n"
       "set: writes one PS or RadioText entry (1-24) as one block and reads it back;\n"
       "exit 0 only when the device holds it, 1 with what it holds otherwise.\n"
       "TEXT is UTF-8: letters the device's code page lacks become their base letter\n"
       "or '?', control characters are dropped; PS takes 8 characters, RadioText 64\n"
       "(cut at the last blank before the limit). --duration N: seconds (PS) or\n"
       "minutes (RadioText), 0-255; without it the entry keeps its own.\n"
       "\n"
       "Usage: lumotune-cli rds pi --call CALL\n"
       "       lumotune-cli rds pi --decode PI\n"
       "North American stations (RBDS) derive the PI from their call letters (K or W\n"
       "and three letters, or a three-letter call). --call prints the PI as four\n"
       "hexadecimal digits; --decode prints the call letters of a PI of 1 to 4\n"
       "hexadecimal digits. Needs no connection. Exit 1 with the reason when the call\n"
       "letters or the PI have no counterpart; 2 when they are not call letters (three\n"
       "or four letters) or a PI (1 to 4 hexadecimal digits).\n"},
      {"setup",
       "Usage: lumotune-cli CONNECTION setup read FILE.varkosys\n"
       "       lumotune-cli CONNECTION setup write FILE.varkosys [--yes]\n"
       "       lumotune-cli CONNECTION setup diff FILE.varkosys\n"
       "write: the file's keys over the device's current setup, then all 130 bytes;\n"
       "a file of another format release needs --yes. Keys the file lacks keep the\n"
       "device's values; a file that is not a setup file, is cut inside a line or\n"
       "holds a value its field cannot hold is refused with exit 2 before anything\n"
       "is sent.\n"
       "diff: the settings a write of the file would change (field, file value,\n"
       "device value); exit 0 equal, 1 different, 2 bad file or usage, 3 the\n"
       "device could not be read.\n"},
      {"preset",
       "Usage: lumotune-cli CONNECTION preset list\n"
       "       lumotune-cli CONNECTION preset read LISTINDEX FILE.varko\n"
       "       lumotune-cli CONNECTION preset onair FILE.varko\n"
       "       lumotune-cli CONNECTION preset activate LISTINDEX\n"
       "       lumotune-cli CONNECTION preset store USERSLOT\n"
       "LISTINDEX: 0-9 factory, 10-17 user, 18 the modified preset (as listed).\n"
       "USERSLOT: 0-7, the user presets USR 00 to USR 07.\n"
       "onair is \"Load preset to OnAir\"; store is \"Save Onair\". onair refuses a file\n"
       "that is not a whole preset file (exit 2, nothing sent).\n"},
      {"backup",
       "Usage: lumotune-cli CONNECTION backup DIR\n"
       "Writes DIR/device.rds (RDS encoders), DIR/system.varkosys,\n"
       "DIR/user-presets.varkopack (preset pack of entries 11-19) and DIR/onair.varko.\n"},
      {"restore",
       "Usage: lumotune-cli CONNECTION restore DIR [--yes]\n"
       "Writes a backup folder to the device: RDS data, the user presets (each sent\n"
       "as on-air preset and stored into its slot, then read back and compared),\n"
       "the modified preset, the system setup, and puts the preset on air that the\n"
       "setup selects. Every file is checked before the first byte is sent: a\n"
       "folder with one bad file writes nothing (exit 2).\n"},
      {"station-id",
       "Usage: lumotune-cli CONNECTION station-id TEXT\n"
       "Writes the station ID (up to 16 characters) into the device setup.\n"},
      {"passcode",
       "Usage: lumotune-cli CONNECTION [--passcode OLD] passcode change NEW [--yes]\n"
       "NEW is four digits. The code stored in init.ini is not changed.\n"},
      {"meters",
       "Usage: lumotune-cli CONNECTION meters [--count N] [--json]\n"
       "Polls like the window and prints one line per reply: levels in dB (top of\n"
       "the bar +12), AGC, band limiter reductions, input on air, gate and clip\n"
       "lamps, and on non-MPX devices with firmware 3.2 the limiter and loudness\n"
       "in LKFS. Without --count it runs until interrupted.\n"},
      {"firmware",
       "Usage: lumotune-cli CONNECTION firmware update FILE.hex|PACKAGE [--no-verify]\n"
       "       lumotune-cli CONNECTION firmware verify FILE.hex\n"
       "The update reads the flash back and compares it after programming unless\n"
       "--no-verify is given (--verify is accepted: it is the default). The\n"
       "bootloader's blocks carry no checksum: with --no-verify a byte damaged on\n"
       "the way is written as it arrived and goes unnoticed. The update log goes\n"
       "to stderr. Not over UDP.\n"},
  };
  return h;
}

namespace {
const QSet<QString> kValueOptions = {"serial", "tcp",   "udp",  "passcode", "passcode-file",
                                     "ini",    "count", "call", "decode",   "duration"};
const QSet<QString> kFlagOptions = {"json", "yes", "verify", "no-verify", "help"};
}  // namespace

void Out(const QString& s) {
  CliWriteOut(s + QLatin1Char('\n'));
}
void Err(const QString& s) {
  CliWriteErr(QStringLiteral("lumotune-cli: ") + s + QLatin1Char('\n'));
}

int Usage(const QString& why) {
  Err(why + QStringLiteral(" (see --help)"));
  return exitUsage;
}

TArgs Parse(const QStringList& args) {
  TArgs a;
  for (int i = 0; i < args.size(); ++i) {
    const QString& s = args[i];
    if (s == QLatin1String("-h")) {
      a.Flags << QStringLiteral("help");
      continue;
    }
    if (!s.startsWith(QLatin1String("--")) || s == QLatin1String("--")) {
      a.Pos << s;
      continue;
    }
    QString name = s.mid(2), value;
    const int eq = name.indexOf(QLatin1Char('='));
    const bool inlineValue = eq >= 0;
    if (inlineValue) value = name.mid(eq + 1), name = name.left(eq);
    if (kFlagOptions.contains(name)) {
      if (inlineValue) throw TUsageError{QStringLiteral("--%1 takes no value").arg(name)};
      a.Flags << name;
    } else if (kValueOptions.contains(name)) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw TUsageError{QStringLiteral("--%1 needs a value").arg(name)};
        value = args[++i];
      }
      if (a.Values.contains(name)) throw TUsageError{QStringLiteral("--%1 given twice").arg(name)};
      a.Values[name] = value;
    } else {
      throw TUsageError{QStringLiteral("unknown option --%1").arg(name)};
    }
  }
  return a;
}

bool ParseInt(const QString& s, int lo, int hi, int& v) {
  static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
  if (!digits.match(s).hasMatch()) return false;
  v = s.toInt();
  return v >= lo && v <= hi;
}

namespace {
// The passcode to log in with: --passcode or --passcode-file, else
// LUMOTUNE_PASSCODE, else the stored one, else the factory code. No message
// repeats what was given: it may be the code itself.
int PassCodeFrom(const TArgs& a) {
  int v = 0;
  if (a.Values.contains("passcode") && a.Values.contains("passcode-file"))
    throw TUsageError{QStringLiteral("give only one of --passcode and --passcode-file")};
  if (a.Values.contains("passcode")) {
    if (!ParseInt(a.Values["passcode"], 0, 9999, v))
      throw TUsageError{QStringLiteral("--passcode must be a number from 0 to 9999")};
    return v;
  }
  if (a.Values.contains("passcode-file")) {
    const QString path = a.Values["passcode-file"];
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      throw TUsageError{QStringLiteral("cannot read the passcode file %1").arg(path)};
    // A code is four digits: a longer first line is no passcode file.
    const QByteArray line = f.readLine(64).trimmed();
    if (!ParseInt(QString::fromLatin1(line), 0, 9999, v))
      throw TUsageError{
          QStringLiteral("the passcode file %1 must hold a number from 0 to 9999").arg(path)};
    return v;
  }
  if (qEnvironmentVariableIsSet("LUMOTUNE_PASSCODE")) {
    if (!ParseInt(qEnvironmentVariable("LUMOTUNE_PASSCODE").trimmed(), 0, 9999, v))
      throw TUsageError{QStringLiteral("LUMOTUNE_PASSCODE must be a number from 0 to 9999")};
    return v;
  }
  const QString ini = a.Values.value("ini", DefaultIniPath());
  if (QFileInfo::exists(ini)) {
    // Read only: the command line never writes the window's settings file.
    TIniDocument doc(ini);
    const QString stored = doc.ReadString(QStringLiteral("General"), QStringLiteral("PassCode"));
    if (!stored.isEmpty()) {
      const std::optional<QString> code = PassCodeFromStored(stored);
      if (code && ParseInt(*code, 0, 9999, v)) return v;
    }
  } else if (a.Values.contains("ini")) {
    throw TUsageError{QStringLiteral("no settings file %1").arg(ini)};
  }
  return TAppSecrets::Current().DefaultPassCode.toInt();
}

}  // namespace

TCliConnection ConnectionFrom(const TArgs& a) {
  TCliConnection c;
  int given = 0;
  for (const char* k : {"serial", "tcp", "udp"}) given += a.Values.contains(k);
  if (given != 1) throw TUsageError{QStringLiteral("give exactly one of --serial, --tcp or --udp")};
  if (a.Values.contains("serial")) {
    c.Kind = TCliConnection::Serial;
    c.SerialPort = a.Values["serial"];
    if (c.SerialPort.isEmpty()) throw TUsageError{QStringLiteral("--serial needs a port")};
  } else {
    const bool tcp = a.Values.contains("tcp");
    c.Kind = tcp ? TCliConnection::Tcp : TCliConnection::Udp;
    const QString v = a.Values[tcp ? "tcp" : "udp"];
    const int colon = v.lastIndexOf(QLatin1Char(':'));
    c.Host = colon >= 0 ? v.left(colon) : v;
    if (colon >= 0 && !ParseInt(v.mid(colon + 1), 1, 65535, c.Port))
      throw TUsageError{QStringLiteral("the port must be a number from 1 to 65535")};
    if (c.Host.isEmpty())
      throw TUsageError{QStringLiteral("--%1 needs a host").arg(tcp ? "tcp" : "udp")};
  }
  c.PassCode = PassCodeFrom(a);
  return c;
}
