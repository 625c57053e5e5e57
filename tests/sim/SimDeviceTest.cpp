// Guards the simulated device's wire behaviour, which every other test trusts as the real device.
#include <gtest/gtest.h>

#include "TSimDevice.h"
#include "TSimFactory.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {

QByteArray Hex(const QByteArray& bytes) {
  return bytes.toHex().toUpper();
}

QByteArray WithSum(QByteArray block) {
  block.append('\0');
  block[block.size() - 1] = static_cast<char>(
      BlockSum(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size())));
  return block;
}

// Reply lines checked independently of the device's own builder.
bool ReplyChecksumOk(const QByteArray& line) {
  if (line.size() < 6 || line[0] != '<' || line.back() != '>') return false;
  int x = XorChecksum(line.left(line.size() - 3));
  return line.mid(line.size() - 3, 2).toInt(nullptr, 16) == x;
}

int DataBytes(const QByteArray& line, int rc) {
  return (int(line.size()) - (rc == 1 ? 7 : 5) - 3) / 2;
}

class SimDeviceTest : public TLumoTest {
 protected:
  TSimDevice dev;
};

}  // namespace

TEST_F(SimDeviceTest, ReadPsIndex5_AnswersTheWorkedReplyLine) {
  dev.Ps[5] = TSimDevice::PsBlock("HELLO", 7);
  EXPECT_EQ(dev.Feed("[01020506]"), QByteArray("<01020548454C4C4F20202007000000DC47>"));
  EXPECT_EQ(dev.Frames, QList<QByteArray>{"010205"});
}

TEST_F(SimDeviceTest, ReadEveryType_AnswersItsSizeWithValidChecksum) {
  struct Case {
    QByteArray payload;
    int type, index, bytes;
  } cases[] = {
      {"010000", 0, 0, 50},       {"010117", 1, 23, 27},       {"010200", 2, 0, 13},
      {"010302", 3, 2, 69},       {"010400", 4, 0, 38},        {"010401", 4, 1, 3},
      {"010913", 9, 19, 51},      {"010985", 9, 0x85, 51},     {"010A00000082", 10, 0, 130},
      {"010A00260004", 10, 0, 4}, {"010C00000034", 12, 0, 52}, {"010BFFFFFFFF", 11, 0, 26},
  };
  for (const Case& c : cases) {
    QByteArray out = dev.Feed(FrameCommand(c.payload));
    SCOPED_TRACE(c.payload.toStdString() + " -> " + out.toStdString());
    ASSERT_TRUE(ReplyChecksumOk(out));
    EXPECT_EQ(out.mid(1, 2), "01");
    EXPECT_EQ(out.mid(3, 2).toInt(nullptr, 16), c.type);
    EXPECT_EQ(out.mid(5, 2).toInt(nullptr, 16), c.index);
    EXPECT_EQ(DataBytes(out, 1), c.bytes);
  }
  // The setup read at an offset returns exactly those bytes.
  EXPECT_EQ(dev.Feed(FrameCommand("010A00260004")).mid(7, 8), Hex(dev.Setup.mid(0x26, 4)));
}

TEST_F(SimDeviceTest, IdentityRecord_CarriesModelAndFirmware) {
  dev.ModelFlags = 0x08;
  dev.Firmware = {3, 1, 0, 7};
  QByteArray info = dev.InfoRecord();
  ASSERT_EQ(info.size(), 50);
  EXPECT_EQ(Hex(info.left(4)), "A5A50300");
  EXPECT_EQ(Hex(info.mid(7, 4)), "03010007");
  EXPECT_EQ(uint8_t(info[48]), 0x08);
  EXPECT_EQ(info.mid(37, 9), QByteArray("LUMO FM-4"));
  EXPECT_EQ(dev.Feed("[01000001]").mid(7, 100), Hex(info));
}

TEST_F(SimDeviceTest, MeterPoll_SizeFollowsModelAndFirmware) {
  struct Case {
    uint8_t flags;
    std::array<uint8_t, 4> fw;
    int bytes;
  } cases[] = {{0x41, {3, 2, 0, 0}, 26},
               {0x01, {3, 2, 0, 0}, 30},
               {0x01, {3, 1, 0, 7}, 26},
               {0x08, {3, 1, 12, 0}, 30}};
  for (const Case& c : cases) {
    dev.ModelFlags = c.flags;
    dev.Firmware = c.fw;
    QByteArray out = dev.Feed("[010BFFFFFFFF73]");
    ASSERT_TRUE(ReplyChecksumOk(out)) << out.toStdString();
    EXPECT_EQ(DataBytes(out, 1), c.bytes) << int(c.flags);
  }
  // Fixed meters are sent as set; the input on air follows the setup.
  dev.ModelFlags = 0x41;
  QByteArray a = dev.Feed("[010BFFFFFFFF73]"), b = dev.Feed("[010BFFFFFFFF73]");
  EXPECT_NE(a, b) << "meters should move between polls";
  dev.FixedMeters = QByteArray(26, '\x11');
  EXPECT_EQ(dev.Feed("[010BFFFFFFFF73]").mid(7, 52), QByteArray(52, '1'));
}

TEST_F(SimDeviceTest, PsWriteIndex1_CrThenAckAndStored) {
  QByteArray block = TSimDevice::PsBlock("NEWS", 9);
  ASSERT_EQ(block.size(), 13);
  EXPECT_EQ(dev.Feed("[02020101]"), QByteArray("\r"));
  // Sent pair by pair as the serial variant does.
  QByteArray hex = Hex(block), out;
  for (int i = 0; i < hex.size(); i += 2) out += dev.Feed(hex.mid(i, 2));
  EXPECT_EQ(out, QByteArray("\x06"));
  EXPECT_EQ(dev.Ps[1], block);
  EXPECT_EQ(dev.Blocks.size(), 1);
}

TEST_F(SimDeviceTest, BadBlockSum_NakAndNotStored) {
  QByteArray before = dev.Ps[1];
  QByteArray block = TSimDevice::PsBlock("NEWS", 9);
  block[12] = char(block[12] + 1);
  EXPECT_EQ(dev.Feed(QByteArray("[02020101]") + Hex(block)), QByteArray("\r\x15"));
  EXPECT_EQ(dev.Ps[1], before);
  // The next exchange works normally.
  EXPECT_EQ(dev.Feed(QByteArray("[02020101]") + Hex(TSimDevice::PsBlock("OK", 1))),
            QByteArray("\r\x06"));
}

TEST_F(SimDeviceTest, MalformedCommands_GetNoAnswer) {
  const QByteArray cases[] = {
      "[01020507]",                  // wrong checksum
      "[01020B06]",                  // checksum of another payload
      "[0102050]",                   // odd length
      "[01020a0d]",                  // lower-case hex
      "[01021800]",                  // PS index 24 out of range
      FrameCommand("010D00"),        // unknown item type
      FrameCommand("010A007F0004"),  // setup read past the end
      FrameCommand("020400"
                   "00"),  // write with a stray tail
      "01020506]",         // no opening bracket
  };
  for (const QByteArray& c : cases) EXPECT_EQ(dev.Feed(c), QByteArray()) << c.toStdString();
  EXPECT_FALSE(dev.Feed("[01020506]").isEmpty()) << "device must still answer afterwards";
}

TEST_F(SimDeviceTest, EscDuringBlock_DropsTheExchange) {
  QByteArray before = dev.Ps[2];
  QByteArray hex = Hex(TSimDevice::PsBlock("X", 1));
  EXPECT_EQ(dev.Feed(FrameCommand("020202") + hex.left(10) + "\x1B\x1B" + hex.mid(10)),
            QByteArray("\r"));
  EXPECT_EQ(dev.Ps[2], before);
  EXPECT_EQ(dev.Feed("[01020506]").left(7), QByteArray("<010205"));
}

TEST_F(SimDeviceTest, SetupWriteAtOffset5_StoresStationIdAndFlagsFollow) {
  QByteArray sid = "STATION 42      ";
  QByteArray before = dev.Setup;
  EXPECT_EQ(dev.Feed("[020A0005001176]"), QByteArray("\r"));
  EXPECT_EQ(dev.Feed(Hex(WithSum(sid))), QByteArray("\x06"));
  EXPECT_EQ(dev.Setup.mid(5, 16), sid);
  EXPECT_EQ(dev.Setup.left(5), before.left(5));
  EXPECT_EQ(dev.Setup.mid(21), before.mid(21));
  EXPECT_EQ(dev.Flags.mid(5, 16), sid);
  EXPECT_EQ(uint8_t(dev.Flags[37]),
            BlockSum(reinterpret_cast<const uint8_t*>(dev.Flags.constData()), 38));
}

TEST_F(SimDeviceTest, SetupNotInterpretedBytes_AreRecognisable) {
  for (int o : {0, 1, 3, 4, 21, 36, 67, 76, 102, 129})
    EXPECT_EQ(uint8_t(dev.Setup[o]), uint8_t(0x80 + o)) << o;
}

TEST_F(SimDeviceTest, SingleByteSetupWrite_PutsPresetOnAir) {
  // Source-dependent presets off: byte 41 chooses; list index 4 = entry 5.
  QByteArray out = dev.Feed(FrameCommand("020A00290002") + Hex(WithSum(QByteArray(1, 4))));
  EXPECT_EQ(out, QByteArray("\r\x06"));
  EXPECT_EQ(dev.Presets[0].mid(3, 16), dev.Presets[5].mid(3, 16));
  EXPECT_EQ(uint8_t(dev.Presets[0][2]), 4);
  // On: with the digital input on air, byte 39 chooses.
  dev.Setup[42] = 1;
  dev.Setup[46] = 1;
  dev.Feed(FrameCommand("020A00270002") + Hex(WithSum(QByteArray(1, 7))));
  EXPECT_EQ(uint8_t(dev.Presets[0][2]), 7);
  EXPECT_EQ(uint8_t(dev.Feed("[010BFFFFFFFF73]").mid(7, 2).toInt(nullptr, 16)), 1);
}

TEST_F(SimDeviceTest, PresetWriteAndStoreCommand_FillModifiedAndUserSlot) {
  QByteArray p = dev.Presets[3];
  p.replace(3, 16, "MY SOUND        ");
  EXPECT_EQ(dev.Feed(FrameCommand("020900") + Hex(WithSum(p))), QByteArray("\r\x06"));
  EXPECT_EQ(dev.Presets[0].mid(3), p.mid(3));
  EXPECT_EQ(uint8_t(dev.Presets[0][2]), 18);
  EXPECT_EQ(uint8_t(dev.Presets[19][2]), 0x93);
  EXPECT_EQ(dev.Presets[19].mid(3, 16), QByteArray("MY SOUND        "));
  // Store into user preset k = 2 (entry 13): (2 + 1) | 0x80 = 0x83, no answer.
  EXPECT_EQ(dev.Feed(FrameCommand("020983")), QByteArray());
  EXPECT_EQ(dev.Presets[13].mid(3), p.mid(3));
  EXPECT_EQ(dev.Feed(FrameCommand("01090D")).mid(7 + 6, 32), Hex("MY SOUND        "));
}

TEST_F(SimDeviceTest, Passcode_LoginSetPollAnswers) {
  struct Step {
    QByteArray payload;
    QByteArray reply;  // data of the rc 2, type F0 answer
  } steps[] = {
      {"02F002", "0100"},                              // poll before login: refused
      {"02F0000001", "0100"},                          // wrong code
      {"02F001162E", "0100"},                          // set code without login: refused
      {"02F0001CDF", "0000"},                          // 7391
      {"02F002", "0000"},     {"02F001162E", "0000"},  // set 5678
      {"02F0001CDF", "0100"},                          // old code no longer valid
      {"02F000162E", "0000"},
  };
  for (const Step& s : steps) {
    QByteArray out = dev.Feed(FrameCommand(s.payload));
    ASSERT_TRUE(ReplyChecksumOk(out)) << s.payload.toStdString();
    EXPECT_EQ(out.mid(1, 4), "02F0");
    EXPECT_EQ(out.mid(5, 4), s.reply) << s.payload.toStdString();
  }
  EXPECT_EQ(dev.Passcode, 5678);
}

TEST_F(SimDeviceTest, FlagsWrite_StoredAndIndex1ReportsEnableBit) {
  QByteArray f = dev.Flags;
  f[2] = 0x00;
  f = WithSum(f.left(37));
  EXPECT_EQ(dev.Feed(FrameCommand("020400") + Hex(f)), QByteArray("\r\x06"));
  EXPECT_EQ(dev.Flags, f);
  EXPECT_EQ(dev.Setup[2], '\0') << "MPX model keeps the RDS flag byte in the setup too";
  EXPECT_EQ(dev.Feed(FrameCommand("010401")).mid(7, 2), "00");
}

TEST_F(SimDeviceTest, State_SavesAndLoadsBack) {
  dev.Ps[7] = TSimDevice::PsBlock("SAVED", 3);
  dev.Passcode = 1234;
  dev.FlashImage[70000] = 0x42;
  dev.Setup[100] = 1;
  QByteArray text = dev.SaveState();
  TSimDevice other;
  ASSERT_TRUE(other.LoadState(text));
  EXPECT_EQ(other.Ps[7], dev.Ps[7]);
  EXPECT_EQ(other.Passcode, 1234);
  EXPECT_EQ(other.FlashImage, dev.FlashImage);
  EXPECT_EQ(other.Setup, dev.Setup);
  EXPECT_FALSE(other.LoadState("not a state file"));
}

// Each model serves data of its own: the shared setup bytes hold what they
// mean on that model, the source-dependent presets sit on three different
// slots, user presets differ from the factory ones, an edited preset is on air.
TEST(SimFactory, EachModel_HoldsItsOwnVariedData) {
  struct {
    uint8_t flags;
    uint8_t minor;
    int byte43, byte58, byte99, byte101;
  } cases[] = {
      {0x01, 1, 0, 0, 0, 0},
      {0x01, 2, 0, 240, 0, 1},  // loudness -24.0, input filter on
      {0x41, 1, 72, 93, 0, 0},
      {0x41, 2, 72, 93, 1, 35},    // pilot 7.2, audio 93 %, filter and MPX limit
      {0x08, 2, 120, 240, 85, 1},  // SDI delay 120 ms, aux delay 85 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags * 10 + c.minor);
    TSimDevice d;
    d.ModelFlags = c.flags;
    d.Firmware = {3, c.minor, 0, 0};
    LoadFactoryData(d);
    EXPECT_EQ(uint8_t(d.Setup[43]), c.byte43);
    EXPECT_EQ(uint8_t(d.Setup[58]), c.byte58);
    EXPECT_EQ(uint8_t(d.Setup[99]), c.byte99);
    if (c.minor == 2) EXPECT_EQ(uint8_t(d.Setup[101]), c.byte101);
    const int a = uint8_t(d.Setup[38]), b = uint8_t(d.Setup[39]), n = uint8_t(d.Setup[40]);
    EXPECT_TRUE(a && b && n && a != b && b != n && a != n);
    EXPECT_EQ(d.Setup[42], 1);
    EXPECT_EQ(uint8_t(d.Setup[38 + uint8_t(d.Setup[46])]), 18) << "the input on air plays MOD";
    EXPECT_EQ(uint8_t(d.Presets[19][2]), 0x93);
    EXPECT_EQ(d.Presets[0].mid(3), d.Presets[19].mid(3));
    EXPECT_EQ(d.Presets[0][2], 18);
    for (int e = 11; e <= 18; ++e) EXPECT_NE(d.Presets[e].mid(19), d.Presets[e - 10].mid(19));
  }
}
