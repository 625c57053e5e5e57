#pragma once
// Finds the meter replies in what a device sends a relayed client, so the
// exporter's meters follow the client's own meter polls. Everything else
// (other replies, bootloader bytes) passes by unread; only the text since the
// last "<" is kept, and at most one reply line of it.

#include <QByteArray>
#include <functional>

class TRelayMeterTap {
 public:
  // onRecord gets each meter reply's record bytes (26 or 30).
  explicit TRelayMeterTap(std::function<void(const QByteArray&)> onRecord)
      : FOnRecord(std::move(onRecord)) {}
  void Feed(const QByteArray& chunk);
  void Reset() { FLine.clear(); }

 private:
  void Line();
  std::function<void(const QByteArray&)> FOnRecord;
  QByteArray FLine;  // from "<", empty when outside a line
};
