// Guards the simulated bootloader that the firmware uploader and avrdude are checked against.
#include <gtest/gtest.h>

#include "TSimDevice.h"
#include "TestSupport.h"
#include "blk_frame.h"

namespace {

QByteArray Bytes(std::initializer_list<int> v) {
  QByteArray r;
  for (int b : v) r.append(static_cast<char>(b));
  return r;
}

class SimBootloaderTest : public TLumoTest {
 protected:
  void Enter() {
    // The uploader's restart sequence: attention, framed restart, attention.
    EXPECT_EQ(dev.Feed(Bytes({0x5E, 0x40}) + FrameCommand("551B1B0000") + Bytes({0x5E, 0x40})),
              QByteArray("??"));
    ASSERT_TRUE(dev.InBootloader);
  }
  TSimDevice dev;
};

}  // namespace

TEST_F(SimBootloaderTest, RestartSequence_EntersAndPromptsOnCr) {
  EXPECT_EQ(FrameCommand("551C1C0000"), QByteArray("[551C1C000000]"));
  EXPECT_TRUE(dev.Feed("[551C1C000000]").isEmpty());
  EXPECT_TRUE(dev.InBootloader);
  EXPECT_EQ(dev.BootTarget, QByteArray("551C1C0000"));
  EXPECT_EQ(dev.Feed("\r\r"), QByteArray("??"));
}

TEST_F(SimBootloaderTest, QueryCommands_AnswerAsTheUploaderExpects) {
  Enter();
  struct Case {
    QByteArray cmd, reply;
  } cases[] = {
      {"V", "13"},
      {"Mx", Bytes({0x00, 0x01, 0x00, 0x00})},  // 65536 words = 128 KiB
      {"b", Bytes({'Y', 0x01, 0x00})},
      {"s", Bytes({0x02, 0x97, 0x1E})},  // last signature byte first
      {"S", "LUMOBLD"},
      {"p", "S"},
      {"a", "Y"},
      {"t", Bytes({0x43, 0x00})},
      {Bytes({'T', 0x43}), "\r"},
      {"P", "\r"},
      {"L", "\r"},
      {"\x1B", ""},
      {"\xFF", "?"},
      {"Y", "?"},
      {"q", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(dev.Feed(c.cmd), c.reply) << c.cmd.toHex().toStdString();
}

TEST_F(SimBootloaderTest, EraseAsToolAndAsAvrdude_OneCrEach) {
  Enter();
  dev.FlashImage[10] = 0;
  EXPECT_EQ(dev.Feed("eY"), QByteArray("\r")) << "the confirming Y must not add an answer";
  EXPECT_EQ(uint8_t(dev.FlashImage[10]), 0xFF);
  EXPECT_EQ(dev.Feed("e"), QByteArray("\r"));
  EXPECT_EQ(dev.Erases, 2);
}

TEST_F(SimBootloaderTest, WriteAndReadBack_FlashWordAndNvramByteAddresses) {
  Enter();
  // Flash: word address 0x8001 via H = byte 65538.
  EXPECT_EQ(dev.Feed(Bytes({'H', 0x00, 0x80, 0x01}) + Bytes({'B', 0, 4, 'F'}) + "WXYZ"),
            QByteArray("\r\r"));
  EXPECT_EQ(dev.FlashImage.mid(65538, 4), QByteArray("WXYZ"));
  // Auto-increment: the next block follows on.
  EXPECT_EQ(dev.Feed(Bytes({'B', 0, 2, 'F'}) + "!!"), QByteArray("\r"));
  EXPECT_EQ(dev.FlashImage.mid(65542, 2), QByteArray("!!"));
  // Same place via A (16-bit word address), read back.
  EXPECT_EQ(dev.Feed(Bytes({'A', 0x80, 0x01}) + Bytes({'g', 0, 6, 'F'})), "\rWXYZ!!");
  // NVRAM addresses are byte addresses.
  EXPECT_EQ(dev.Feed(Bytes({'A', 0x00, 0x11}) + Bytes({'B', 0, 3, 'E'}) + "nvm"), "\r\r");
  EXPECT_EQ(dev.NvramImage.mid(0x11, 3), QByteArray("nvm"));
  EXPECT_EQ(dev.Feed(Bytes({'A', 0x00, 0x10}) + Bytes({'g', 0, 5, 'E'})), "\r\xFFnvm\xFF");
}

TEST_F(SimBootloaderTest, RestartFrameWhileInBootloader_RefusedAtOnceAndStillResponsive) {
  // A run after a failed one finds the device still in its bootloader and sends
  // the restart frame again. Its "B" has no valid memory type, so it must be
  // refused there and then instead of swallowing thousands of following bytes.
  Enter();
  const QByteArray frame = FrameCommand("551B1B0000");
  EXPECT_EQ(dev.Feed(Bytes({0x5E, 0x40}) + frame + Bytes({0x5E, 0x40})),
            QByteArray(2 + 11 + 2, '?'));  // "B1B0" is one refused command
  EXPECT_EQ(dev.Feed("\r\rV"), QByteArray("??13"));
  EXPECT_EQ(dev.Feed(Bytes({'g', 0, 2, 'Q'})), QByteArray("?"));
}

TEST_F(SimBootloaderTest, ErasePages_ClearsFromAddress) {
  Enter();
  dev.FlashImage.fill('\0');
  EXPECT_EQ(dev.Feed(Bytes({'A', 0x00, 0x80, 'Z', 2})), QByteArray("\r\r"));
  EXPECT_EQ(dev.FlashImage.mid(256, 512), QByteArray(512, '\xFF'));
  EXPECT_EQ(dev.FlashImage[255], '\0');
  EXPECT_EQ(dev.FlashImage[768], '\0');
}

TEST_F(SimBootloaderTest, ExecuteOrExit_BackToTheCommandProtocol) {
  for (const QByteArray& leave : {QByteArray("X"), QByteArray("E")}) {
    Enter();
    EXPECT_EQ(dev.Feed(leave), leave == "E" ? QByteArray("\r") : QByteArray());
    EXPECT_FALSE(dev.InBootloader);
    EXPECT_TRUE(dev.Feed("[01000001]").startsWith("<010000A5A5"));
  }
}
