#include "u_comm.h"

#include <algorithm>
#include <cstdlib>

#include "HexUtils.h"
#include "TMycomm.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "blk_frame.h"

namespace {
QByteArray Hex2(int v) {
  const uint8_t b = static_cast<uint8_t>(v);
  return BytesToHex(&b, 1);
}
}  // namespace

void TGetter::WaitForAnswer(TMycomm& acomm) {
  TRuntime& rt = TRuntime::Current();
  const int64_t start = rt.TickCount();
  auto left = [&] { return FWaitTime - static_cast<int>(std::llabs(rt.TickCount() - start)); };
  // The answer is decoded inside the waits and sets FItemStatus. A line
  // that went away ends the wait: nothing can answer any more.
  const auto lineGone = [&] {
    if (!acomm.Active()) FWake = true;
  };
  WaitForFlagPolling(rt, FWaitTime, FWake, lineGone);
  while (!FItemStatus && FRefused && left() > 0) {
    // A refused reply: wait until nothing more arrives (a good answer may
    // still follow), then give the command its next try.
    FRefused = false;
    FWake = false;
    const int pending = acomm.ReadBufUsed();
    WaitForFlagPolling(rt, std::min(kQuietMs, left()), FWake, lineGone);
    if (!FWake && acomm.ReadBufUsed() == pending) return;  // quiet
    if (!FWake) FRefused = true;                           // a line still arriving: keep listening
  }
}

void TGetter::TryItem(TMycomm& acomm, const QByteArray& payload) {
  const QByteArray frame = FrameCommand(payload);
  for (int tries = 0; tries < Frepeats;) {
    // A closed or lost line gets no tries: none of them could be answered.
    if (!acomm.Active()) return;
    FRefused = false;
    FWake = false;
    acomm.WriteText(frame);
    WaitForAnswer(acomm);
    TRuntime::Current().Sleep(FSleepTime);
    if (FItemStatus) return;
    ++tries;
    if (Fabort) return;
  }
}

void TGetter::GetItem(TMycomm& acomm, const QByteArray& getstring, int ItemType, int ItemNumbers) {
  Fabort = false;
  if (OnGetStart) OnGetStart(ItemType, ItemNumbers);

  bool result = false;
  if (ItemNumbers <= 0) {
    FTypeToGet = ItemType;
    FItemStatus = false;
    FItemNumber = -1;
    TryItem(acomm, "01" + getstring);
    result = FItemStatus;
  } else {
    int got = 0;
    for (int i = 0; i < ItemNumbers; ++i) {
      FTypeToGet = ItemType;
      FItemStatus = false;
      FItemNumber = i;
      TryItem(acomm, "01" + Hex2(ItemType) + Hex2(i));
      if (!FItemStatus || Fabort) break;
      ++got;
    }
    result = got == ItemNumbers && !Fabort;
  }

  if (!result && OnError) OnError(ItemType, false);
  Fabort = false;
  if (OnGetEnd) OnGetEnd(ItemType, result);
}

void TGetter::DoAbort() {
  Fabort = false;
  if (FCanAbort && Onabort) Onabort(Fabort);
}
