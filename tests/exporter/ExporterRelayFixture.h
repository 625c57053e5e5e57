/*
 * A gtest fixture that starts the exporter as a child process with one relayed device, reads the
 * ports it picked from its stdout, and scrapes /metrics over a raw socket. It also runs the
 * command-line client as a second process against the relay. StartExporter must run first, because
 * Scrape, Relay and the client helpers depend on the FListen and FRelay it fills. TearDown kills
 * whichever process is still running before the base teardown.
 */
#pragma once
// The exporter executable with one relayed device "a", scraped over raw
// HTTP, and lumotune-cli clients: the relay tests' fixture.

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <cmath>
#include <functional>

#include "ScrapeSupport.h"
#include "TestSupport.h"

class ExporterRelay : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    for (QProcess* p : {&FExporter, &FClient})
      if (p->state() != QProcess::NotRunning) p->kill(), p->waitForFinished();
    TLumoRealTimeTest::TearDown();
  }

  // Starts the exporter with one device "a" relayed on a free port.
  void StartExporter(const QString& target, const QStringList& extra = {}) {
    // Port 0 in both addresses lets the exporter choose free ports; the loop below reads the
    // chosen ones back.
    QStringList args = {"exporter", "--listen",    "127.0.0.1:0", "--timeout",    "1000",
                        "--device", "a=" + target, "--relay",     "a=127.0.0.1:0"};
    FExporter.start(LUMO_CLI_EXE, args + extra);
    ASSERT_TRUE(FExporter.waitForStarted(5000));
    const int64_t end = qt.TickCount() + 5000;
    while ((FListen.isEmpty() || FRelay == 0) && qt.TickCount() < end) {
      if (!FExporter.canReadLine()) FExporter.waitForReadyRead(100);
      const QList<QByteArray> w = FExporter.readLine().trimmed().split(' ');
      if (w.value(0) == "LISTEN") FListen = QString::fromLatin1(w.value(1));
      if (w.value(0) == "RELAY") FRelay = w.value(2).split(':').value(1).toInt();
      if (w.value(0) == "INPUT") FInput = w.value(2).split(':').value(1).toInt();
    }
    ASSERT_FALSE(FListen.isEmpty());
    ASSERT_NE(FRelay, 0);
    // Waits up to 8 s for lumotune_up to reach 1, so each test begins against a device already
    // polled.
    ASSERT_EQ(Value(ScrapeUntil([](const QByteArray& t) { return Value(t, kUp) == 1; }, 8000), kUp),
              1);
  }
  QString Relay() const { return QStringLiteral("127.0.0.1:%1").arg(FRelay); }

  QByteArray Scrape() {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, FListen.section(':', 1).toUShort());
    s.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray got;
    const int64_t end = qt.TickCount() + 3000;
    // Reads until the exporter closes the connection or 3 s pass; the final readAll catches bytes
    // that arrived with the close.
    while (s.state() != QAbstractSocket::UnconnectedState && qt.TickCount() < end) {
      qt.ProcessMessages(10);
      got += s.readAll();
    }
    return got + s.readAll();
  }
  static double Value(const QByteArray& text, const QString& series) {
    return MetricValue(text, series);
  }
  QByteArray ScrapeUntil(const std::function<bool(const QByteArray&)>& pred, int timeoutMs) {
    return ScrapeUntilHolds(
        qt, [this] { return Scrape(); }, pred, timeoutMs, 50);
  }

  // lumotune-cli with args, started in FClient.
  void StartClient(const QStringList& args) {
    FClient.start(LUMO_CLI_EXE, args + QStringList{"--ini", NoIni()});
    ASSERT_TRUE(FClient.waitForStarted(5000));
  }
  // Waits for FClient while scraping; the scrapes it saw.
  QList<QByteArray> WaitClient(int timeoutMs = 60000) {
    QList<QByteArray> seen;
    const int64_t end = qt.TickCount() + timeoutMs;
    // Scrapes about every 200 ms while the client runs, so tests can check the metrics during its
    // session.
    while (FClient.state() != QProcess::NotRunning && qt.TickCount() < end) {
      seen << Scrape();
      FClient.waitForFinished(200);
    }
    EXPECT_EQ(FClient.state(), QProcess::NotRunning);
    return seen;
  }
  // A crashed or killed client gives -1, so it cannot pass as exit code 0.
  int ClientRc() { return FClient.exitStatus() == QProcess::NormalExit ? FClient.exitCode() : -1; }
  QString ClientErr() { return QString::fromUtf8(FClient.readAllStandardError()); }
  // lumotune-cli run to its end; its exit code.
  int RunCli(const QStringList& args) {
    StartClient(args);
    WaitClient();
    EXPECT_EQ(ClientRc(), 0) << args.join(' ').toStdString() << "\n" << ClientErr().toStdString();
    return ClientRc();
  }
  QString NoIni() {
    const QString f = TempPath("init.ini");
    // Creates the empty file once and reuses it, so the client is always handed an existing, empty
    // ini.
    if (!QFile::exists(f)) QFile(f).open(QIODevice::WriteOnly);
    return f;
  }
  QString ExporterLog() {
    // Reading stderr consumes it, so the text is appended to FLog to keep earlier output for later
    // calls.
    FLog += QString::fromUtf8(FExporter.readAllStandardError());
    return FLog;
  }

  static inline const QString kUp = QStringLiteral("lumotune_up{device=\"a\"}");
  static inline const QString kClient =
      QStringLiteral("lumotune_relay_client_connected{device=\"a\"}");
  static inline const QString kLevel =
      QStringLiteral("lumotune_level_db{device=\"a\",meter=\"output\",channel=\"left\"}");
  static inline const QString kLast =
      QStringLiteral("lumotune_last_reply_timestamp_seconds{device=\"a\"}");

  QProcess FExporter, FClient;
  QString FListen, FLog;
  // Stays 0 until a RELAY line is parsed; StartExporter asserts it changed.
  int FRelay = 0;
  int FInput = 0;  // the automation input's port, when asked for
};
