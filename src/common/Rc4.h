#pragma once
// RC4 stream cipher and the hex form used to keep the passcode obscured in
// the settings file.

#include <QByteArray>
#include <cstdint>

class TRc4 {
 public:
  explicit TRc4(const QByteArray& key);
  QByteArray Process(const QByteArray& data);

 private:
  uint8_t S[256];
  int i = 0, j = 0;
};

// Empty text gives empty result; otherwise lower-case hex of the RC4 output.
QByteArray EncryptToHex(const QByteArray& text, const QByteArray& key);
// Empty gives empty. ok=false when a pair is not hex (the value is unusable).
QByteArray DecryptFromHex(const QByteArray& hex, const QByteArray& key, bool* ok = nullptr);
