// The simulated device users run: arbitrary bytes from the tool side, in
// application mode or after a restart into the bootloader, must never crash it.
//
// Input: byte 0 bit 0 starts in the bootloader, bits 1-3 split the rest into
// that many feeds (the device must not care how bytes are cut), bit 4 also
// loads the bytes as a saved state, bits 5-7 all set save and reload the state
// (rarely: the whole flash goes through hex and back).

#include "FuzzSupport.h"
#include "TSimDevice.h"
#include "blk_frame.h"

namespace {
// Far beyond any exchange of the protocol and any saved state.
constexpr size_t kMaxInput = 1 << 19;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  FuzzInitOnce();
  // A fresh device per input is a copy of one built once (its flash image is
  // shared until written), not a construction from scratch.
  static const TSimDevice fresh;
  TSimDevice dev = fresh;
  if (data[0] & 1) {
    dev.Feed(FrameCommand("551B1B0000"));
    if (!dev.InBootloader) __builtin_trap();
  }
  const int parts = 1 + ((data[0] >> 1) & 7);
  const QByteArray in = FuzzBytes(data + 1, size - 1);
  const qsizetype step = in.size() / parts + 1;
  for (qsizetype at = 0; at < in.size(); at += step) dev.Feed(in.mid(at, step));
  dev.LinkReset();
  // The --state file is outside input too.
  if (data[0] & 16) dev.LoadState(in);
  dev.Feed(in.left(64));
  // The state written back loads again.
  if ((data[0] & 0xE0) == 0xE0 && !dev.LoadState(dev.SaveState())) __builtin_trap();
  return 0;
}
