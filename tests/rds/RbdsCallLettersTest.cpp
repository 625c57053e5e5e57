// Guards the North American PI from call letters: a wrong digit sends another station's PI, which
// receivers then confuse with it; the examples are in tests/data/README.md.
#include <gtest/gtest.h>

#include <QSet>

#include "RbdsCallLetters.h"

namespace {
struct TCallCase {
  const char* call;
  uint16_t pi;
};

// Call letters and the PI they are sent as (the rules and examples are in
// tests/data/README.md).
const TCallCase kCalls[] = {
    {"KAAA", 0xAFA1},  // first K call: 1000 has 0 as second digit and ends in 00
    {"KZZZ", 0x54A7},  // last K call
    {"WAAA", 0x54A8},  // first W call
    {"WZZZ", 0x994F},  // last four-letter call
    {"WXYZ", 0x93ED},
    {"KGTV", 0x21DB},
    {"KBYU", 0x1528},
    {"KIAI", 0x2528},
    {"WAEY", 0x5528},
    {"WYLC", 0x9528},
    {"KYHS", 0xA528},  // 5028: second digit 0
    {"KABJ", 0xA123},  // 1023
    {"KZTO", 0xAF54},  // 5400: ends in 00
    {"WWPK", 0xA950},  // 9050
    {"KGBO", 0xAFA2},  // 2000: both moves
    {"KEX", 0x9950},   // first three-letter call
    {"KYW", 0x996B},
    {"WBZ", 0x996D},
    {"WWL", 0x9989},
    {"WRC", 0x99B9},  // last three-letter
                      // call
    {"wxyz", 0x93ED},
    {" KGTV ", 0x21DB},  // case and blanks around do not matter
};

TEST(RbdsCallLetters, WorkedExamples_GiveTheirPiAndDecodeBack) {
  for (const TCallCase& c : kCalls) {
    SCOPED_TRACE(c.call);
    const TRbdsPi pi = RbdsPiFromCall(QString::fromLatin1(c.call));
    ASSERT_TRUE(pi.Ok) << pi.Why.toStdString();
    EXPECT_EQ(pi.Pi, c.pi);
    const TRbdsCall back = RbdsCallFromPi(c.pi);
    ASSERT_TRUE(back.Ok) << back.Why.toStdString();
    EXPECT_EQ(back.Call, QString::fromLatin1(c.call).trimmed().toUpper());
  }
}

TEST(RbdsCallLetters, CallsTheStandardDoesNotAllow_SayWhy) {
  const std::pair<const char*, const char*> bad[] = {
      {"", "no call letters given"},
      {"   ", "no call letters given"},
      {"KAB", "KAB is not one of the three-letter calls"},
      {"KA", "call letters are three or four letters long"},
      {"K", "call letters are three or four letters long"},
      {"WXYZA", "call letters are three or four letters long"},
      {"CFRB", "call letters begin with K or W"},
      {"XEW", "call letters begin with K or W"},
      {"W1XY", "call letters are the letters A to Z only"},
      {"K201AA", "call letters are the letters A to Z only"},
      {"WXYZ-FM", "call letters are the letters A to Z only"},
      {"W\u00c4XY", "call letters are the letters A to Z only"},
  };
  for (const auto& [call, why] : bad) {
    SCOPED_TRACE(call);
    const TRbdsPi r = RbdsPiFromCall(QString::fromUtf8(call));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Why, QString::fromLatin1(why));
  }
}

TEST(RbdsCallLetters, CodesWithoutCallLetters_SayWhy) {
  const std::pair<uint16_t, const char*> notCalls[] = {
      {0x0123, "outside the call-letter range"},
      {0x0FFF, "outside the call-letter range"},
      {0xB201, "a nationally or regionally linked network code"},
      {0xD123, "a nationally or regionally linked network code"},
      {0xE1FF, "a nationally or regionally linked network code"},
      {0xC201, "outside the call-letter range"},
      {0xF000, "outside the call-letter range"},
      {0xA0FF, "outside the call-letter range"},  // would be 00FF
      {0x9A00, "outside the call-letter range"},
      {0x99B0, "no three-letter call has this code"},
      {0x9961, "no three-letter call has this code"},
      // Within the range, but not the form the call letters are sent in.
      {0x1023, "KABJ is sent as A123"},
      {0x1000, "KAAA is sent as AFA1"},
      {0xA100, "KAAA is sent as AFA1"},
      {0x5400, "KZTO is sent as AF54"},
      {0xAF30, "KMDC is sent as AFA3"},
  };
  for (const auto& [pi, why] : notCalls) {
    SCOPED_TRACE(pi);
    const TRbdsCall r = RbdsCallFromPi(pi);
    EXPECT_FALSE(r.Ok) << r.Call.toStdString();
    EXPECT_EQ(r.Why, QStringLiteral("not a call-letter PI: ") + QLatin1String(why));
  }
}

TEST(RbdsCallLetters, EveryFourLetterCall_RoundTripsThroughItsOwnPi) {
  QSet<uint16_t> seen;
  for (const char first : {'K', 'W'})
    for (char a = 'A'; a <= 'Z'; ++a)
      for (char b = 'A'; b <= 'Z'; ++b)
        for (char c = 'A'; c <= 'Z'; ++c) {
          const QString call = QString(QLatin1Char(first)) + a + b + c;
          const TRbdsPi pi = RbdsPiFromCall(call);
          ASSERT_TRUE(pi.Ok) << call.toStdString();
          // Receivers read a second digit 0 as a local programme, and no code ends in 00.
          ASSERT_NE(pi.Pi & 0x0F00, 0) << call.toStdString();
          ASSERT_NE(pi.Pi & 0x00FF, 0) << call.toStdString();
          const TRbdsCall back = RbdsCallFromPi(pi.Pi);
          ASSERT_TRUE(back.Ok) << call.toStdString() << ": " << back.Why.toStdString();
          ASSERT_EQ(back.Call, call);
          seen.insert(pi.Pi);
        }
  EXPECT_EQ(seen.size(), 2 * 26 * 26 * 26);
}

TEST(RbdsCallLetters, EveryCode_DecodesOnlyWhenItIsTheCodeOfItsCall) {
  int calls = 0;
  for (int pi = 0; pi <= 0xFFFF; ++pi) {
    const TRbdsCall r = RbdsCallFromPi(static_cast<uint16_t>(pi));
    if (!r.Ok) continue;
    ++calls;
    ASSERT_EQ(RbdsPiFromCall(r.Call).Pi, pi) << r.Call.toStdString();
  }
  EXPECT_EQ(calls, 2 * 26 * 26 * 26 + RbdsThreeLetterCalls().size());
}

TEST(RbdsCallLetters, ThreeLetterCalls_HaveDistinctCodesAboveTheFourLetterOnes) {
  const QStringList calls = RbdsThreeLetterCalls();
  QSet<uint16_t> codes;
  for (const QString& call : calls) {
    const TRbdsPi pi = RbdsPiFromCall(call);
    ASSERT_TRUE(pi.Ok) << call.toStdString();
    EXPECT_GT(pi.Pi, 0x994F) << call.toStdString();
    EXPECT_EQ(RbdsCallFromPi(pi.Pi).Call, call);
    codes.insert(pi.Pi);
  }
  EXPECT_EQ(codes.size(), calls.size());
}
}  // namespace
