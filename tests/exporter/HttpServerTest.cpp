// Guards the exporter's HTTP side: a scrape that gets the wrong answer, or a
// stray, garbled, huge or idle request that stops the exporter from serving.

#include <QTcpSocket>

#include "THttpMetricsServer.h"
#include "TestSupport.h"

namespace {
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

TEST_F(HttpServer, TooManyOpenConnections_503UntilOneCloses) {
  THttpMetricsServer::TLimits limits;
  limits.MaxConnections = 2;
  limits.RequestTimeoutMs = 400;
  Start(limits);
  QTcpSocket a, b;
  for (QTcpSocket* s : {&a, &b}) s->connectToHost(QHostAddress::LocalHost, FServer->Port());
  const int64_t end = qt.TickCount() + 2000;
  while (FServer->OpenConnections() < 2 && qt.TickCount() < end) qt.ProcessMessages(10);
  ASSERT_EQ(FServer->OpenConnections(), 2);

  // Every one turned away gets its 503, not a reset that may swallow it.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Status(Exchange("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 1000)),
              "HTTP/1.1 503 Service Unavailable")
        << i;
  // The idle ones time out and free their places.
  Collect(a, 2000);
  Collect(b, 2000);
  EXPECT_EQ(Status(Exchange("GET /metrics HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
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

  int scrapes = 0;
  const int64_t end = qt.TickCount() + 6000;
  while (qt.TickCount() < end) {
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
