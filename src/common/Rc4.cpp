#include "Rc4.h"

#include "HexUtils.h"

TRc4::TRc4(const QByteArray& key) {
  for (int k = 0; k < 256; ++k) S[k] = static_cast<uint8_t>(k);
  if (key.isEmpty()) return;
  int jj = 0;
  for (int k = 0; k < 256; ++k) {
    jj = (jj + S[k] + static_cast<uint8_t>(key[k % key.size()])) & 255;
    std::swap(S[k], S[jj]);
  }
}

QByteArray TRc4::Process(const QByteArray& data) {
  QByteArray out(data.size(), '\0');
  for (int n = 0; n < data.size(); ++n) {
    i = (i + 1) & 255;
    j = (j + S[i]) & 255;
    std::swap(S[i], S[j]);
    out[n] = static_cast<char>(static_cast<uint8_t>(data[n]) ^ S[(S[i] + S[j]) & 255]);
  }
  return out;
}

QByteArray EncryptToHex(const QByteArray& text, const QByteArray& key) {
  if (text.isEmpty()) return {};
  TRc4 rc4(key);
  QByteArray c = rc4.Process(text);
  return BytesToHex(reinterpret_cast<const uint8_t*>(c.constData()), c.size()).toLower();
}

QByteArray DecryptFromHex(const QByteArray& hex, const QByteArray& key, bool* ok) {
  if (ok) *ok = true;
  if (hex.isEmpty()) return {};
  int n = hex.size() / 2;
  QByteArray bytes(n, '\0');
  for (int k = 0; k < n; ++k) {
    int v = HexPairAt(hex, 1 + 2 * k);
    if (v < 0) {
      if (ok) *ok = false;
      return {};
    }
    bytes[k] = static_cast<char>(v);
  }
  TRc4 rc4(key);
  return rc4.Process(bytes);
}
