#pragma once
// The exporter's HTTP side: GET (or HEAD) /metrics and nothing else. It is
// reachable from the network when told to listen there, so it trusts no
// request: headers are capped, slow clients time out, the number of open
// connections is limited (in all and per client address), and every answer
// closes the connection. On loopback a local scraper shares its address with
// every local program, so a full server makes room by closing the connection
// that has waited longest without a whole request, rather than turning the
// newcomer away: a scraper sends its request at once and is answered before
// it could become the oldest.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

class THttpMetricsServer : public QObject {
  Q_OBJECT
 public:
  // A scrape sends its request at once; slow or idle clients must not keep
  // it out: they have a short time for their request, and when the places
  // are taken the longest-waiting of them gives way to the newcomer.
  struct TLimits {
    int MaxRequestBytes = 8192;  // request line and headers
    // Open at once in all, and from one client address. When full, the
    // connection that has waited longest without a whole request (from that
    // address, for its limit) is closed; only when every place holds an
    // answered client still closing does a newcomer get 503.
    int MaxConnections = 64;
    int MaxPerAddress = 32;
    int RequestTimeoutMs = 2000;  // for the request line and headers to arrive
    int LingerMs = 2000;          // for a client to take its answer and close
  };

  // body: the /metrics text, asked for on every scrape.
  explicit THttpMetricsServer(std::function<QByteArray()> body, QObject* parent = nullptr);
  THttpMetricsServer(std::function<QByteArray()> body, const TLimits& limits,
                     QObject* parent = nullptr);
  ~THttpMetricsServer() override;

  // False with Error() set when the address cannot be bound.
  bool Listen(const QHostAddress& address, quint16 port);
  quint16 Port() const { return FServer.serverPort(); }
  QString Error() const { return FServer.errorString(); }
  int OpenConnections() const { return static_cast<int>(FOpen.size()); }

  // What a complete request head gets: status line, headers and body; the
  // metrics gzip-compressed when the request accepts gzip.
  // Public so the parsing rules are testable without sockets.
  QByteArray Answer(const QByteArray& head) const;
  // Whether a request head's Accept-Encoding allows gzip.
  static bool AcceptsGzip(const QByteArray& head);

  // "HOST:PORT" (IPv4, "localhost" or [IPv6]; port 0: any free one); false
  // with why set.
  static bool ParseListen(const QString& text, QHostAddress& address, quint16& port, QString& why);

 private:
  void Accept();
  void Read(QTcpSocket* s);
  void Finish(QTcpSocket* s, const QByteArray& response);
  // Writes response, then ends the connection without a reset: what the
  // client still sends is read and dropped, our side is shut once written,
  // and the socket goes when the client closes (or after LingerMs).
  void CloseAfter(QTcpSocket* s, const QByteArray& response);
  int OpenFrom(const QHostAddress& a) const;
  // Closes the connection that has waited longest without a whole request
  // (from peer only, when given); false when there is none.
  bool DropOldestWaiting(const QHostAddress* peer);

  std::function<QByteArray()> FBody;
  TLimits FLimits;
  QTcpServer FServer;
  struct TRequest {
    QByteArray Head;  // received so far
    bool Answered = false;
    QHostAddress Peer;
    quint64 Order = 0;  // accept order: lower waited longer
  };
  QHash<QTcpSocket*, TRequest> FOpen;
  int FTurnedAway = 0;  // 503 answers still closing
  quint64 FAccepted = 0;
};

// body as one gzip stream (RFC 1952); empty when zlib fails.
QByteArray GzipCompress(const QByteArray& body);

// A complete HTTP/1.1 response that closes the connection.
QByteArray HttpResponse(int status, const QByteArray& reason, const QByteArray& contentType,
                        const QByteArray& body, bool withBody = true,
                        const QByteArray& extraHeaders = QByteArray());
