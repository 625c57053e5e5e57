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
#include "TCliDevice.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzInitOnce();
  TFuzzRuntime frt;
  const int mode = data[0] & 7;
  const bool fix = data[0] & 8;
  QList<QByteArray> chunks = FuzzBytes(data + 1, size - 1).split('\n');
  if (chunks.size() > 64) return 0;  // keeps one input's run short
  if (fix)
    for (auto& c : chunks) c = FixChecksums(c);

  auto peer = std::make_unique<TChunkPeer>();
  TChunkPeer* p = peer.get();
  {
    TCliDevice dev;
    dev.Comm().SetSerialTransport(std::make_unique<TInProcSerialTransport>(p, &frt.rt));
    dev.Comm().SetEventChar('>');
    dev.Comm().Open();
    frt.rt.Advance(1);
    dev.Session().Decoder().SetLineEventMode(true);
    p->Chunks = chunks.mid(1);
    p->ToHost(chunks.first(), 0);
    switch (mode) {
      case 1:
        dev.Identify(true);
        break;
      case 2:
        dev.ReadAll();
        break;
      case 3:
        dev.Session().AskPasscode(PasscodeLoginFrame(1234));
        break;
      case 4:
        dev.StartMeters([](const QByteArray&) {});
        frt.rt.Advance(2000);
        break;
      default:
        break;
    }
    frt.rt.Advance(5000);
    dev.Comm().Close();
    frt.rt.RunUntilIdle(100000);
  }
  return 0;
}
