// Firmware files: an Intel HEX image read into segments, and a firmware
// package whose entries are then read as HEX images and checked as the update
// run checks them before its first exchange.
//
// Input: byte 0 bit 0 chooses HEX (0) or package (1); the rest is the file.
// The largest image the device's flash takes, as HEX text, is about 360 KiB;
// longer inputs are not real files and are skipped.

#include <QBuffer>

#include "FuzzSupport.h"
#include "uploader.h"

namespace {
constexpr size_t kMaxInput = 1 << 20;

// Segments must agree with their own bookkeeping, and a complete image must
// never write an address twice.
void CheckImage(int result, const TSegmentList& list) {
  uint64_t total = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if (list[i].Len != uint32_t(list[i].DataBuf.size())) __builtin_trap();
    total += list[i].Len;
  }
  if (total != list.ByteSize()) __builtin_trap();
  uint32_t at = 0;
  if (result == phComplete && list.FirstOverlap(at)) __builtin_trap();
  if (result == phOverlap && !list.FirstOverlap(at)) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  FuzzInitOnce();
  // Built once; every input starts from an empty list, as a load does.
  static TSegmentList list;
  static uint8_t record[256];
  static ClUploader* up = [] {
    auto* u = new ClUploader();
    u->ReportLines = [](const QString&) {};
    return u;
  }();

  QByteArray bytes = FuzzBytes(data + 1, size - 1);
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  if ((data[0] & 1) == 0) {
    CheckImage(ParseHexText(buf, list, record), list);
    return 0;
  }
  up->LoadJob(buf);
  for (const auto& e : up->apacker.JobList()) {
    QBuffer& s = e->Stream();
    s.seek(0);
    CheckImage(ParseHexText(s, list, record), list);
  }
  // The run's checks of every entry; without a port it ends before the device.
  if (up->IsLoaded()) up->DoPgm();
  return 0;
}
