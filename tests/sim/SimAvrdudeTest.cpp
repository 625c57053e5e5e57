// Guards the simulated bootloader against an independent client: avrdude (-c avr109) must
// write and verify a HEX image with a hole and data above 64 KiB, and the flash must match.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <csignal>

#include "TSimDevice.h"
#include "TestSupport.h"

namespace {

// Runs a tool with stdout and stderr merged into output. On timeout the process is killed, given 2
// s to end, and the output is marked as timed out. Success needs a normal exit with code 0.
bool RunTool(const QString& exe, const QStringList& args, QByteArray& output, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(exe, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    output = p.readAll() + "\n(timed out)";
    return false;
  }
  output = p.readAll();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

class SimAvrdude : public TLumoTest {};

TEST_F(SimAvrdude, WriteAndVerifyThroughPty_FlashEqualsImage) {
  QString avrdude = QStandardPaths::findExecutable("avrdude");
  QString srecCat = QStandardPaths::findExecutable("srec_cat");
  if (avrdude.isEmpty() || srecCat.isEmpty())
    GTEST_SKIP() << "avrdude and srec_cat are needed (Debian packages avrdude, srecord; "
                    "scripts/deps installs them)";

  // Three pieces: the start, a piece after a hole, and one above 64 KiB.
  QString hex = TempPath("image.hex"), bin = TempPath("image.bin"), state = TempPath("st");
  QByteArray out;
  // The three regions hold 0x300 + 0x100 + 0x400 = 768 + 256 + 1024 = 2048 bytes, the count
  // avrdude must report as verified below.
  ASSERT_TRUE(RunTool(srecCat, {"-generate", "0x0000",       "0x0300",    "-repeat-string",
                                "LUMOTUNE",  "-generate",    "0x1000",    "0x1100",
                                "-constant", "0x5A",         "-generate", "0x10000",
                                "0x10400",   "-repeat-data", "1",         "2",
                                "3",         "-o",           hex,         "-intel"},
                      out, 20000))
      << out.toStdString();
  // The same image as a 0x20000-byte binary with the gaps filled with 0xFF, for the byte-for-byte
  // flash comparison.
  ASSERT_TRUE(RunTool(
      srecCat, {hex, "-intel", "-fill", "0xFF", "0", "0x20000", "-o", bin, "-binary"}, out, 20000))
      << out.toStdString();

  QProcess sim;
  sim.start(LUMO_SIM_EXE, {"--pty", "--bootloader", "--state", state});
  ASSERT_TRUE(sim.waitForStarted(5000));
  ASSERT_TRUE(sim.waitForReadyRead(5000));
  // The simulator's first output line must be "PTY " followed by the path that avrdude is given.
  QByteArray line = sim.readLine().trimmed();
  ASSERT_TRUE(line.startsWith("PTY ")) << line.toStdString();
  QString pty = QString::fromLatin1(line.mid(4));

  // avrdude gets up to 120 s. The simulator is sent SIGTERM right after, before the write result
  // is asserted, so a failed write still stops it, and its state file is read only once it has
  // exited.
  bool written = RunTool(
      avrdude,
      {"-c", "avr109", "-p", "m128", "-P", pty, "-b", "115200", "-U", "flash:w:" + hex + ":i"}, out,
      120000);
  ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
  ASSERT_TRUE(sim.waitForFinished(5000));
  EXPECT_EQ(sim.exitCode(), 0);
  ASSERT_TRUE(written) << out.toStdString();
  EXPECT_TRUE(out.contains("2048 bytes of flash verified")) << out.toStdString();

  TSimDevice dev;
  ASSERT_TRUE(dev.LoadState(ReadWholeFile(state)));
  QByteArray image = ReadWholeFile(bin);
  ASSERT_EQ(image.size(), TSimDevice::kFlashSize);
  EXPECT_TRUE(dev.FlashImage == image) << "simulated flash differs from the HEX image";
  // The bytes at 0x10000 are checked directly: data above 64 KiB must land at its own address.
  EXPECT_EQ(dev.FlashImage.mid(0x10000, 3), QByteArray("\x01\x02\x03"));
}
