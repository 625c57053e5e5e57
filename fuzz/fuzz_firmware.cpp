// Firmware files: an Intel HEX image read from a stream, and a firmware
// package whose entries are then read as HEX images, as the update run does.
//
// Input: byte 0 bit 0 chooses HEX (0) or package (1); the rest is the file.

#include <QBuffer>

#include "FuzzSupport.h"
#include "uploader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzInitOnce();
  TFuzzRuntime frt;
  const QByteArray bytes = FuzzBytes(data + 1, size - 1);
  ClUploader up;
  up.ReportLines = [](const QString&) {};
  if ((data[0] & 1) == 0) {
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    up.LoadFromStream(buf);
    // A second load over the first keeps or replaces it, never mixes.
    buf.seek(0);
    up.LoadFromStream(buf);
  } else {
    up.LoadJob(FuzzTempFile(QStringLiteral("job.pgm"), bytes));
    for (const auto& e : up.apacker.JobList()) {
      up.SegmentList.Clear();
      up.ParseHex(QString(), true, &e->Stream());
    }
    TPacker direct;
    direct.LoadJob(FuzzTempFile(QStringLiteral("job2.pgm"), bytes));
  }
  return 0;
}
