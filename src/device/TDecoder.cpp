#include "TDecoder.h"

#include "HexUtils.h"
#include "TMycomm.h"
#include "blk_frame.h"
#include "u_comm.h"

namespace {
// "<" rc type index checksum ">": the shortest line that has an index in
// front of its checksum.
constexpr int kMinIndexedLine = 10;
}  // namespace

TDecoder::TDecoder(TMycomm& comm, TGetter& getter) : FComm(comm), FGetter(getter) {}

void TDecoder::InstallRxFlagHandler() {
  FComm.OnRxFlag = [this] { VaComm1RxFlag(); };
}

bool TDecoder::Overflowing() const {
  return FComm.ReadBufUsed() > FComm.ReadBufSize() * 70 / 100;
}

void TDecoder::VaComm1RxFlag() {
  // The port hands over everything it holds in one read, so the fill level
  // has to be judged before reading.
  if (Overflowing()) {
    FComm.PurgeRead();
    return;
  }
  Decode(FComm.ReadText());
}

void TDecoder::Decode(const QByteArray& text) {
  // A port flooded beyond 70 % is not worth untangling: start afresh.
  if (Overflowing()) {
    FComm.PurgeRead();
    return;
  }
  // Several replies can arrive in one read. ">" never occurs inside a reply,
  // so the text is cut after every ">" and each piece is checked on its own;
  // a piece with anything in front of its "<", and a rest without ">", fail
  // the frame check and are dropped alone.
  qsizetype from = 0;
  while (from < text.size()) {
    const qsizetype end = text.indexOf('>', from);
    if (end < 0) break;
    DecodeLine(text.mid(from, end - from + 1));
    from = end + 1;
  }
}

void TDecoder::DecodeLine(const QByteArray& line) {
  // A complete line ("<" to ">") that is refused still tells the waiting
  // read that the device has answered (see TGetter::LineRefused); the rest
  // of a line cut off earlier does not.
  const int n = static_cast<int>(line.size());
  if (n < 2 || line.front() != '<' || line.back() != '>') return;
  const int sum = HexPairAt(line, n - 2);
  if (sum < 0 || sum != XorChecksum(line.left(n - 3))) return FGetter.LineRefused();

  TReplyLine r;
  r.line = line;
  r.rc = HexPairAt(line, 2);
  r.type = HexPairAt(line, 4);
  if (r.rc < 0 || r.type < 0) return FGetter.LineRefused();

  if (r.rc == rcRead) {
    if (n >= kMinIndexedLine) {
      r.index = HexPairAt(line, 6);
      if (r.index < 0) return FGetter.LineRefused();
      // Any indexed answer decides the waiting read, also one of another type.
      const int want = FGetter.ItemGetNumber();
      FGetter.SetItemGetStatus(r.type == FGetter.ItemGetType() && (want == -1 || r.index == want));
    }
    --FPendingItems;
  } else if (r.rc != rcCommand) {
    return;
  }

  auto it = FHandlers.find(r.rc << 8 | r.type);
  if (it == FHandlers.end()) return;
  // A copy: the handler may pump messages, and a nested line may re-register.
  TReplyHandler h = it->second;
  h(r);
}

void TDecoder::RegisterHandler(int rc, int type, TReplyHandler handler) {
  const int key = (rc & 255) << 8 | (type & 255);
  if (handler)
    FHandlers[key] = std::move(handler);
  else
    FHandlers.erase(key);
}

void TDecoder::SetLineEventMode(bool on) {
  const TCommEvents wanted = on ? ceRxFlag : ceRxChar;
  if (FComm.MonitorEvents() & wanted) return;
  if (FComm.CommOnIp()) {
    FComm.SetMonitorEvents(wanted);
    return;
  }
  // The serial port takes a new event mask only when reopened; that close
  // must not look like a lost connection to the owner.
  auto previous = std::move(FComm.OnChangeState);
  FComm.OnChangeState = nullptr;
  const bool wasOpen = FComm.Active();
  FComm.Close();
  FComm.SetMonitorEvents(wanted);
  if (wasOpen) FComm.Open();
  FComm.OnChangeState = PortStateChanged ? PortStateChanged : std::move(previous);
}

void TDecoder::StartLineRead() {
  SetLineEventMode(true);
  FComm.ReadText();
  FComm.SetEventChar('>');
}
