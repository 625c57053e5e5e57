#pragma once
// A scripted device on the in-process transport: rules of the form "when the
// tool has written this, send these bytes after d ms". Everything the tool
// writes is recorded with its (runtime) time.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <deque>
#include <functional>

#include "TInProcTransport.h"

class TScriptPeer : public TInProcPeer {
 public:
  struct TRule {
    QByteArray trigger;  // matched against the end of what arrived since the last match
    QByteArray reply;
    int delayMs = 0;
    int skip = 0;    // matches that pass unanswered first
    int times = -1;  // answers at most this many (-1: no limit)
    int matches = 0;
    int answered = 0;
    std::function<void()> action;  // run on every answered match

    TRule& Skip(int n) {
      skip = n;
      return *this;
    }
    TRule& Times(int n) {
      times = n;
      return *this;
    }
    TRule& Then(std::function<void()> fn) {
      action = std::move(fn);
      return *this;
    }
  };
  struct TWrite {
    int64_t at;
    QByteArray data;
  };

  // Rules are tried in the order they were added; the first match consumes
  // the received text, answered or not.
  TRule& On(const QByteArray& trigger, const QByteArray& reply, int delayMs = 0);
  // Forgets rules, records and partial input (the link stays attached).
  void Reset();
  // Unsolicited bytes.
  void Send(const QByteArray& bytes, int delayMs = 0);

  void FromHost(const QByteArray& data) override;

  QList<TWrite> Received;
  // How often exactly `data` was written as one write, and when.
  int Count(const QByteArray& data) const;
  QList<int64_t> TimesOf(const QByteArray& data) const;

 private:
  std::deque<TRule> FRules;
  QByteArray FPending;
};

// A reply line "<" rc type [index] data checksum ">"; index -1 leaves it out.
// The checksum covers everything from "<" through the last data digit.
QByteArray MakeReplyLine(int rc, int type, int index, const QByteArray& dataHex = {});
