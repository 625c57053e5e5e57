// Guards the bootloader exchange: wrong bytes, addresses or block splits would corrupt the device's
// flash, and a lost reply must be recovered, not hang or be ignored.

#include "UploaderFixture.h"

namespace {
// Each int is cut to its low eight bits as it is appended, so callers can pass 0x00 to 0xFF and
// character literals alike.
QByteArray B(std::initializer_list<int> bytes) {
  QByteArray r;
  for (int b : bytes) r.append(char(b));
  return r;
}
// Encodes a flash block as 'B', the length as two big-endian bytes, 'F', then the data. For 44
// bytes this gives 'B', 0x00, 0x2C, 'F' and the 44 bytes.
QByteArray Block(const QByteArray& data) {
  return "B" + B({int(data.size() >> 8), int(data.size() & 0xFF)}) + "F" + data;
}

// Answers each write from a script (reply shapes the simulated device never sends).
class TScriptPeer : public TInProcPeer {
 public:
  // Every write is recorded in Received whether or not a reply is scripted. An empty answer sends
  // nothing back, which is how a test makes the peer stay silent.
  void FromHost(const QByteArray& d) override {
    Received += d;
    if (Answer && ToHost) {
      QByteArray a = Answer(d);
      if (!a.isEmpty()) ToHost(a, 2);
    }
  }
  // Read on each write, so a test can change it after Script() has connected the port.
  std::function<QByteArray(const QByteArray&)> Answer;
  QByteArray Received;
};

class UploaderTest : public UploaderFixture {
 protected:
  void SetUp() override {
    UploaderFixture::SetUp();
    // The uploader talks to the bootloader directly, so each test except EnterProg starts with the
    // device already in it.
    Dev().InBootloader = true;
  }
  // Routes the port to a scripted peer instead of the simulated device.
  TScriptPeer& Script() {
    // The port is reopened on the new transport. The scripted peer is a member, so it lives as
    // long as the fixture.
    auto t = std::make_unique<TInProcSerialTransport>(&script, &rt);
    comm->SetSerialTransport(std::move(t));
    comm->Open();
    return script;
  }
  TScriptPeer script;
};
}  // namespace

// Addresses are sent halved, as big-endian words. 0x1000 becomes 0x0800, and 65536 becomes 0x8000,
// which still fits the two-byte 'A' form. 65538 no longer fits, so it goes as 'H' with three
// bytes: 32769 is 0x00 0x80 0x01.
TEST_F(UploaderTest, SetAddress_SixteenBitUpTo64KThen24Bit) {
  struct {
    uint32_t address;
    QByteArray bytes;
    QString line;
  } cases[] = {
      {0x1000, B({'A', 0x08, 0x00}), "Start address set at 4096"},
      {65536, B({'A', 0x80, 0x00}), "Start address set at 65536"},
      {65538, B({'H', 0x00, 0x80, 0x01}), "Start address-24b set at 65538"},
      {0x123456, B({'H', 0x09, 0x1A, 0x2B}), "Start address-24b set at 1193046"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Clearing per case keeps each comparison to the bytes and log line of this call alone.
    Dev().ClearRecord();
    log.clear();
    EXPECT_TRUE(up->SetAddress(c.address));
    EXPECT_EQ(Dev().Received, c.bytes);
    EXPECT_EQ(log, QStringList{c.line});
  }
  // With no reply, both forms fail, and the log names which form was used.
  Dev().Faults.Silent = true;
  log.clear();
  EXPECT_FALSE(up->SetAddress(100));
  EXPECT_FALSE(up->SetAddress(70000));
  EXPECT_EQ(log,
            QStringList({"Error setting address at 100", "Error setting address-24b at 70000"}));
}

TEST_F(UploaderTest, BlockTransfer_SplitsIntoBlocksWithoutPadding) {
  const QByteArray data = Pattern(300, 3);
  // Word address 0x0080 and blocks of 128, 128 and 44 bytes, with the last one not padded up to
  // 128.
  LoadImage(HexImage(0x100, data) + HexEof());
  Dev().ClearRecord();
  log.clear();
  EXPECT_TRUE(up->BlockTransfer(128));
  EXPECT_EQ(Dev().Received, B({'A', 0x00, 0x80}) + Block(data.mid(0, 128)) +
                                Block(data.mid(128, 128)) + Block(data.mid(256, 44)));
  EXPECT_EQ(log, QStringList(
                     {"Start address set at 256", "Programming segment:0 address:256 length:300"}));
  // Position before each block against the segment's end, both absolute.
  EXPECT_EQ(progress, QList<int>({46, 69, 92}));
  EXPECT_EQ(up->PgmStatus(), IDLING);
  ExpectFlashHoldsImage();
}

TEST_F(UploaderTest, MissedBlock_ResyncsReaddressesAndResendsTheSameBlock) {
  const QByteArray data = Pattern(384, 4);
  // Byte address 0x2000 is word address 0x1000. The lost second block starts at byte 8320, which
  // is word 0x1040.
  LoadImage(HexImage(0x2000, data) + HexEof());
  Dev().ClearRecord();
  Dev().Faults.MissBootBlock = 2;  // the second block is lost
  const int64_t t0 = rt.TickCount();
  EXPECT_TRUE(up->BlockTransfer(128));
  const QByteArray second = Block(data.mid(128, 128));
  EXPECT_EQ(Dev().Received, B({'A', 0x10, 0x00}) + Block(data.left(128)) + second +
                                QByteArray(129, char(0xFF)) + B({'A', 0x10, 0x40}) + second +
                                Block(data.mid(256, 128)));
  EXPECT_EQ(log.mid(log.size() - 2),
            QStringList({"Start address set at 8320", "Timeout... retry 1 of 10"}));
  // One reply wait of 4 to 5 s, the line settling after the filler, then the
  // pauses of two address commands.
  EXPECT_GE(rt.TickCount() - t0, 4000 + 150 + 2 * 550);
  // The upper bound is 5000 + 300 + 1100 + 100 = 6500 ms, against a lower bound of 5250 ms.
  EXPECT_LE(rt.TickCount() - t0, 5000 + 2 * 150 + 2 * 550 + 100);
  ExpectFlashHoldsImage();
}

TEST_F(UploaderTest, DeviceGoneMidTransfer_AbortsAfterTenRetries) {
  LoadImage(HexImage(0, Pattern(256)) + HexEof());
  Dev().Faults.MissBootBlock = 1;
  // Address commands of the retries still work; every block stays unanswered.
  script.Answer = [this](const QByteArray& d) -> QByteArray {
    // Only an address command gets the carriage return, so each retry gets as far as resending the
    // block and then waits in vain.
    return d.startsWith('A') ? QByteArray("\r") : QByteArray();
  };
  Script();
  log.clear();
  EXPECT_FALSE(up->BlockTransfer(128));
  EXPECT_EQ(log.filter("Timeout... retry").size(), 10);
  EXPECT_EQ(log.last(), "Aborted");
  // After the abort the last progress report is 0.
  EXPECT_EQ(progress.last(), 0);
  EXPECT_EQ(up->PgmStatus(), IDLING);
}

// A segment that cannot be written must fail the transfer: skipping it would
// leave the device with part of its firmware while the run reports success.
TEST_F(UploaderTest, SegmentThatCannotBeWritten_FailsTheTransfer) {
  // Segment 1 runs from 32000 to 33000, past 32768. Segment 2 at 0x400 comes after it in load
  // order, so the abort means it is never written.
  const QByteArray a = Pattern(100, 1), big = Pattern(1000, 2), c = Pattern(50, 3);
  LoadImage(HexImage(0, a) + HexImage(32000, big) + HexImage(0x400, c) + HexEof());
  up->SetMaxSize(32768);
  log.clear();
  EXPECT_FALSE(up->BlockTransfer(256));
  EXPECT_EQ(log,
            QStringList({"Start address set at 0", "Programming segment:0 address:0 length:100",
                         "Segment 1 address:32000 length:1000 exceeds flash size", "Aborted"}));
  // Segment 2's range at 1024 still holds 0xFF, so nothing after the failing segment was
  // programmed.
  EXPECT_EQ(Dev().FlashImage.mid(1024, 50), QByteArray(50, char(0xFF)));
  EXPECT_EQ(up->PgmStatus(), IDLING);

  // A device that stops answering: the first refused address ends the transfer.
  up->SetMaxSize(0);
  // With the size limit at 0 no size message appears, and the first refused address is what ends
  // the run.
  Dev().Faults.Silent = true;
  log.clear();
  EXPECT_FALSE(up->BlockTransfer(256));
  EXPECT_EQ(log, QStringList({"Error setting address at 0", "Aborted"}));
  EXPECT_EQ(progress.last(), 0);
}

TEST_F(UploaderTest, ReplyShapes_SizesLengthsAndSignature) {
  QByteArray mx, b;
  script.Answer = [&](const QByteArray& d) -> QByteArray {
    if (d == "Mx") return mx;
    if (d == "b") return b;
    return {};
  };
  Script();
  struct {
    QByteArray reply;
    bool ok;
    uint32_t size;
  } sizes[] = {{B({0, 0, 0x40, 0}), true, 32768},
               {B({0, 1, 0, 0}), true, 131072},
               {B({0, 0, 0x40}), false, 0},
               {{}, false, 0}};
  for (const auto& c : sizes) {
    mx = c.reply;
    uint32_t size = 0;
    EXPECT_EQ(up->GetMaxSize(size), c.ok) << c.reply.toHex().constData();
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }
  EXPECT_TRUE(log.contains("Max Flash size is 32768 bytes"));
  struct {
    QByteArray reply;
    int length;
  } lengths[] = {{"Y" + B({1, 0}), 256}, {"N", -1}, {"Y" + B({1}), -1}, {{}, -1}};
  for (const auto& c : lengths) {
    b = c.reply;
    EXPECT_EQ(up->GetBlockLength(), c.length) << c.reply.toHex().constData();
  }
  // Each of the four calls sends exactly one 'b', with no retry on a bad reply.
  EXPECT_EQ(script.Received.count('b'), 4);
}

TEST_F(UploaderTest, SimulatedBootloader_AnswersVersionSignatureAndRefusedLength) {
  Dev().Signature = {0x1E, 0x95, 0x02};  // sent as 0x02, 0x95, 0x1E
  // The uploader reverses the received bytes back into the stored order before turning them into
  // hex.
  EXPECT_EQ(up->GetSignature(), "1E9502");
  EXPECT_TRUE(log.contains("MCU Signature:1E9502"));
  EXPECT_EQ(up->PgmStatus(), IDLING);
  EXPECT_EQ(up->GetVersion(), "13");
  Dev().Faults.BlockLengthNo = true;
  EXPECT_EQ(up->GetBlockLength(), -1);
  Dev().Faults.Silent = true;
  EXPECT_EQ(up->GetSignature(), "");
  EXPECT_EQ(up->PgmStatus(), IDLING);
}

TEST_F(UploaderTest, EnterProg_AlternatesRestartAndPromptCheck) {
  Dev().InBootloader = false;
  Dev().ClearRecord();
  // The first call only restarts the device: it sends 0x5E 0x40, a frame and 0x5E 0x40 again, and
  // reports failure with Status 1. The next call checks for the prompt with two carriage returns.
  EXPECT_FALSE(up->EnterProg());
  EXPECT_EQ(Dev().Received, B({0x5E, 0x40}) + "[551B1B000000]" + B({0x5E, 0x40}));
  EXPECT_TRUE(Dev().InBootloader);
  EXPECT_EQ(up->Status(), 1);
  Dev().ClearRecord();
  EXPECT_TRUE(up->EnterProg());
  EXPECT_EQ(Dev().Received, "\r\r");
  EXPECT_EQ(up->Status(), 0);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(UploaderTest, Verify_FindsTheFirstDifferingByte) {
  const QByteArray data = Pattern(600, 6);
  LoadImage(HexImage(0x800, data) + HexEof());
  ASSERT_TRUE(up->BlockTransfer(256));
  log.clear();
  EXPECT_TRUE(up->VerifyAll());
  EXPECT_EQ(log.count("Verifying started"), 1);
  // Byte 517 of the segment at 0x800 is address 2048 + 517 = 2565, the address the log must name.
  Dev().FlashImage[0x800 + 517] = char(~data[517]);
  log.clear();
  EXPECT_FALSE(up->VerifyAll());
  EXPECT_EQ(log.last(), "Error found at address 2565. Aborting");
  EXPECT_EQ(up->PgmStatus(), IDLING);
}

TEST_F(UploaderTest, EEread_ReadsNvramAtAByteAddress) {
  for (int i = 0; i < 64; ++i) Dev().NvramImage[0x100 + i] = char(i * 3);
  Dev().ClearRecord();
  uint8_t buf[64] = {};
  ASSERT_TRUE(up->EEread(0x100, 64, buf));
  // NVRAM addresses go unhalved: 0x100 is sent as 0x01 0x00, unlike the word addresses used for
  // flash. The 64-byte count follows 'g'.
  EXPECT_EQ(Dev().Received, B({'A', 0x01, 0x00, 'g', 0x00, 0x40, 'E'}));
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 64), Dev().NvramImage.mid(0x100, 64));
  EXPECT_EQ(up->PgmStatus(), IDLING);
}
