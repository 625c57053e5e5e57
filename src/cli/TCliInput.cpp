#include "TCliInput.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <cstdio>

#include "TCliCommands.h"
#include "TCliEnv.h"
#include "TInputLine.h"
#include "TRuntime.h"

const char* const kInputHelp =
    "Usage: lumotune-cli input ADDRESS:PORT LINE... [--timeout SECONDS]\n"
    "Sends each LINE to the automation input of an exporter (exporter --input)\n"
    "and prints the answer to each: OK (the device confirmed it), QUEUED (a\n"
    "relayed client holds the device; applied when it has left), SUPERSEDED or\n"
    "ERR reason. Lines: RT=text, PS=text, RT<n>=text, PS<n>=text (entry 1-24),\n"
    "PRESET=n (list index, as preset activate). Put \"--\" before lines that\n"
    "begin with \"--\".\n"
    "  --timeout SECONDS   longest wait for the connection and for each answer\n"
    "                      (default 30)\n"
    "Exit codes: 0 every answer OK or QUEUED, 1 otherwise (or no answer in time,\n"
    "no connection), 2 bad usage.\n";

namespace {
void Say(const QString& s) {
  CliWriteErr(QStringLiteral("lumotune-cli: ") + s + QLatin1Char('\n'));
}
int Usage(const QString& why) {
  Say(why + QStringLiteral(" (see input --help)"));
  return exitUsage;
}
}  // namespace

int RunInput(const QStringList& args) {
  QStringList pos;
  int timeoutS = 30;
  bool rest = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (rest || !a.startsWith(QLatin1String("--"))) {
      pos << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      rest = true;
    } else if (a == QLatin1String("--help")) {
      CliWriteOut(QString::fromLatin1(kInputHelp));
      return exitOk;
    } else if (a == QLatin1String("--timeout") || a.startsWith(QLatin1String("--timeout="))) {
      const QString v = a.contains(QLatin1Char('='))
                            ? a.section(QLatin1Char('='), 1)
                            : (i + 1 < args.size() ? args[++i] : QString());
      bool ok = false;
      timeoutS = v.toInt(&ok);
      if (!ok || timeoutS < 1 || timeoutS > 3600)
        return Usage(QStringLiteral("--timeout must be 1 to 3600 seconds"));
    } else {
      return Usage(QStringLiteral("unknown option %1").arg(a));
    }
  }
  if (pos.size() < 2)
    return Usage(QStringLiteral("input: want ADDRESS:PORT and at least one LINE"));
  static const QRegularExpression target(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[^:\\[\\]\\s]+):(\\d{1,5})$"));
  const auto m = target.match(pos[0]);
  const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
  if (!m.hasMatch() || port < 1 || port > 65535)
    return Usage(QStringLiteral("input: \"%1\" is not ADDRESS:PORT").arg(pos[0]));
  QString host = m.captured(1);
  if (host.startsWith(QLatin1Char('['))) host = host.mid(1, host.size() - 2);
  QByteArray out;
  for (const QString& line : pos.mid(1)) {
    const QByteArray bytes = line.toUtf8();
    // One argument is one line: a line end inside would make it two commands.
    if (bytes.contains('\n') || bytes.contains('\r'))
      return Usage(QStringLiteral("input: a LINE must not hold a line end"));
    if (bytes.size() > kMaxInputLine)
      return Usage(QStringLiteral("input: a LINE is at most %1 bytes").arg(kMaxInputLine));
    out += bytes + '\n';
  }

  TRuntime& rt = TRuntime::Current();
  const int64_t waitMs = timeoutS * 1000LL;
  QTcpSocket s;
  s.connectToHost(host, static_cast<quint16>(port));
  int64_t deadline = rt.TickCount() + waitMs;
  while (s.state() != QAbstractSocket::ConnectedState &&
         s.state() != QAbstractSocket::UnconnectedState && rt.TickCount() < deadline)
    rt.ProcessMessages(50);
  if (s.state() != QAbstractSocket::ConnectedState) {
    Say(QStringLiteral("no connection to the input at %1: %2")
            .arg(pos[0], s.state() == QAbstractSocket::UnconnectedState
                             ? s.errorString()
                             : QStringLiteral("timed out")));
    return exitDevice;
  }
  s.write(out);
  const int want = static_cast<int>(pos.size()) - 1;
  int got = 0;
  bool allGood = true;
  QByteArray buffer;
  deadline = rt.TickCount() + waitMs;
  while (got < want) {
    buffer += s.readAll();
    const int end = buffer.indexOf('\n');
    if (end >= 0) {
      QByteArray answer = buffer.left(end);
      buffer.remove(0, end + 1);
      if (answer.endsWith('\r')) answer.chop(1);
      CliWriteOut(QString::fromUtf8(answer) + QLatin1Char('\n'));
      allGood = allGood && (answer == "OK" || answer == "QUEUED");
      ++got;
      deadline = rt.TickCount() + waitMs;
      continue;
    }
    if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0) {
      Say(QStringLiteral("the input closed the connection after %1 of %2 answers")
              .arg(got)
              .arg(want));
      return exitDevice;
    }
    if (rt.TickCount() >= deadline) {
      Say(QStringLiteral("no answer within %1 s (%2 of %3 answered)")
              .arg(timeoutS)
              .arg(got)
              .arg(want));
      return exitDevice;
    }
    rt.ProcessMessages(static_cast<int>(std::min<int64_t>(deadline - rt.TickCount(), 100)));
  }
  s.disconnectFromHost();
  return allGood ? exitOk : exitDevice;
}
