#include "TRelayMeterTap.h"

#include "HexUtils.h"
#include "ItemTypes.h"
#include "blk_frame.h"

namespace {
// "<", rc, type, index, 30 record bytes as hex, checksum, ">".
constexpr int kLongestLine = 1 + 6 + 2 * 30 + 2 + 1;
}  // namespace

void TRelayMeterTap::Feed(const QByteArray& chunk) {
  for (const char c : chunk) {
    if (c == '<') {
      FLine = QByteArray(1, c);
    } else if (!FLine.isEmpty()) {
      FLine += c;
      if (c == '>') {
        Line();
        FLine.clear();
      } else if (FLine.size() > kLongestLine) {
        FLine.clear();
      }
    }
  }
}

void TRelayMeterTap::Line() {
  const int n = static_cast<int>(FLine.size());
  const int sum = HexPairAt(FLine, n - 2);
  if (sum < 0 || sum != XorChecksum(FLine.left(n - 3))) return;
  if (HexPairAt(FLine, 2) != rcRead || HexPairAt(FLine, 4) != itMeters) return;
  // Record bytes from the eighth character up to the checksum.
  const int count = (n - 10) / 2;
  if (n - 10 != 2 * count || (count != 26 && count != 30)) return;
  QByteArray rec(count, '\0');
  if (!HexToBytes(FLine, 8, reinterpret_cast<uint8_t*>(rec.data()), count)) return;
  FOnRecord(rec);
}
