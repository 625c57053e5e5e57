// lumotune-sim: the simulated device on TCP, UDP and a pseudo-terminal, for
// trying the tool without hardware, for integration tests and benchmarks.

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "TIniDocument.h"
#include "TRuntime.h"
#include "TSimDevice.h"
#include "TSimFactory.h"
#include "TSimServer.h"

namespace {

// Index 1 is the end the signal handler writes to; index 0 is the end the event loop watches. Both
// stay -1 until socketpair succeeds.
int gSignalFd[2] = {-1, -1};

void OnSignal(int) {
  char c = 1;
  // The handler only calls write, which POSIX lists as async-signal-safe. A failed or short write
  // is ignored.
  [[maybe_unused]] ssize_t n = ::write(gSignalFd[1], &c, 1);
}

void Line(const QString& s) {
  // Flushed on every line, so a test reading stdout through a pipe sees each announcement at once
  // rather than when the buffer fills.
  std::fputs(qPrintable(s + "\n"), stdout);
  std::fflush(stdout);
}

int Fail(const QString& s) {
  std::fputs(qPrintable("lumotune-sim: " + s + "\n"), stderr);
  // Startup and usage errors exit with 2. A failed state save at exit returns 1 instead.
  return 2;
}

bool ParseInt(const QString& text, int lo, int hi, int& v, int base = 10) {
  bool ok = false;
  // With base 0, toInt follows the C prefixes, so "0x41" and "65" both give 65. v is written even
  // when the range check fails.
  v = text.toInt(&ok, base);
  return ok && v >= lo && v <= hi;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("lumotune-sim");
  QCommandLineParser p;
  p.setApplicationDescription(
      "Simulated Lumotune audio processor (RDS encoder, processor, meters, bootloader).\n"
      "Serves on loopback only. Point the tool at it: TCP-IP or UDP with the IP 127.0.0.1\n"
      "(or the --bind address) and the port given, or Serial with the PTY path printed.\n"
      "Prints \"PTY <path>\" first when --pty is given, then \"TCP <port>\" / \"UDP <port>\".\n"
      "Runs until SIGINT or SIGTERM, then saves --state and exits 0.");
  p.addHelpOption();
  // Options that have a default value (bind, flags, firmware, passcode, latency) always yield a
  // value. isSet is true only when they were given on the command line.
  QList<QCommandLineOption> opts = {
      {"tcp", "Serve TCP on PORT (0: any free port).", "PORT"},
      {"udp", "Serve UDP on PORT (0: any free port).", "PORT"},
      {"pty", "Serve on a new pseudo-terminal; its path is printed as \"PTY <path>\"."},
      {"bind",
       "Loopback address to serve on, 127.x.y.z only (default 127.0.0.1). Use e.g. "
       "127.0.0.2 for UDP when the tool runs on the same machine.",
       "ADDR", "127.0.0.1"},
      {"flags",
       "Model flags: 0x01 RDS encoder, 0x08 TV, 0x40 MPX (default 0x41); each model starts with "
       "its own factory data.",
       "0xNN", "0x41"},
      {"firmware", "System firmware version (default 3.2.0.0).", "A.B.C.D", "3.2.0.0"},
      {"passcode", "Device passcode 0..9999 (default 7391).", "NNNN", "7391"},
      {"baud", "Throttle answers to this baud rate, 10 bits per byte (default: none).", "N"},
      {"latency", "Reply latency in ms (default 3).", "MS", "3"},
      {"bootloader",
       "Start in the bootloader (as after the restart request), e.g. for avrdude "
       "-c avr109."},
      {"state",
       "Load the device state from FILE when present; save it there on exit "
       "(RDS data, presets, setup, passcode, flash and NVRAM).",
       "FILE"},
      {"no-cr", "Fault: the next N write commands get no carriage return.", "N"},
      {"nak", "Fault: the next N data blocks are answered NAK.", "N"},
      {"drop",
       "Fault: drop the next COUNT replies of item TYPE (hex) with INDEX (hex; * for "
       "any), after letting SKIP of them through, e.g. 02:05:1, 0B:*:3 or F0:*:1:1 (the "
       "answer to a passcode change's set-code request).",
       "TYPE:INDEX:COUNT[:SKIP]"},
      {"corrupt", "Fault: the next N reply lines carry a wrong checksum.", "N"},
      {"refuse-passcode", "Fault: refuse every passcode request."},
      {"miss-block", "Fault: the Nth bootloader block from start is lost (no CR).", "N"},
      {"block-length-no", "Fault: answer \"N\" to the bootloader's block length query."},
      {"damage-block",
       "Fault: the Nth bootloader block from start is stored with its first byte inverted.", "N"},
      {"freeze-after-erase", "Fault: stop answering right after the bootloader's chip erase."},
      {"silent", "Fault: never answer anything."},
      {"hang-up-at-frame",
       "Fault: the Nth command frame from start is not answered; the line is hung up "
       "(TCP connection closed, pty gone).",
       "N"},
      {"hang-up-after-block",
       "Fault: the Nth data block from start is stored, then the line is hung up instead of "
       "answering ACK.",
       "N"},
      {"verbose",
       "Log every byte received and sent to stderr; what the bootloader received is marked "
       "\"<- (bootloader)\"."},
  };
  p.addOptions(opts);
  p.process(app);

  if (!p.isSet("tcp") && !p.isSet("udp") && !p.isSet("pty"))
    return Fail("give at least one of --tcp PORT, --udp PORT, --pty (see --help)");

  QHostAddress bind;
  if (!bind.setAddress(p.value("bind")) || bind.protocol() != QAbstractSocket::IPv4Protocol ||
      (bind.toIPv4Address() >> 24) != 127)
    return Fail("--bind must be a 127.x.y.z address");

  TSimDevice dev;
  // The device reads time from the same tick count that paces its answers.
  dev.Clock = [] { return TRuntime::Current().TickCount(); };  // meters move in real time
  int v = 0;
  if (!ParseInt(p.value("flags"), 0, 255, v, 0))  // 0x41 or 65
    return Fail("--flags must be 0..0xFF");
  dev.ModelFlags = static_cast<uint8_t>(v);
  QStringList fw = p.value("firmware").split('.');
  if (fw.size() != 4) return Fail("--firmware must be A.B.C.D");
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    int part = fw[i].toInt(&ok);
    if (!ok || part < 0 || part > 255) return Fail("--firmware parts must be 0..255");
    dev.Firmware[i] = static_cast<uint8_t>(part);
  }
  // Each model serves the data a device of that model holds; a state file
  // replaces it below.
  LoadFactoryData(dev);

  QString statePath = p.value("state");
  // A state file that does not exist yet is not an error (a first run). One that exists but cannot
  // be read, or that LoadState rejects, stops the start.
  if (!statePath.isEmpty() && QFile::exists(statePath)) {
    QFile f(statePath);
    if (!f.open(QIODevice::ReadOnly) || !dev.LoadState(f.readAll()))
      return Fail("cannot read the state file " + statePath);
  }
  // An explicit passcode wins over the saved one.
  if (p.isSet("passcode") || statePath.isEmpty() || !QFile::exists(statePath)) {
    if (!ParseInt(p.value("passcode"), 0, 9999, v)) return Fail("--passcode must be 0..9999");
    dev.Passcode = v;
  }

  auto count = [&](const char* name, int& dest) {
    // Absent fault options leave the device's fields as they are; present ones must be whole
    // numbers from 0 to 1000000.
    if (!p.isSet(name)) return true;
    return ParseInt(p.value(name), 0, 1000000, dest);
  };
  if (!count("no-cr", dev.Faults.NoCrWrites) || !count("nak", dev.Faults.NakBlocks) ||
      !count("corrupt", dev.Faults.CorruptChecksums) ||
      !count("miss-block", dev.Faults.MissBootBlock) ||
      !count("damage-block", dev.Faults.DamageBootBlock) ||
      !count("hang-up-at-frame", dev.Faults.HangUpAtFrame) ||
      !count("hang-up-after-block", dev.Faults.HangUpAfterBlock))
    return Fail("fault counts must be whole numbers");
  if (p.isSet("drop")) {
    QStringList d = p.value("drop").split(':');
    // okI and okS start true, so "*" as INDEX and a missing SKIP both pass. A wrong number of
    // parts leaves okT false and fails. "F0:*:1:1" gives type 240, index -1, count 1 and skip 1.
    bool okT = false, okI = true, okC = false, okS = true;
    if (d.size() == 3 || d.size() == 4) {
      dev.Faults.DropType = d[0].toInt(&okT, 16);
      dev.Faults.DropIndex = d[1] == "*" ? -1 : d[1].toInt(&okI, 16);
      dev.Faults.DropCount = d[2].toInt(&okC);
      if (d.size() == 4) okS = ParseInt(d[3], 0, 1000000, dev.Faults.DropSkip);
    }
    if (!okT || !okI || !okC || !okS)
      return Fail("--drop wants TYPE:INDEX:COUNT[:SKIP], e.g. 02:05:1");
  }
  dev.InBootloader = p.isSet("bootloader");
  dev.Faults.RefusePasscode = p.isSet("refuse-passcode");
  dev.Faults.BlockLengthNo = p.isSet("block-length-no");
  dev.Faults.Silent = p.isSet("silent");
  dev.Faults.FreezeAfterErase = p.isSet("freeze-after-erase");

  TSimServer server(dev);
  if (!ParseInt(p.value("latency"), 0, 60000, v)) return Fail("--latency must be 0..60000");
  // Latency always has a value, 3 ms unless given.
  server.SetLatency(v);
  if (p.isSet("baud")) {
    // Baud is set only when given; otherwise the pacers keep whatever rate they start with.
    if (!ParseInt(p.value("baud"), 50, 10000000, v)) return Fail("--baud must be 50..10000000");
    server.SetBaud(v);
  }
  server.SetVerbose(p.isSet("verbose"));

  // Signals arrive through a socket pair so the handler does no real work.
  // Installed before the ports are announced: whoever reads an announced port
  // may stop the simulator at once and still gets its state saved.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFd) != 0) return Fail("socketpair failed");
  QSocketNotifier sigNote(gSignalFd[0], QSocketNotifier::Read);
  // Reading the byte empties the pair for any later signal; quitting makes exec return, so the
  // state save below still runs.
  QObject::connect(&sigNote, &QSocketNotifier::activated, [&] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(gSignalFd[0], &c, 1);
    app.quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes system calls a signal interrupts instead of making them fail with EINTR.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  QString err;
  // The announcements are printed in the order the help promises: PTY, then TCP, then UDP.
  if (p.isSet("pty")) {
    if (!server.OpenPty(err)) return Fail("cannot open a pseudo-terminal: " + err);
    Line("PTY " + server.PtyPath());
  }
  if (p.isSet("tcp")) {
    // The port is checked only now, so a bad TCP port is reported after the pty path has already
    // been printed.
    if (!ParseInt(p.value("tcp"), 0, 65535, v)) return Fail("--tcp PORT must be 0..65535");
    if (!server.ListenTcp(bind, v, err)) return Fail("cannot listen on TCP: " + err);
    Line("TCP " + QString::number(server.TcpPort()));
  }
  if (p.isSet("udp")) {
    if (!ParseInt(p.value("udp"), 0, 65535, v)) return Fail("--udp PORT must be 0..65535");
    if (!server.ListenUdp(bind, v, err)) return Fail("cannot bind UDP: " + err);
    Line("UDP " + QString::number(server.UdpPort()));
  }

  app.exec();

  // The state is saved only after a normal return from the event loop; a save that fails ends with
  // exit code 1.
  if (!statePath.isEmpty() && !WriteFileAtomically(statePath, dev.SaveState())) {
    Fail("cannot save the state to " + statePath);
    return 1;
  }
  return 0;
}
