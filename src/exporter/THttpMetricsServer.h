#pragma once
// The exporter's HTTP side: GET (or HEAD) /metrics and nothing else. It is
// reachable from the network when told to listen there, so it trusts no
// request: headers are capped, slow clients time out, the number of open
// connections is limited (in all and per client address), and every answer
// closes the connection.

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
  // it out: they have a short time for their request, and the places are
  // many more than scrapes need, at most half of them for one address.
  struct TLimits {
    int MaxRequestBytes = 8192;   // request line and headers
    int MaxConnections = 64;      // open at once; more get 503
    int MaxPerAddress = 32;       // open at once from one client address; more get 503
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

  // What a complete request head gets: status line, headers and body.
  // Public so the parsing rules are testable without sockets.
  QByteArray Answer(const QByteArray& head) const;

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

  std::function<QByteArray()> FBody;
  TLimits FLimits;
  QTcpServer FServer;
  struct TRequest {
    QByteArray Head;  // received so far
    bool Answered = false;
    QHostAddress Peer;
  };
  QHash<QTcpSocket*, TRequest> FOpen;
  int FTurnedAway = 0;  // 503 answers still closing
};

// A complete HTTP/1.1 response that closes the connection.
QByteArray HttpResponse(int status, const QByteArray& reason, const QByteArray& contentType,
                        const QByteArray& body, bool withBody = true,
                        const QByteArray& extraHeaders = QByteArray());
