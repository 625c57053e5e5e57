#include "THttpMetricsServer.h"

#include <zlib.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include "TRuntime.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {
const QByteArray kText = "text/plain; charset=utf-8";
const QByteArray kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

QByteArray Plain(int status, const QByteArray& reason, bool withBody = true,
                 const QByteArray& extra = QByteArray()) {
  return HttpResponse(status, reason, kText, reason + "\n", withBody, extra);
}

// End of the request head ("\r\n\r\n", or "\n\n" from lax clients); -1 when
// not there yet.
int HeadEnd(const QByteArray& buf) {
  const int crlf = buf.indexOf("\r\n\r\n");
  const int lf = buf.indexOf("\n\n");
  if (crlf < 0) return lf < 0 ? -1 : lf + 2;
  if (lf < 0) return crlf + 4;
  return std::min(crlf + 4, lf + 2);
}
}  // namespace

QByteArray HttpResponse(int status, const QByteArray& reason, const QByteArray& contentType,
                        const QByteArray& body, bool withBody, const QByteArray& extraHeaders) {
  QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  r += "Content-Type: " + contentType + "\r\n";
  r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  r += extraHeaders;
  r += "Connection: close\r\n\r\n";
  if (withBody) r += body;
  return r;
}

THttpMetricsServer::THttpMetricsServer(std::function<QByteArray()> body, QObject* parent)
    : THttpMetricsServer(std::move(body), TLimits(), parent) {}

THttpMetricsServer::THttpMetricsServer(std::function<QByteArray()> body, const TLimits& limits,
                                       QObject* parent)
    : QObject(parent), FBody(std::move(body)), FLimits(limits) {
  // Pending connections are taken at once, so the listen backlog does not
  // decide who waits; the limit below does.
  connect(&FServer, &QTcpServer::newConnection, this, &THttpMetricsServer::Accept);
}

THttpMetricsServer::~THttpMetricsServer() {
  FServer.close();
  // Sockets still closing belong to the listening server and go with it.
  for (QTcpSocket* s : FServer.findChildren<QTcpSocket*>()) s->disconnect(this);
  for (QTcpSocket* s : FOpen.keys()) {
    s->disconnect(this);
    s->abort();
    delete s;
  }
}

bool THttpMetricsServer::Listen(const QHostAddress& address, quint16 port) {
  return FServer.listen(address, port);
}

bool THttpMetricsServer::ParseListen(const QString& text, QHostAddress& address, quint16& port,
                                     QString& why) {
  static const QRegularExpression form(QStringLiteral("^(\\[[^\\]]+\\]|[^:\\[\\]]+):(\\d{1,5})$"));
  const auto m = form.match(text);
  if (!m.hasMatch()) {
    why = QStringLiteral("--listen wants HOST:PORT, e.g. 127.0.0.1:9433");
    return false;
  }
  QString host = m.captured(1);
  if (host.startsWith(QLatin1Char('['))) host = host.mid(1, host.size() - 2);
  const int p = m.captured(2).toInt();
  if (p > 65535) {
    why = QStringLiteral("--listen: port must be 0 to 65535");
    return false;
  }
  // A host name would need a look-up whose answer may change; addresses only.
  if (host == QLatin1String("localhost")) host = QStringLiteral("127.0.0.1");
  if (!address.setAddress(host)) {
    why = QStringLiteral("--listen: \"%1\" is not an IP address").arg(host);
    return false;
  }
  port = static_cast<quint16>(p);
  return true;
}

int THttpMetricsServer::OpenFrom(const QHostAddress& a) const {
  int n = 0;
  for (const TRequest& r : FOpen)
    if (r.Peer.isEqual(a, QHostAddress::ConvertV4MappedToIPv4)) ++n;
  return n;
}

bool THttpMetricsServer::DropOldestWaiting(const QHostAddress* peer) {
  // A request that has arrived whole but not been read yet (its readyRead
  // still queued behind this accept) is not waiting: it is answered, so a
  // burst of newcomers never takes a scraper's place.
  for (QTcpSocket* s : FOpen.keys())
    if (FOpen.contains(s) && !FOpen[s].Answered && s->bytesAvailable() > 0) Read(s);
  QTcpSocket* oldest = nullptr;
  quint64 order = 0;
  for (auto it = FOpen.cbegin(); it != FOpen.cend(); ++it) {
    if (it->Answered) continue;  // its answer is on the way: let it go out
    if (peer && !it->Peer.isEqual(*peer, QHostAddress::ConvertV4MappedToIPv4)) continue;
    if (!oldest || it->Order < order) oldest = it.key(), order = it->Order;
  }
  if (!oldest) return false;
  FOpen.remove(oldest);
  oldest->disconnect(this);
  oldest->abort();
  oldest->deleteLater();
  return true;
}

void THttpMetricsServer::Accept() {
  while (QTcpSocket* s = FServer.nextPendingConnection()) {
    const QHostAddress peer = s->peerAddress();
    // Room for the newcomer first: a client that has had its place longest
    // without sending a whole request gives it up.
    if (OpenFrom(peer) >= FLimits.MaxPerAddress) DropOldestWaiting(&peer);
    if (FOpen.size() >= FLimits.MaxConnections) DropOldestWaiting(nullptr);
    if (FOpen.size() >= FLimits.MaxConnections || OpenFrom(peer) >= FLimits.MaxPerAddress) {
      // A flood of connections is not worth an answer each.
      if (FTurnedAway >= FLimits.MaxConnections) {
        s->abort();
        s->deleteLater();
        continue;
      }
      ++FTurnedAway;
      connect(s, &QObject::destroyed, this, [this] { --FTurnedAway; });
      CloseAfter(s, Plain(503, "Service Unavailable"));
      continue;
    }
    TRequest r;
    r.Peer = peer;
    r.Order = ++FAccepted;
    FOpen.insert(s, r);
    connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      if (FOpen.remove(s)) s->deleteLater();
    });
    QPointer<THttpMetricsServer> self(this);
    QPointer<QTcpSocket> guard(s);
    TRuntime::Current().Post(FLimits.RequestTimeoutMs, [self, guard] {
      if (!self || !guard) return;
      auto it = self->FOpen.find(guard.data());
      if (it != self->FOpen.end() && !it->Answered)
        self->Finish(guard.data(), Plain(408, "Request Timeout"));
    });
  }
}

void THttpMetricsServer::Read(QTcpSocket* s) {
  auto it = FOpen.find(s);
  if (it == FOpen.end() || it->Answered) {
    s->readAll();  // anything after the request (a body) is ignored
    return;
  }
  QByteArray& buf = it->Head;
  buf += s->read(FLimits.MaxRequestBytes + 1 - buf.size());
  const int end = HeadEnd(buf);
  if (end >= 0 && end <= FLimits.MaxRequestBytes)
    Finish(s, Answer(buf.left(end)));
  else if (buf.size() > FLimits.MaxRequestBytes)
    Finish(s, Plain(431, "Request Header Fields Too Large"));
}

void THttpMetricsServer::Finish(QTcpSocket* s, const QByteArray& response) {
  auto it = FOpen.find(s);
  if (it != FOpen.end()) {
    it->Answered = true;
    it->Head.clear();
  }
  CloseAfter(s, response);
}

void THttpMetricsServer::CloseAfter(QTcpSocket* s, const QByteArray& response) {
  // Closing with unread input would reset the connection, and a reset can
  // take the answer with it: input is read and dropped until the client
  // closes, and only our sending side is shut once the answer is out.
  s->readAll();
  connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
  connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  auto shutWhenWritten = [s] {
    if (s->bytesToWrite() > 0 || s->property("lumoShut").toBool()) return;
    s->setProperty("lumoShut", true);
#ifdef Q_OS_WIN
    ::shutdown(static_cast<SOCKET>(s->socketDescriptor()), SD_SEND);
#else
    ::shutdown(static_cast<int>(s->socketDescriptor()), SHUT_WR);
#endif
  };
  connect(s, &QTcpSocket::bytesWritten, s, shutWhenWritten);
  s->write(response);
  s->flush();
  shutWhenWritten();
  // A client that does not take its answer does not keep the place either.
  QPointer<THttpMetricsServer> self(this);
  QPointer<QTcpSocket> guard(s);
  TRuntime::Current().Post(FLimits.LingerMs, [self, guard] {
    if (!guard) return;
    if (self) self->FOpen.remove(guard.data());
    guard->abort();
    guard->deleteLater();
  });
}

QByteArray THttpMetricsServer::Answer(const QByteArray& head) const {
  const int eol = head.indexOf('\n');
  const QByteArray line = head.left(eol).trimmed();
  const QList<QByteArray> parts = line.split(' ');
  static const QRegularExpression token(QStringLiteral("^[A-Z]{1,16}$"));
  if (parts.size() != 3 || !token.match(QString::fromLatin1(parts[0])).hasMatch() ||
      !parts[1].startsWith('/') || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
    return Plain(400, "Bad Request");
  // Header lines must at least look like "Name: value".
  for (const QByteArray& h : head.mid(eol + 1).split('\n')) {
    const QByteArray t = h.trimmed();
    if (!t.isEmpty() && t.indexOf(':') <= 0) return Plain(400, "Bad Request");
  }
  const QByteArray& method = parts[0];
  const bool headOnly = method == "HEAD";
  if (method != "GET" && !headOnly)
    return Plain(405, "Method Not Allowed", true, "Allow: GET, HEAD\r\n");
  QByteArray path = parts[1];
  const int q = path.indexOf('?');
  if (q >= 0) path.truncate(q);
  if (path != "/metrics") return Plain(404, "Not Found", !headOnly);
  const QByteArray body = FBody();
  if (AcceptsGzip(head)) {
    const QByteArray packed = GzipCompress(body);
    if (!packed.isEmpty())
      return HttpResponse(200, "OK", kMetricsType, packed, !headOnly,
                          "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n");
  }
  return HttpResponse(200, "OK", kMetricsType, body, !headOnly, "Vary: Accept-Encoding\r\n");
}

bool THttpMetricsServer::AcceptsGzip(const QByteArray& head) {
  // Accept-Encoding: gzip, deflate;q=0.5, *;q=0 ... (names without regard
  // to case; q=0 refuses a coding, "*" stands for any coding not named).
  bool gzip = false, named = false, any = false;
  for (const QByteArray& line : head.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().toLower() != "accept-encoding") continue;
    for (const QByteArray& item : line.mid(colon + 1).split(',')) {
      const QList<QByteArray> parts = item.split(';');
      const QByteArray coding = parts[0].trimmed().toLower();
      bool refused = false;
      for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed().toLower();
        if (p.startsWith("q=")) refused = p.mid(2).toDouble() <= 0;
      }
      if (coding == "gzip" || coding == "x-gzip") {
        named = true;
        gzip = !refused;
      } else if (coding == "*") {
        any = !refused;
      }
    }
  }
  return named ? gzip : any;
}

QByteArray GzipCompress(const QByteArray& body) {
  z_stream z{};
  // 15 window bits + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(body.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = static_cast<qsizetype>(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  out.truncate(written);
  return out;
}
