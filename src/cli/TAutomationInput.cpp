#include "TAutomationInput.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTcpSocket>

#include "RdsBlocks.h"
#include "TDeviceSession.h"
#include "TFileVerdict.h"

namespace {
// A playout system, a timer and a person trying it out: a few at a time.
constexpr int kMaxClients = 16;
// The now-playing file is read only this far: its first line is the song.
constexpr int kMaxFileRead = 4 * kMaxInputLine;
}  // namespace

TAutomationInput::TAutomationInput(QObject* parent) : QObject(parent) {
  connect(&FServer, &QTcpServer::newConnection, this, &TAutomationInput::Accept);
  connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { ReadFile(); });
  // A file replaced by rename (as most programs save) leaves the watch list:
  // its folder tells when it comes back.
  connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { ReadFile(); });
}

TAutomationInput::~TAutomationInput() {
  for (QTcpSocket* s : FClients.keys()) s->disconnect(this);
  FServer.close();
}

bool TAutomationInput::Listen(const QHostAddress& address, quint16 port, QString& why) {
  if (FServer.listen(address, port)) return true;
  why = FServer.errorString();
  return false;
}

void TAutomationInput::WatchFile(const QString& path) {
  FFile = path;
  FWatcher.addPath(QFileInfo(path).absolutePath());
  ReadFile();
}

void TAutomationInput::ReadFile() {
  if (FFile.isEmpty()) return;
  if (!FWatcher.files().contains(FFile) && QFileInfo::exists(FFile)) FWatcher.addPath(FFile);
  QFile f(FFile);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.read(kMaxFileRead);
  // A file emptied while the next song is written is no song yet.
  if (bytes.trimmed().isEmpty()) return;
  // Nothing of a binary or UTF-16 file goes on air, nor text that is not UTF-8.
  QString why = NotTextProblem(FFile, QStringLiteral("a now-playing line"), bytes);
  QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
  if (line.endsWith('\r')) line.chop(1);
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(line);
  if (why.isEmpty() && utf8.hasError())
    why = QStringLiteral("%1 is not UTF-8 text, so not a now-playing line").arg(FFile);
  if (!why.isEmpty()) {
    if (why != FLastFileProblem) Log(QStringLiteral("input: %1; nothing sent").arg(why));
    FLastFileProblem = why;
    return;
  }
  FLastFileProblem.clear();
  if (text.trimmed().isEmpty() || text == FLastFileLine) return;
  FLastFileLine = text;
  // Sent as RT=, so a song with "=" in its name is RadioText all the same.
  TInputCommand c = ParseInputLine("RT=" + line);
  if (c.Kind == TInputCommand::Invalid) {
    Log(QStringLiteral("input: %1: %2").arg(FFile, c.Error));
    return;
  }
  Take(c, nullptr);
}

void TAutomationInput::Accept() {
  while (QTcpSocket* s = FServer.nextPendingConnection()) {
    if (FClients.size() >= kMaxClients) {
      s->write("ERR too many connections\n");
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      s->disconnectFromHost();
      continue;
    }
    FClients.insert(s, TClient());
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(s, &QTcpSocket::readyRead, this, [this, s] { ClientBytes(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      ClientBytes(s);  // a last line without its line end is still a line
      if (TClient* c = FClients.contains(s) ? &FClients[s] : nullptr; c && !c->Buffer.isEmpty()) {
        const QByteArray last = c->Buffer;
        c->Buffer.clear();
        if (!c->Dropping) Line(s, last);
      }
      FClients.remove(s);
      s->deleteLater();
    });
  }
}

void TAutomationInput::ClientBytes(QTcpSocket* s) {
  if (!FClients.contains(s)) return;
  // One line at a time: its answer may be given while the next are read.
  for (;;) {
    TClient& c = FClients[s];
    const QByteArray chunk = s->read(kMaxInputLine + 2 - c.Buffer.size());
    if (chunk.isEmpty() && !c.Buffer.contains('\n')) return;
    c.Buffer += chunk;
    const int end = c.Buffer.indexOf('\n');
    if (end < 0) {
      if (c.Buffer.size() <= kMaxInputLine + 1) continue;  // +1: the CR before the LF
      // Too long: answered once, the rest up to the line end dropped.
      c.Buffer.clear();
      if (!c.Dropping) {
        c.Dropping = true;
        const int ticket = c.NextTicket++;
        c.Order << ticket;
        TInputCommand bad;
        bad.Error = QStringLiteral("line longer than %1 bytes").arg(kMaxInputLine);
        Refuse(bad, s, ticket, bad.Error);
      }
      continue;
    }
    const QByteArray line = c.Buffer.left(end);
    c.Buffer.remove(0, end + 1);
    if (c.Dropping) {
      c.Dropping = false;
      continue;
    }
    Line(s, line);
    if (!FClients.contains(s)) return;
  }
}

void TAutomationInput::Line(QTcpSocket* s, const QByteArray& line) {
  TClient& c = FClients[s];
  const int ticket = c.NextTicket++;
  c.Order << ticket;
  const TInputCommand cmd = ParseInputLine(line);
  if (cmd.Kind == TInputCommand::Invalid) return Refuse(cmd, s, ticket, cmd.Error);
  TPending p;
  p.Command = cmd;
  p.Client = s;
  p.Ticket = ticket;
  if (FState == TState::Down) return Refuse(cmd, s, ticket, QStringLiteral("device down"));
  for (int i = 0; i < FPending.size(); ++i) {
    if (FPending[i].Command.Key() != cmd.Key()) continue;
    // The later line wins; the earlier was not applied yet.
    const TPending old = FPending.takeAt(i--);
    if (!old.Answered) Answer(old.Client, old.Ticket, QStringLiteral("SUPERSEDED"));
    if (OnResult) OnResult(old.Command, TResult::Superseded);
  }
  // Counted before it is answered: whoever reads the answer may look at the
  // gauge at once.
  p.Answered = FState == TState::Held;
  FPending << p;
  QueueChanged();
  if (p.Answered) Answer(s, ticket, QStringLiteral("QUEUED"));
}

// A line of the now-playing file: nobody waits for its answer, and it is
// kept while the device is down, so the song playing reaches it when it is
// back.
void TAutomationInput::Take(const TInputCommand& cmd, QTcpSocket* s) {
  for (int i = 0; i < FPending.size(); ++i)
    if (FPending[i].Command.Key() == cmd.Key()) {
      const TPending old = FPending.takeAt(i--);
      if (!old.Answered) Answer(old.Client, old.Ticket, QStringLiteral("SUPERSEDED"));
      if (OnResult) OnResult(old.Command, TResult::Superseded);
    }
  TPending p;
  p.Command = cmd;
  p.Client = s;
  p.Answered = s == nullptr || FState == TState::Held;
  FPending << p;
  QueueChanged();
}

void TAutomationInput::SetState(TState s, const QString& why) {
  // The login after a relayed session still holds what was queued.
  if (FState == TState::Held && s == TState::Connecting) return;
  FState = s;
  if (s == TState::Held)  // nobody waits through a client's whole session
    for (TPending& p : FPending)
      if (!p.Answered) p.Answered = true, Answer(p.Client, p.Ticket, QStringLiteral("QUEUED"));
  if (s == TState::Down) FailWaiting(why.isEmpty() ? QStringLiteral("device down") : why);
}

void TAutomationInput::FailWaiting(const QString& why) {
  // Those answered QUEUED (and the file's) stay for the next login; the
  // others are told now.
  bool changed = false;
  for (int i = 0; i < FPending.size(); ++i) {
    if (FPending[i].Answered) continue;
    const TPending p = FPending.takeAt(i--);
    changed = true;
    Finish(p, false, QStringLiteral("device down: %1").arg(why));
  }
  if (changed) QueueChanged();
}

TAutomationInput::TPending TAutomationInput::TakeNext() {
  const TPending p = FPending.takeFirst();
  QueueChanged();
  return p;
}

void TAutomationInput::Finish(const TPending& p, bool ok, const QString& error) {
  if (!ok) Log(QStringLiteral("input: %1 failed: %2").arg(p.Command.Describe(), error));
  if (OnResult) OnResult(p.Command, ok ? TResult::Ok : TResult::Error);
  if (!p.Answered) Answer(p.Client, p.Ticket, ok ? QStringLiteral("OK") : "ERR " + error);
}

void TAutomationInput::Refuse(const TInputCommand& c, QTcpSocket* s, int ticket,
                              const QString& why) {
  Log(QStringLiteral("input: %1 refused: %2")
          .arg(c.Kind == TInputCommand::Invalid ? QStringLiteral("a line") : c.Describe(), why));
  if (OnResult) OnResult(c, TResult::Error);
  Answer(s, ticket, "ERR " + why);
}

void TAutomationInput::Answer(QTcpSocket* s, int ticket, const QString& text) {
  if (!s || !FClients.contains(s)) return;
  TClient& c = FClients[s];
  c.Ready.insert(ticket, text);
  while (!c.Order.isEmpty() && c.Ready.contains(c.Order.first()))
    s->write(c.Ready.take(c.Order.takeFirst()).toUtf8() + '\n');
  s->flush();
}

void TAutomationInput::QueueChanged() {
  if (OnQueued) OnQueued(FPending.size());
}

bool TAutomationInput::Apply(TDeviceSession& session, const TInputCommand& c, bool presetsRead,
                             QString& error) {
  if (c.Kind == TInputCommand::Preset) {
    if (!presetsRead) return error = QStringLiteral("the presets were not read"), false;
    if (c.Entry >= session.PresetState().ListCount())
      return error = QStringLiteral("no preset at list index %1").arg(c.Entry), false;
    if (session.ActivatePreset(c.Entry) == TPresetManager::TActivate::Failed)
      return error = QStringLiteral("the device did not take the preset"), false;
    return true;
  }
  if (c.Kind == TInputCommand::Invalid) return error = c.Error, false;
  if (!session.HasRdsGenerator())
    return error = QStringLiteral("the device has no RDS encoder"), false;
  const int type = c.Kind == TInputCommand::Ps ? kRdsPs : kRdsRadioText;
  // The block's ACK is the device's confirmation; a read-back would double
  // the time to air.
  const TRdsEntryResult r = session.WriteRdsEntry(type, c.Entry - 1, c.Text, -1, false);
  if (!r.Confirmed) error = r.Error;
  return r.Confirmed;
}
