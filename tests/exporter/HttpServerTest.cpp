// Guards the exporter's HTTP side: a scrape that gets the wrong answer (or a
// gzip stream that is not the text), or a stray, garbled, huge, idle or slow
// request that stops the exporter from serving.

#include <zlib.h>

#include <QTcpSocket>

#include "PromtoolCheck.h"
#include "THttpMetricsServer.h"
#include "TPromText.h"
#include "TestSupport.h"

namespace {
// The text inside a gzip stream; empty when it is not one whole stream.
QByteArray Gunzip(const QByteArray& packed) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  QByteArray out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, static_cast<qsizetype>(sizeof buf - z.avail_out));
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : QByteArray();
}

class HttpServer : public TLumoRealTimeTest {
 protected:
  void Start(const THttpMetricsServer::TLimits& limits = {}) {
    FServer = std::make_unique<THttpMetricsServer>([this] { return Body; }, limits);
    ASSERT_TRUE(FServer->Listen(QHostAddress::LocalHost, 0)) << qPrintable(FServer->Error());
  }
  // Sends request and returns all the server wrote until it closed (or the
  // deadline passed).
  QByteArray Exchange(const QByteArray& request, int deadlineMs = 3000) {
    QTcpSocket c;
    c.connectToHost(QHostAddress::LocalHost, FServer->Port());
    c.write(request);
    return Collect(c, deadlineMs);
  }
  QByteArray Collect(QTcpSocket& c, int deadlineMs) {
    QByteArray got;
    const int64_t end = qt.TickCount() + deadlineMs;
    while (qt.TickCount() < end) {
      qt.ProcessMessages(20);
      got += c.readAll();
      if (c.state() == QAbstractSocket::UnconnectedState) break;
    }
    return got + c.readAll();
  }
  // The server lets a connection go once its client has closed as well.
  bool AllClosed() {
    const int64_t end = qt.TickCount() + 1000;
    while (FServer->OpenConnections() > 0 && qt.TickCount() < end) qt.ProcessMessages(10);
    return FServer->OpenConnections() == 0;
  }
  static QByteArray Status(const QByteArray& response) {
    return response.left(response.indexOf("\r\n"));
  }

  QByteArray Body = "lumotune_up{device=\"a\"} 1\n";
  std::unique_ptr<THttpMetricsServer> FServer;
};
}  // namespace

TEST_F(HttpServer, RequestHeads_AnsweredByPathMethodAndForm) {
  Start();
  const struct {
    const char* head;
    const char* status;
    bool body;
  } kCases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", true},
      {"GET /metrics?name[]=up HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK", true},
      {"GET /metrics HTTP/1.1\n\n", "HTTP/1.1 200 OK", true},
      {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
      {"GET /metrics/../etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", false},
      {"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
       false},
      {"GET /metrics HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
      {"GET metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
      {"\x16\x03\x01\x02\x00\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
      {"GET /metrics HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request", false},
  };
  for (const auto& k : kCases) {
    const QByteArray r = FServer->Answer(k.head);
    EXPECT_EQ(Status(r), k.status) << k.head;
    EXPECT_EQ(r.endsWith(Body), k.body) << k.head;
    EXPECT_TRUE(r.contains("\r\nConnection: close\r\n")) << k.head;
  }
  EXPECT_TRUE(FServer->Answer("GET /metrics HTTP/1.1\r\n\r\n")
                  .contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
  EXPECT_TRUE(FServer->Answer("PUT /metrics HTTP/1.1\r\n\r\n").contains("Allow: GET, HEAD\r\n"));
}

TEST_F(HttpServer, ScrapeOverSocket_WholeAnswerThenClosed) {
  Start();
  const QByteArray r = Exchange("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(Status(r), "HTTP/1.1 200 OK");
  EXPECT_TRUE(r.endsWith("\r\n\r\n" + Body)) << r.constData();
  EXPECT_TRUE(r.contains("Content-Length: " + QByteArray::number(Body.size())));
  EXPECT_TRUE(AllClosed());
}

TEST_F(HttpServer, OversizedOrIdleRequest_Clean4xxAndStillServing) {
  THttpMetricsServer::TLimits limits;
  limits.MaxRequestBytes = 1024;
  limits.RequestTimeoutMs = 300;
  Start(limits);

  // A request head that never ends, sent in pieces.
  QTcpSocket big;
  big.connectToHost(QHostAddress::LocalHost, FServer->Port());
  big.write("GET /metrics HTTP/1.1\r\n");
  for (int i = 0; i < 40; ++i) big.write("X-Filler: " + QByteArray(100, 'a') + "\r\n");
  EXPECT_EQ(Status(Collect(big, 3000)), "HTTP/1.1 431 Request Header Fields Too Large");

  // A client that connects and says nothing.
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, FServer->Port());
  const int64_t t0 = qt.TickCount();
  EXPECT_EQ(Status(Collect(idle, 3000)), "HTTP/1.1 408 Request Timeout");
  EXPECT_LT(qt.TickCount() - t0, 2000);

  EXPECT_EQ(Status(Exchange("GET /metrics HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(AllClosed());
}

TEST_F(HttpServer, TooManyOpenConnections_OldestWaitingGivesWay503OnlyWhenAllAnswered) {
  THttpMetricsServer::TLimits limits;
  limits.MaxConnections = 2;
  limits.RequestTimeoutMs = 1500;
  limits.LingerMs = 1500;
  Start(limits);
  QTcpSocket a, b;
  for (QTcpSocket* s : {&a, &b}) {
    s->connectToHost(QHostAddress::LocalHost, FServer->Port());
    const int64_t end = qt.TickCount() + 2000;
    while (FServer->OpenConnections() < (s == &a ? 1 : 2) && qt.TickCount() < end)
      qt.ProcessMessages(10);
  }
  ASSERT_EQ(FServer->OpenConnections(), 2);

  // Full of clients without a request: the one that waited longest (a) is
  // closed for the scrape; b keeps its place.
  EXPECT_EQ(Status(Exchange("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 1000)), "HTTP/1.1 200 OK");
  qt.ProcessMessages(50);
  EXPECT_EQ(a.state(), QAbstractSocket::UnconnectedState);
  EXPECT_EQ(b.state(), QAbstractSocket::ConnectedState);
  b.abort();
  ASSERT_TRUE(AllClosed());

  // Two answered clients that do not close hold their places until the
  // linger ends; a newcomer meanwhile gets its 503, not a reset.
  QTcpSocket c, d;
  for (QTcpSocket* s : {&c, &d}) {
    s->connectToHost(QHostAddress::LocalHost, FServer->Port());
    s->write("GET /metrics HTTP/1.1\r\n\r\n");
  }
  const int64_t end = qt.TickCount() + 2000;
  while ((c.bytesAvailable() == 0 || d.bytesAvailable() == 0) && qt.TickCount() < end)
    qt.ProcessMessages(10);
  EXPECT_EQ(Status(Exchange("GET /metrics HTTP/1.1\r\n\r\n", 1000)),
            "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(Status(c.readAll()), "HTTP/1.1 200 OK") << "the answered ones keep their answers";
  EXPECT_EQ(Status(d.readAll()), "HTTP/1.1 200 OK");
}

// The local scraper shares 127.0.0.1 with every local program: 80 clients
// that hold connections without finishing their requests (40 from the
// scraper's own address, 40 from other loopback addresses, coming back when
// closed) must leave nearly every scrape answered.
TEST_F(HttpServer, EightySlowClientsHalfFromTheScrapersAddress_ScrapesAnswered) {
  Start();
  std::vector<std::unique_ptr<QTcpSocket>> slow(80);
  auto keepSlow = [&] {
    for (size_t i = 0; i < slow.size(); ++i) {
      auto& c = slow[i];
      if (c && c->state() != QAbstractSocket::UnconnectedState) continue;
      c = std::make_unique<QTcpSocket>();
      const QString from =
          i < 40 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.1.%1").arg(i - 39);
      c->bind(QHostAddress(from), 0);
      c->connectToHost(QHostAddress::LocalHost, FServer->Port());
      c->write("GET /metrics HTTP/1.1\r\n");  // and never the end
    }
  };
  const int64_t settle = qt.TickCount() + 300;
  while (qt.TickCount() < settle) keepSlow(), qt.ProcessMessages(10);
  ASSERT_GE(FServer->OpenConnections(), 40);

  int answered = 0;
  for (int i = 0; i < 30; ++i) {
    QTcpSocket scraper;
    scraper.connectToHost(QHostAddress::LocalHost, FServer->Port());
    scraper.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const int64_t t0 = qt.TickCount();
    QByteArray got;
    while (scraper.state() != QAbstractSocket::UnconnectedState && qt.TickCount() - t0 < 1000) {
      keepSlow();
      qt.ProcessMessages(5);
      got += scraper.readAll();
    }
    got += scraper.readAll();
    answered += Status(got) == "HTTP/1.1 200 OK" && got.endsWith(Body);
  }
  EXPECT_GE(answered, 29);
  EXPECT_GE(FServer->OpenConnections(), 40) << "the slow clients still hold their places";
}

TEST_F(HttpServer, GzipAccepted_OneGzipStreamOfTheSameText) {
  const struct {
    const char* acceptEncoding;
    bool gzip;
  } kCases[] = {
      {"gzip", true},
      {"GZIP, deflate", true},
      {"deflate, gzip;q=0.5", true},
      {"*", true},
      {"x-gzip", true},
      {"gzip;q=0", false},
      {"*, gzip;q=0", false},
      {"deflate", false},
      {"identity", false},
      {"", false},
  };
  for (const auto& k : kCases) {
    const QByteArray head =
        "GET /metrics HTTP/1.1\r\nAccept-Encoding: " + QByteArray(k.acceptEncoding) + "\r\n\r\n";
    EXPECT_EQ(THttpMetricsServer::AcceptsGzip(head), k.gzip) << k.acceptEncoding;
  }
  EXPECT_FALSE(THttpMetricsServer::AcceptsGzip("GET /metrics HTTP/1.1\r\n\r\n"));

  // 200 devices with meters, as Prometheus asks for them.
  QList<TDeviceMetrics> devices;
  for (int i = 0; i < 200; ++i) {
    TDeviceMetrics d;
    d.Name = QStringLiteral("site-%1").arg(i);
    d.Up = d.HasMeters = d.HasRelay = true;
    d.Product = QStringLiteral("LUMO FM-4");
    d.Firmware = QStringLiteral("3.2.0.0");
    d.LastReplyUnix = 1.7e9 + i;
    d.Meters.Levels[3][0] = -i / 10.0;
    d.ActivePreset = i % 19;
    devices << d;
  }
  Body = RenderPrometheus(devices);
  ASSERT_GT(Body.size(), 200000);
  Start();
  const QByteArray r = Exchange(
      "GET /metrics HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\nUser-Agent: "
      "Prometheus/2.45.0\r\n\r\n");
  ASSERT_EQ(Status(r), "HTTP/1.1 200 OK");
  const int split = r.indexOf("\r\n\r\n") + 4;
  const QByteArray headers = r.left(split), packed = r.mid(split);
  EXPECT_TRUE(headers.contains("\r\nContent-Encoding: gzip\r\n")) << headers.constData();
  EXPECT_TRUE(headers.contains("\r\nContent-Length: " + QByteArray::number(packed.size())));
  ASSERT_GE(packed.size(), 10);
  EXPECT_EQ(packed.left(2), QByteArray("\x1f\x8b")) << "a gzip member";
  EXPECT_LT(packed.size(), Body.size() / 5);
  const QByteArray text = Gunzip(packed);
  EXPECT_EQ(text, Body);
  const QString promtool = PromtoolPath();
  if (!promtool.isEmpty()) {
    QString complaints;
    EXPECT_TRUE(PromtoolAccepts(promtool, text, &complaints)) << complaints.toStdString();
  }
  // Without the header the same text comes plain.
  const QByteArray plain = Exchange("GET /metrics HTTP/1.1\r\n\r\n");
  EXPECT_FALSE(plain.contains("Content-Encoding"));
  EXPECT_TRUE(plain.endsWith(Body));
}

// Slow clients that trickle their requests and come back when timed out must
// not keep the scraper out: with the default limits every scrape is answered
// within 2 s.
TEST_F(HttpServer, TwentySlowClients_EveryScrapeAnsweredWithin2s) {
  Start();
  struct TSlow {
    std::unique_ptr<QTcpSocket> s;
    int64_t next = 0;
  };
  std::vector<TSlow> slow(20);
  int reconnects = 0;
  auto keepSlow = [&] {
    const int64_t now = qt.TickCount();
    for (TSlow& c : slow) {
      if (!c.s || c.s->state() == QAbstractSocket::UnconnectedState) {
        if (c.s) ++reconnects;
        c.s = std::make_unique<QTcpSocket>();
        c.s->connectToHost(QHostAddress::LocalHost, FServer->Port());
        c.s->write("GET /metrics HTTP/1.1\r\n");
        c.next = now + 300;
      } else if (now >= c.next) {
        c.s->readAll();
        c.s->write("X-Slow: 1\r\n");  // a header every 300 ms, never the end
        c.next = now + 300;
      }
    }
  };
  const int64_t settle = qt.TickCount() + 300;
  while (qt.TickCount() < settle) keepSlow(), qt.ProcessMessages(10);
  ASSERT_GE(FServer->OpenConnections(), 20);

  // Until twenty scrapes have been answered and every slow client has been
  // timed out once; on a loaded machine that takes longer than the usual 6 s.
  int scrapes = 0;
  const int64_t end = qt.TickCount() + 30000;
  while ((scrapes < 20 || reconnects < 20) && qt.TickCount() < end) {
    QTcpSocket scraper;
    scraper.connectToHost(QHostAddress::LocalHost, FServer->Port());
    scraper.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const int64_t t0 = qt.TickCount();
    QByteArray got;
    while (scraper.state() != QAbstractSocket::UnconnectedState && qt.TickCount() - t0 < 2000) {
      keepSlow();
      qt.ProcessMessages(5);
      got += scraper.readAll();
    }
    got += scraper.readAll();
    ++scrapes;
    EXPECT_EQ(Status(got), "HTTP/1.1 200 OK") << "scrape " << scrapes;
    EXPECT_TRUE(got.endsWith(Body)) << "scrape " << scrapes;
    EXPECT_LT(qt.TickCount() - t0, 2000) << "scrape " << scrapes;
    const int64_t pause = qt.TickCount() + 200;
    while (qt.TickCount() < pause) keepSlow(), qt.ProcessMessages(10);
  }
  EXPECT_GE(scrapes, 20);
  EXPECT_GE(reconnects, 20) << "the slow clients were timed out and came back";
}

TEST(HttpListen, AddressForms_ParsedOrRefused) {
  const struct {
    const char* text;
    bool ok;
    const char* address;
    int port;
  } kCases[] = {
      {"127.0.0.1:9433", true, "127.0.0.1", 9433},
      {"localhost:9433", true, "127.0.0.1", 9433},
      {"0.0.0.0:80", true, "0.0.0.0", 80},
      {"[::1]:9433", true, "::1", 9433},
      {"9433", false, "", 0},
      {"127.0.0.1:0", true, "127.0.0.1", 0},
      {"127.0.0.1:70000", false, "", 0},
      {"example.org:9433", false, "", 0},
      {"127.0.0.1:9433:1", false, "", 0},
  };
  for (const auto& k : kCases) {
    QHostAddress a;
    quint16 p = 0;
    QString why;
    EXPECT_EQ(THttpMetricsServer::ParseListen(k.text, a, p, why), k.ok) << k.text;
    if (k.ok) {
      EXPECT_EQ(a, QHostAddress(QString::fromLatin1(k.address))) << k.text;
      EXPECT_EQ(p, k.port) << k.text;
    } else {
      EXPECT_FALSE(why.isEmpty()) << k.text;
    }
  }
}
