// Guards lumotune-cli as installed: the real executable's argument parsing and exit codes, and
// its device sessions over a real TCP connection and a pseudo-terminal to lumotune-sim. What
// the commands do is guarded in-process (CliCommandsTest.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <csignal>

#include "FirmwareTestUtil.h"
#include "ProcIni.h"
#include "TIniDocument.h"
#include "TQtRuntime.h"
#include "TSimDevice.h"
#include "TestSupport.h"

namespace {

struct TRun {
  int rc = -1;
  QString out, err;
  qint64 ms = 0;
};

class CliEndToEnd : public TLumoTest {
 protected:
  void TearDown() override {
    for (auto& s : sims)
      if (s->state() != QProcess::NotRunning) s->kill(), s->waitForFinished(2000);
    TLumoTest::TearDown();
  }

  // Starts a simulator on a free TCP port; returns "127.0.0.1:port".
  QString StartSim(const QStringList& extra = {}) {
    auto p = std::make_unique<QProcess>();
    p->start(LUMO_SIM_EXE, QStringList{"--tcp", "0", "--latency", "0"} + extra);
    EXPECT_TRUE(p->waitForStarted(5000));
    QString port;
    while (port.isEmpty() && p->waitForReadyRead(5000))
      while (p->canReadLine()) {
        const QList<QByteArray> w = p->readLine().trimmed().split(' ');
        if (w.size() == 2 && w[0] == "TCP") port = QString::fromLatin1(w[1]);
      }
    EXPECT_FALSE(port.isEmpty()) << p->readAllStandardError().toStdString();
    sims.push_back(std::move(p));
    return "127.0.0.1:" + port;
  }
  // Stops the newest simulator so it saves its --state.
  void StopSim() {
    QProcess& p = *sims.back();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    EXPECT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
  }

  TRun Run(const QStringList& args, int timeoutMs = 30000,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(LUMO_CLI_EXE, args + QStringList{"--ini", NoIni()});
    // Events are handled meanwhile, for a proxy in this process.
    TQtRuntime qt;
    while (p.state() != QProcess::NotRunning && t.elapsed() < timeoutMs) qt.ProcessMessages(20);
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    if (p.state() != QProcess::NotRunning) p.kill(), p.waitForFinished(2000);
    TRun r;
    r.ms = t.elapsed();
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  // An empty settings file, so the stored passcode of the machine plays no part.
  QString NoIni() {
    const QString f = TempPath("init.ini");
    if (!QFile::exists(f)) QFile(f).open(QIODevice::WriteOnly);
    return f;
  }
  TRun Ok(const QStringList& args) {
    TRun r = Run(args);
    EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return r;
  }

  static TSimDevice LoadState(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    TSimDevice d;
    EXPECT_TRUE(d.LoadState(f.readAll()));
    return d;
  }
  std::vector<std::unique_ptr<QProcess>> sims;
};

TEST_F(CliEndToEnd, BadUsage_Exit2WithOneLineReason) {
  const QList<QStringList> cases = {
      {},
      {"--tcp", "127.0.0.1:1", "bogus"},
      {"info"},  // no connection
      {"--tcp", "127.0.0.1", "--udp", "127.0.0.1", "info"},
      {"--tcp", "127.0.0.1:70000", "info"},
      {"--tcp", "127.0.0.1", "--passcode", "12345", "info"},
      {"--tcp", "127.0.0.1", "passcode", "change", "12a4"},
      {"--tcp", "127.0.0.1", "preset", "store", "8"},
      {"--tcp", "127.0.0.1", "meters", "--count", "0"},
      {"--tcp", "127.0.0.1", "info", "--frobnicate"},
      {"--tcp", "127.0.0.1", "rds", "write", "/nonexistent/x.rds"},
      {"--tcp", "127.0.0.1", "station-id", "SEVENTEEN CHARSXX"},
  };
  for (const QStringList& c : cases) {
    const TRun r = Run(c, 5000);
    EXPECT_EQ(r.rc, 2) << c.join(' ').toStdString();
    if (!c.isEmpty()) {
      EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.err.toStdString();
    }
    EXPECT_LT(r.ms, 2000) << "nothing is sent on bad usage";
  }
  EXPECT_EQ(Run({"--help"}).rc, 0);
  EXPECT_TRUE(Run({"rds", "--help"}).out.contains("rds write FILE.rds"));
}

TEST_F(CliEndToEnd, UnreachableTcpDevice_Exit1NamingWhatFailed) {
  QTcpServer probe;  // a port nobody listens on
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString closed = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  const TRun r = Run({"--tcp", closed, "info"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.err.contains("cannot open TCP " + closed)) << r.err.toStdString();
  EXPECT_LT(r.ms, 7000) << "the open waits 5000 ms at most";
}

// A session over a real socket: identity as JSON on stdout, and the setup
// read into a file the process writes, as the device's saved state holds it.
TEST_F(CliEndToEnd, TcpInfoAndSetupRead_SupportedAndTheFileHoldsTheDevicesSetup) {
  const QString state = TempPath("sim.state"), sys = TempPath("site.varkosys");
  const QString dev = StartSim({"--state", state, "--flags", "0x41"});
  const QJsonObject o =
      QJsonDocument::fromJson(Ok({"--tcp", dev, "info", "--json"}).out.toUtf8()).object();
  EXPECT_TRUE(o["supported"].toBool());
  EXPECT_EQ(o["model_flags"].toInt(), 0x41);
  Ok({"--tcp", dev, "setup", "read", sys});
  StopSim();
  TProcSetup setup;
  const QByteArray held = LoadState(state).Setup;
  ASSERT_EQ(held.size(), int(sizeof setup.Bytes));
  std::copy_n(held.constData(), held.size(), reinterpret_cast<char*>(setup.Bytes));
  TIniDocument expected;
  TProcModel model;
  model.IsMpx = model.HasRds = model.Conform32xx = true;
  WriteSetupIni(setup, expected, model);
  const TIniDocument got(sys);
  ASSERT_GT(expected.Keys("ProcSetup").size(), 20);
  for (const QString& k : expected.Keys("ProcSetup"))
    EXPECT_EQ(got.ReadBytes("ProcSetup", k), expected.ReadBytes("ProcSetup", k)) << k.toStdString();
}

// The serial path: a pseudo-terminal as the port, a preset list read over it.
TEST_F(CliEndToEnd, PtyLink_PresetListReadOverTheSerialPort) {
  auto p = std::make_unique<QProcess>();
  p->start(LUMO_SIM_EXE, {"--pty", "--latency", "0"});
  ASSERT_TRUE(p->waitForStarted(5000));
  QString pty;
  while (pty.isEmpty() && p->waitForReadyRead(5000))
    while (p->canReadLine()) {
      const QList<QByteArray> w = p->readLine().trimmed().split(' ');
      if (w.size() == 2 && w[0] == "PTY") pty = QString::fromLatin1(w[1]);
    }
  sims.push_back(std::move(p));
  ASSERT_FALSE(pty.isEmpty());
  const TRun r = Ok({"--serial", pty, "preset", "list"});
  const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), 19) << r.out.toStdString();
  EXPECT_EQ(r.out.count(" * "), 1) << "one preset on air\n" << r.out.toStdString();
}

}  // namespace
