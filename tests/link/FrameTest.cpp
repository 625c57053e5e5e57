// Guards command framing and block sums: one wrong digit and the device ignores the command.
#include "TestSupport.h"
#include "blk_frame.h"
#include "u_serial_enum.h"

TEST(FrameTest, WorkedFrames) {
  EXPECT_EQ(FrameCommand("010205"), QByteArray("[01020506]"));
  EXPECT_EQ(FrameCommand("020201"), QByteArray("[02020101]"));
  EXPECT_EQ(FrameCommand("010BFFFFFFFF"), QByteArray("[010BFFFFFFFF73]"));
  EXPECT_EQ(FrameCommand(""), QByteArray("[00]"));
  EXPECT_EQ(XorChecksum(""), 0);
}

TEST(FrameTest, BlockSum_IsOnePlusSumOfAllButLast) {
  uint8_t b[3] = {0x41, 0x42, 0};
  EXPECT_EQ(BlockSum(b, 3), 0x84);
  uint8_t w[3] = {0xFF, 0xFF, 0};
  EXPECT_EQ(BlockSum(w, 3), (1 + 0xFF + 0xFF) & 0xFF);
}

TEST(SerialEnumTest, PortNumbersMapToDevicePathsBothWays) {
  struct {
    int com;
    const char* path;
  } const cases[] = {{1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
                     {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ComPortToDevicePath(c.com), QString(c.path));
    EXPECT_EQ(DevicePathToComPort(c.path), c.com);
  }
  EXPECT_EQ(ComPortToDevicePath(0), QString());
  EXPECT_EQ(ComPortToDevicePath(97), QString());
  EXPECT_EQ(DevicePathToComPort("/dev/pts/3"), 0);
}

TEST(SerialEnumTest, EnumSerialPorts_EntriesHaveComNameAndSeparator) {
  // Whatever this machine has, every entry must be usable by the port combo.
  for (const QString& e : EnumSerialPorts(":")) {
    EXPECT_TRUE(e.startsWith("COM")) << e.toStdString();
    EXPECT_GT(e.indexOf(':'), 3);
  }
}
