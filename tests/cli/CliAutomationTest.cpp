// Guards the two commands a station's scripts and timers call: "rds set"
// must exit 0 only when the device holds the entry, and "input" must exit 0
// only when every line was taken, and never hang on a silent input.
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include "TSimDevice.h"
#include "TSimProcess.h"
#include "TestSupport.h"

namespace {

// Runs the command-line executable as a child process while pumping this test's event loop, so
// servers living in the test can answer it during the run.
class CliAutomation : public TLumoRealTimeTest {
 protected:
  struct TRun {
    // Stays -1 when the process crashed or had to be killed, so such a run never passes for an
    // exit code of 0, 1 or 2.
    int rc = -1;
    QString out, err;
    int64_t ms = 0;
  };
  TRun Run(const QStringList& args) {
    QProcess p;
    const int64_t start = qt.TickCount();
    p.start(LUMO_CLI_EXE, args);
    // The scripted input below answers meanwhile.
    while (p.state() != QProcess::NotRunning && qt.TickCount() - start < 20000)
      qt.ProcessMessages(10);
    // After the 20 s bound the process is killed; it then does not end in a normal exit, so rc
    // below becomes -1.
    if (p.state() != QProcess::NotRunning) p.kill(), p.waitForFinished(2000);
    TRun r;
    r.ms = qt.TickCount() - start;
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
};

TEST_F(CliAutomation, RdsSet_EntryReadBackAndTheDeviceHoldsIt) {
  TSimProcess sim(LUMO_SIM_EXE);
  const QString state = TempPath("sim.state");
  // Port 0 lets the simulator pick a free port, read back through TcpPort(); the state file is how
  // the device contents are checked after it stops.
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--latency", "0", "--state", state}));
  const QString dev = QStringLiteral("127.0.0.1:%1").arg(sim.TcpPort());
  const QString ini = TempPath("init.ini");
  ASSERT_TRUE(WriteWholeFile(ini, ""));
  const QStringList conn = {"--tcp", dev, "--ini", ini, "--passcode", "7391"};

  TRun r = Run(conn + QStringList{"rds", "set", "rt", "1",
                                  QStringLiteral("Zo\u00EB Br\u00FChl \u2013 Caf\u00E9 Noir"),
                                  "--duration", "2"});
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  r = Run(conn + QStringList{"rds", "set", "ps", "3", QStringLiteral("\u0141\u00F3d\u017A")});
  EXPECT_EQ(r.rc, 0) << r.err.toStdString();
  // The stderr line names what the device gets: the character the code page cannot carry arrives
  // as '?'.
  EXPECT_TRUE(r.err.contains(QStringLiteral("PS 3 gets \"?\u00F3dz\""))) << r.err.toStdString();
  // Each of these must be refused with exit 2: entry 25, duration 256, the unknown kind "af", a
  // missing text, and "rds read" given a duration.
  for (const QStringList& bad :
       {QStringList{"rds", "set", "ps", "25", "x"},
        QStringList{"rds", "set", "rt", "1", "x", "--duration", "256"},
        QStringList{"rds", "set", "af", "1", "x"}, QStringList{"rds", "set", "rt", "1"},
        QStringList{"rds", "read", "x.rds", "--duration", "3"}}) {
    r = Run(conn + bad);
    EXPECT_EQ(r.rc, 2) << bad.join(' ').toStdString() << "\n" << r.err.toStdString();
  }
  ASSERT_EQ(sim.Stop(), 0);
  TSimDevice d;
  // The saved state is loaded only after Stop() returned 0.
  ASSERT_TRUE(d.LoadState(ReadWholeFile(state)));
  // The device keeps the text in its 8-bit code page, and the byte after the 64 text characters
  // holds the duration given above.
  EXPECT_EQ(d.Rt[0].left(21), QByteArray("Zo\xEB Br\xFChl \x96 Caf\xE9 Noir"));
  EXPECT_EQ(uint8_t(d.Rt[0][64]), 2);
  // The PS entry is padded with blanks to its eight bytes.
  EXPECT_EQ(d.Ps[2].left(8), QByteArray("?\xF3"
                                        "dz    "));
}

TEST_F(CliAutomation, Input_ExitCodeByTheAnswersAndATimeoutOnSilence) {
  // An input that answers from a script; a line it has no answer for stays
  // unanswered.
  QHash<QByteArray, QByteArray> answers = {
      {"RT=a", "OK"}, {"PS=b", "QUEUED"}, {"X", "ERR unknown command"}, {"RT=c", "SUPERSEDED"}};
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QList<QByteArray> received;
  // Each received line is recorded; only lines found in the answer table get a reply, so "silent"
  // is never answered.
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = server.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
      while (s->canReadLine()) {
        const QByteArray line = s->readLine().trimmed();
        received << line;
        if (answers.contains(line)) s->write(answers[line] + "\n");
      }
    });
  });
  const QString at = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
  const struct {
    QStringList args;
    int rc;
  } kCases[] = {
      {{at, "RT=a", "PS=b"}, 0},
      {{at, "RT=a", "X"}, 1},
      {{at, "RT=c"}, 1},
      {{at, "--timeout", "1", "RT=a", "silent"}, 1},
      {{at}, 2},
      {{"no-port", "RT=a"}, 2},
      {{at, "RT=a\nPRESET=1"}, 2},
      {{at, "--timeout", "0", "RT=a"}, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun r = Run(QStringList{"input"} + c.args);
    EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
    // Every case, the one-second timeout included, must end well inside 5 s.
    EXPECT_LT(r.ms, 5000);
  }
  EXPECT_EQ(received.count("PRESET=1"), 0) << "a refused command line sends nothing";

  // With nothing listening, the connection is refused and the run exits 1.
  server.close();  // nobody listens any more
  const TRun r = Run({"input", at, "RT=a"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains("no connection")) << r.err.toStdString();
}

}  // namespace
