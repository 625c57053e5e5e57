// Guards the exporter as a monitoring system meets it: the real executable
// watching simulators, scraped over HTTP. Risks: a dead or silent device that
// stalls the others or keeps showing up 1, a scrape Prometheus refuses, a
// garbled request that stops the exporter, a passcode that leaks.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

#include "PromtoolCheck.h"
#include "ScrapeSupport.h"
#include "TSimProcess.h"
#include "TestSupport.h"

namespace {
class Exporter : public TLumoRealTimeTest {
 protected:
  void TearDown() override {
    if (FExporter.state() != QProcess::NotRunning) FExporter.kill(), FExporter.waitForFinished();
    TLumoRealTimeTest::TearDown();
  }

  // Starts the exporter and returns its "127.0.0.1:port".
  QString StartExporter(const QStringList& devices, const QProcessEnvironment& env) {
    QStringList args = {"exporter", "--listen", "127.0.0.1:0", "--timeout", "1000"};
    for (const QString& d : devices) args << "--device" << d;
    FExporter.setProcessEnvironment(env);
    FExporter.start(LUMO_CLI_EXE, args);
    EXPECT_TRUE(FExporter.waitForStarted(5000));
    const int64_t end = qt.TickCount() + 5000;
    while (!FExporter.canReadLine() && qt.TickCount() < end) FExporter.waitForReadyRead(100);
    const QByteArray line = FExporter.readLine().trimmed();
    EXPECT_TRUE(line.startsWith("LISTEN ")) << line.constData();
    return QString::fromLatin1(line.mid(7));
  }

  // GET with Qt's HTTP client; empty on failure.
  QByteArray Get(const QString& url, int* status = nullptr) {
    QNetworkAccessManager nam;
    QNetworkReply* r = nam.get(QNetworkRequest(QUrl(url)));
    const int64_t end = qt.TickCount() + 5000;
    while (!r->isFinished() && qt.TickCount() < end) qt.ProcessMessages(20);
    if (status) *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = r->readAll();
    delete r;
    return body;
  }
  QByteArray Scrape() { return Get("http://" + FAddress + "/metrics"); }

  // The sample value of a series, NaN when absent.
  static double Value(const QByteArray& text, const QString& series) {
    return MetricValue(text, series);
  }
  static QString Up(const QString& dev) {
    return QStringLiteral("lumotune_up{device=\"%1\"}").arg(dev);
  }
  static QString Last(const QString& dev) {
    return QStringLiteral("lumotune_last_reply_timestamp_seconds{device=\"%1\"}").arg(dev);
  }

  // Scrapes until pred holds or timeoutMs passes; the last scrape.
  QByteArray ScrapeUntil(const std::function<bool(const QByteArray&)>& pred, int timeoutMs) {
    return ScrapeUntilHolds(
        qt, [this] { return Scrape(); }, pred, timeoutMs, 100);
  }

  QByteArray Raw(const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, FAddress.section(':', 1).toUShort());
    s.write(request);
    QByteArray got;
    const int64_t end = qt.TickCount() + 3000;
    while (s.state() != QAbstractSocket::UnconnectedState && qt.TickCount() < end) {
      qt.ProcessMessages(20);
      got += s.readAll();
    }
    return got + s.readAll();
  }

  QProcess FExporter;
  QString FAddress;
};

int ClosedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();  // closed again when s goes
}
}  // namespace

TEST_F(Exporter, TwoSimsClosedPortAndSilentDevice_LiveOnesUpDeadOnesZero) {
  TSimProcess loud(LUMO_SIM_EXE), other(LUMO_SIM_EXE), silent(LUMO_SIM_EXE);
  ASSERT_TRUE(loud.Start({"--tcp", "0", "--flags", "0x01"}));  // 30-byte records: loudness
  ASSERT_TRUE(other.Start({"--tcp", "0", "--passcode", "2468"}));
  ASSERT_TRUE(silent.Start({"--tcp", "0", "--silent"}));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("LUMOTUNE_PASSCODE");
  env.insert("LUMOTUNE_PASSCODE_OTHER", "2468");
  FAddress = StartExporter({QStringLiteral("loud=tcp:127.0.0.1:%1").arg(loud.TcpPort()),
                            QStringLiteral("other=tcp:127.0.0.1:%1").arg(other.TcpPort()),
                            QStringLiteral("closed=tcp:127.0.0.1:%1").arg(ClosedPort()),
                            QStringLiteral("silent=tcp:127.0.0.1:%1").arg(silent.TcpPort())},
                           env);

  // The silent device's ten-second identity wait holds up nobody.
  const int64_t t0 = qt.TickCount();
  const QString lufs = "lumotune_loudness_lufs{device=\"loud\"}";
  QByteArray first = ScrapeUntil(
      [&](const QByteArray& t) {
        return Value(t, Up("loud")) == 1 && Value(t, Up("other")) == 1 &&
               !std::isnan(Value(t, lufs));
      },
      8000);
  ASSERT_EQ(Value(first, Up("loud")), 1) << first.constData();
  ASSERT_EQ(Value(first, Up("other")), 1) << first.constData();
  EXPECT_LT(qt.TickCount() - t0, 5000);
  EXPECT_EQ(Value(first, Up("closed")), 0);
  EXPECT_EQ(Value(first, Up("silent")), 0);
  EXPECT_TRUE(std::isnan(Value(first, Last("closed"))));
  EXPECT_TRUE(first.contains("lumotune_device_info{device=\"loud\",product=\""));
  EXPECT_FALSE(std::isnan(Value(first, lufs)));
  EXPECT_FALSE(std::isnan(Value(first, "lumotune_active_preset{device=\"other\"}")));
  EXPECT_FALSE(first.contains("2468")) << "the passcode never shows";

  const QString promtool = PromtoolPath();
  if (promtool.isEmpty()) {
    std::printf("promtool not installed: format check skipped (scripts/deps installs it)\n");
  } else {
    QString out;
    EXPECT_TRUE(PromtoolAccepts(promtool, first, &out)) << qPrintable(out);
  }

  // Values move: newer replies, and the simulated meters change.
  qt.ProcessMessages(0);
  const QString level = "lumotune_level_db{device=\"loud\",meter=\"output\",channel=\"left\"}";
  const QByteArray later = ScrapeUntil(
      [&](const QByteArray& t) {
        return Value(t, Last("other")) > Value(first, Last("other")) &&
               Value(t, level) != Value(first, level);
      },
      3000);
  EXPECT_GT(Value(later, Last("loud")), Value(first, Last("loud")));
  EXPECT_GT(Value(later, Last("other")), Value(first, Last("other")));
  EXPECT_NE(Value(later, level), Value(first, level));

  // Garbled, oversized and stray requests get a clean 4xx; serving goes on.
  int status = 0;
  Get("http://" + FAddress + "/", &status);
  EXPECT_EQ(status, 404);
  EXPECT_TRUE(Raw("NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400 "));
  EXPECT_TRUE(Raw("GET /metrics HTTP/1.1\r\nX: " + QByteArray(20000, 'x') + "\r\n\r\n")
                  .startsWith("HTTP/1.1 431 "));
  EXPECT_EQ(Value(Scrape(), Up("other")), 1);

  // A simulator dies: down within a second or two (well inside a scrape
  // interval), while the other keeps updating.
  ::kill(static_cast<pid_t>(loud.Process().processId()), SIGKILL);
  const int64_t killed = qt.TickCount();
  const QByteArray before = Scrape();
  const QByteArray after =
      ScrapeUntil([](const QByteArray& t) { return Value(t, Up("loud")) == 0; }, 5000);
  EXPECT_EQ(Value(after, Up("loud")), 0);
  EXPECT_LT(qt.TickCount() - killed, 3000);
  EXPECT_TRUE(std::isnan(Value(after, level))) << "no stale meters of a dead device";
  const QByteArray still = ScrapeUntil(
      [&](const QByteArray& t) { return Value(t, Last("other")) > Value(before, Last("other")); },
      2000);
  EXPECT_GT(Value(still, Last("other")), Value(before, Last("other")));
  EXPECT_EQ(Value(still, Up("other")), 1);

  ::kill(static_cast<pid_t>(FExporter.processId()), SIGTERM);
  EXPECT_TRUE(FExporter.waitForFinished(5000));
  EXPECT_EQ(FExporter.exitCode(), 0);
  const QByteArray log = FExporter.readAllStandardError();
  EXPECT_FALSE(log.contains("2468")) << log.constData();
  EXPECT_TRUE(log.contains("loud: the connection was lost")) << log.constData();
}
