// Device replies: whatever a device (or a stranger on the network) sends is
// decoded and handed to the handlers the program registers (identity,
// passcode, RDS items 1-4, presets, setup, test read, meters).
//
// Input: byte 0 chooses what the tool is doing meanwhile and whether reply
// checksums are made valid (so the handlers are reached); the rest is split
// at LF into chunks. The first chunk arrives unasked, each further chunk
// answers the tool's next write.

#include <QList>
#include <memory>

#include "FuzzSupport.h"
#include "TDeviceSession.h"
#include "TInProcTransport.h"
#include "TPasscode.h"
#include "blk_frame.h"

namespace {

// Gives every "<...>" piece a correct checksum, keeping its length.
QByteArray FixChecksums(const QByteArray& chunk) {
  QByteArray out = chunk;
  qsizetype from = 0;
  while (from < out.size()) {
    const qsizetype end = out.indexOf('>', from);
    if (end < 0) break;
    const qsizetype start = out.lastIndexOf('<', end);
    if (start >= from && end - start >= 3) {
      const QByteArray body = out.mid(start, end - 2 - start);
      const QByteArray hex =
          QByteArray::number(XorChecksum(body), 16).toUpper().rightJustified(2, '0');
      out[end - 2] = hex[0];
      out[end - 1] = hex[1];
    }
    from = end + 1;
  }
  return out;
}

class TChunkPeer : public TInProcPeer {
 public:
  QList<QByteArray> Chunks;
  void FromHost(const QByteArray&) override {
    if (!Chunks.isEmpty() && ToHost) ToHost(Chunks.takeFirst(), 1);
  }
};

}  // namespace

// Reply lines are short (the longest item is 130 bytes, 270 characters as
// hex); 64 chunks of that fit well within this.
constexpr size_t kMaxInput = 1 << 15;

// One device and its peer for the whole process; the port is closed and the
// records forgotten after every input, as a new connection starts.
struct TReplyBench {
  TChunkPeer peer;
  TInProcSerialTransport* transport = nullptr;
  std::unique_ptr<TDeviceSession> session;
  TReplyBench() {
    auto t = std::make_unique<TInProcSerialTransport>(&peer, &FuzzRuntime());
    transport = t.get();
    session = std::make_unique<TDeviceSession>(std::move(t));
  }
  // The serial port as every front end opens it ("COM1").
  void Open() { session->Connect(TSessionConnection()); }
  void Reset() {
    session->StopPolling();
    session->MetersWanted = nullptr;
    session->ClosePort();
    FuzzRuntime().Advance(10);  // answers still on their way arrive at a closed port
    peer.Chunks.clear();
    transport->Link().Writes.clear();  // the transport's write log would grow without end
    session->ResetDeviceView();
    session->ClearIdentified();
    session->ClearPasscodeRefused();
    // Copies of empty records made once share their text, so this costs no
    // construction per input.
    static const TRdsModel emptyRds;
    static const TProcessorData emptyProc;
    session->RdsModel = emptyRds;
    session->ProcData = emptyProc;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  FuzzInitOnce();
  static TReplyBench* bench = new TReplyBench();
  TVirtualRuntime& rt = FuzzRuntime();
  const int mode = data[0] & 7;
  const bool fix = data[0] & 8;
  QList<QByteArray> chunks = FuzzBytes(data + 1, size - 1).split('\n');
  if (chunks.size() > 64) return 0;  // keeps one input's run short
  if (fix)
    for (auto& c : chunks) c = FixChecksums(c);

  TDeviceSession& session = *bench->session;
  TChunkPeer* p = &bench->peer;
  bench->Open();
  rt.Advance(1);
  session.SetLineMode(true);
  p->Chunks = chunks.mid(1);
  p->ToHost(chunks.first(), 0);
  switch (mode) {
    case 1:
      session.Identify();
      break;
    case 2:
      session.ReadCoder(false);
      break;
    case 3:
      session.AskPasscode(PasscodeLoginFrame(1234));
      break;
    case 4:
      // As "meters" does, without connecting a receiver per input.
      session.MetersWanted = [] { return true; };
      session.EnablePolling();
      session.StartPolling();
      rt.Advance(2000);
      break;
    default:
      // Idle: the unasked bytes reach the decoder and nothing waits.
      rt.Advance(5);
      break;
  }
  // Late answers and pending timeouts still run; the keep-alive ticker does
  // not (its 10 ms ticks would cost more than the input itself).
  session.StopPolling();
  if (mode != 0) rt.Advance(5000);
  bench->Reset();
  return 0;
}
