#include "TScriptPeer.h"

#include "HexUtils.h"
#include "TRuntime.h"
#include "blk_frame.h"

namespace {
QByteArray Hex2(int v) {
  const uint8_t b = static_cast<uint8_t>(v);
  return BytesToHex(&b, 1);
}
}  // namespace

TScriptPeer::TRule& TScriptPeer::On(const QByteArray& trigger, const QByteArray& reply,
                                    int delayMs) {
  TRule r;
  r.trigger = trigger;
  r.reply = reply;
  r.delayMs = delayMs;
  FRules.push_back(std::move(r));
  return FRules.back();
}

void TScriptPeer::Reset() {
  FRules.clear();
  FPending.clear();
  Received.clear();
}

void TScriptPeer::Send(const QByteArray& bytes, int delayMs) {
  if (ToHost) ToHost(bytes, delayMs);
}

void TScriptPeer::FromHost(const QByteArray& data) {
  Received.append({TRuntime::Current().TickCount(), data});
  FPending.append(data);
  if (FPending.size() > 65536) FPending = FPending.right(4096);
  for (TRule& r : FRules) {
    if (r.trigger.isEmpty() || !FPending.endsWith(r.trigger)) continue;
    FPending.clear();
    ++r.matches;
    if (r.matches <= r.skip || (r.times >= 0 && r.answered >= r.times)) return;
    ++r.answered;
    if (!r.reply.isEmpty()) Send(r.reply, r.delayMs);
    if (r.action) r.action();
    return;
  }
}

int TScriptPeer::Count(const QByteArray& data) const {
  int n = 0;
  for (const TWrite& w : Received) n += w.data == data;
  return n;
}

QList<int64_t> TScriptPeer::TimesOf(const QByteArray& data) const {
  QList<int64_t> t;
  for (const TWrite& w : Received)
    if (w.data == data) t.append(w.at);
  return t;
}

QByteArray MakeReplyLine(int rc, int type, int index, const QByteArray& dataHex) {
  QByteArray s = "<" + Hex2(rc) + Hex2(type);
  if (index >= 0) s += Hex2(index);
  s += dataHex;
  return s + Hex2(XorChecksum(s)) + ">";
}
