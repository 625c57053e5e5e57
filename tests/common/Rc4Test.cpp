// Guards the stored passcode: a wrong cipher would lock users out of the code they stored.
#include "HexUtils.h"
#include "Rc4.h"
#include "TAppSecrets.h"
#include "TestSupport.h"

// Published RC4 test vectors (key, plaintext, ciphertext).
TEST(Rc4Test, PublishedVectors_Match) {
  struct {
    const char* key;
    const char* plain;
    const char* cipherHex;
  } const cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptToHex(c.plain, c.key), QByteArray(c.cipherHex)) << c.key;
    EXPECT_EQ(DecryptFromHex(c.cipherHex, c.key), QByteArray(c.plain)) << c.key;
    EXPECT_EQ(DecryptFromHex(QByteArray(c.cipherHex).toUpper(), c.key), QByteArray(c.plain));
  }
}

TEST(Rc4Test, DefaultPasscode_RoundTripsLowerCaseEightChars) {
  const TAppSecrets s;
  QByteArray stored = EncryptToHex(s.DefaultPassCode.toLatin1(), s.PassCodeKey);
  EXPECT_EQ(stored.size(), 8);
  EXPECT_EQ(stored, stored.toLower());
  EXPECT_EQ(DecryptFromHex(stored, s.PassCodeKey), QByteArray("7391"));
}

TEST(Rc4Test, EdgeForms_EmptyOddAndBadHex) {
  EXPECT_EQ(EncryptToHex("", "Pilmor58"), QByteArray());
  EXPECT_EQ(DecryptFromHex("", "Pilmor58"), QByteArray());
  QByteArray stored = EncryptToHex("12", "k");
  // An odd last character is ignored.
  EXPECT_EQ(DecryptFromHex(stored + "f", "k"), QByteArray("12"));
  bool ok = true;
  DecryptFromHex("zz11", "k", &ok);
  EXPECT_FALSE(ok);
}

TEST(HexUtilsTest, HexToBytes_Cases) {
  uint8_t d[4] = {0, 0, 0, 0};
  EXPECT_TRUE(HexToBytes("<0100A1ff", 6, d, 2));
  EXPECT_EQ(d[0], 0xA1);
  EXPECT_EQ(d[1], 0xFF);
  EXPECT_FALSE(HexToBytes("x", 1, d, 0));  // count 0
  d[0] = d[1] = 0;
  EXPECT_FALSE(HexToBytes("12G4", 1, d, 2));  // stops at the bad pair
  EXPECT_EQ(d[0], 0x12);
  EXPECT_FALSE(HexToBytes("12", 1, d, 2));  // runs past the end
  EXPECT_EQ(BytesToHex(d, 1), QByteArray("12"));
}
