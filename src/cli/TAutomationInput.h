#pragma once
// The automation input of one watched device: a line-based TCP port (and a
// watched now-playing file) through which a playout system and timers send
// RT=, PS= and PRESET= lines (TInputLine). Each line gets one answer line:
// "OK" once the device confirmed it, "QUEUED" while a relayed client holds
// the device (applied, in order, after the exporter has logged in again),
// "SUPERSEDED" when a later line for the same entry came before it was
// applied, or "ERR reason". The input only queues and answers; the worker
// that holds the device's link takes the commands and applies them through
// the session's verbs. Lives in the thread of its device's worker.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

#include "TInputLine.h"

class QTcpSocket;
class TDeviceSession;

class TAutomationInput : public QObject {
  Q_OBJECT
 public:
  // Where a line arrives, as the worker tells it.
  enum class TState {
    Down,        // no link: lines are answered "ERR device down"
    Connecting,  // logging in: lines wait for the outcome
    Up,          // lines wait for the worker to apply them
    Held,        // a relayed client holds the device: lines are answered QUEUED
  };
  struct TPending {
    TInputCommand Command;
    QPointer<QTcpSocket> Client;  // null for the now-playing file
    int Ticket = 0;               // its place among the client's answers
    bool Answered = false;        // QUEUED was sent
  };
  // Results counted per command kind.
  enum class TResult { Ok, Error, Superseded };

  explicit TAutomationInput(QObject* parent = nullptr);
  ~TAutomationInput() override;

  // False with why set when the address cannot be bound.
  bool Listen(const QHostAddress& address, quint16 port, QString& why);
  quint16 Port() const { return FServer.serverPort(); }
  // Watches path and sends its first line as RT= whenever it changes (and
  // once at the start when the file is there).
  void WatchFile(const QString& path);

  // Held stays until Up or Down: the login after a relayed session is part
  // of the hold.
  void SetState(TState s, const QString& why = QString());
  TState State() const { return FState; }
  // Commands waiting to be applied, oldest first.
  bool HasPending() const { return !FPending.isEmpty(); }
  int PendingCount() const { return FPending.size(); }
  TPending TakeNext();
  // The outcome of a command taken: "OK" or "ERR ..." to its client unless
  // it was answered QUEUED; a failure goes to the log.
  void Finish(const TPending& p, bool ok, const QString& error = QString());

  // Applies one command on a logged-in session through its verbs: an RDS
  // entry as one block (the ACK confirms it), a preset put on air as
  // "preset activate" does (presetsRead: the presets were read since the
  // login). False with error set when the device did not take it.
  static bool Apply(TDeviceSession& session, const TInputCommand& c, bool presetsRead,
                    QString& error);

  std::function<void(const QString&)> OnLog;
  // A command ended (applied, refused or superseded).
  std::function<void(const TInputCommand&, TResult)> OnResult;
  // The number of commands waiting changed.
  std::function<void(int)> OnQueued;

 private:
  void Accept();
  void ClientBytes(QTcpSocket* s);
  void Line(QTcpSocket* s, const QByteArray& line);
  void Take(const TInputCommand& c, QTcpSocket* s);
  void ReadFile();
  // The answer to the line with ticket; answers leave in the order of the
  // client's lines.
  void Answer(QTcpSocket* s, int ticket, const QString& text);
  void Refuse(const TInputCommand& c, QTcpSocket* s, int ticket, const QString& why);
  void FailWaiting(const QString& why);
  void QueueChanged();
  void Log(const QString& text) const {
    if (OnLog) OnLog(text);
  }

  struct TClient {
    QByteArray Buffer;
    bool Dropping = false;  // inside a line that was too long
    int NextTicket = 0;
    QList<int> Order;  // tickets not yet answered on the wire, oldest first
    QHash<int, QString> Ready;
  };
  QHash<QTcpSocket*, TClient> FClients;
  QTcpServer FServer;
  QFileSystemWatcher FWatcher;
  QString FFile;
  QString FLastFileLine;
  QString FLastFileProblem;  // logged once until the file is good again
  TState FState = TState::Down;
  QList<TPending> FPending;
};
