#include "THttpMetricsServer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include "TRuntime.h"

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

void THttpMetricsServer::Accept() {
  while (QTcpSocket* s = FServer.nextPendingConnection()) {
    if (FOpen.size() >= FLimits.MaxConnections) {
      s->write(Plain(503, "Service Unavailable"));
      s->disconnectFromHost();
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      continue;
    }
    FOpen.insert(s, TRequest());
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
  s->write(response);
  s->disconnectFromHost();  // after the answer is written
  // A client that does not take its answer does not keep the place either.
  QPointer<THttpMetricsServer> self(this);
  QPointer<QTcpSocket> guard(s);
  TRuntime::Current().Post(FLimits.RequestTimeoutMs, [self, guard] {
    if (self && guard && self->FOpen.remove(guard.data())) {
      guard->abort();
      guard->deleteLater();
    }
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
  return HttpResponse(200, "OK", kMetricsType, FBody(), !headOnly);
}
