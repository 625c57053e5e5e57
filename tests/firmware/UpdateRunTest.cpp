// Guards the update run as the user starts it: only complete images reach the flash, failures end
// in the log and in the run's outcome, and a package is programmed entry by entry or not at all.

#include "TMycomm.h"
#include "UploaderFixture.h"
#include "u_fwupdate.h"

namespace {
const QString kConfirm = QStringLiteral("This operation will update your equipment.\r\nContinue?");
const QString kUdp =
    QStringLiteral("Firmware update not allowed through UDP.\r\nPlease use serial COM port or TCP");

constexpr int kSimBlockLength = TSimDevice::kBlockLength;
using TEnd = TUpdateOutcome::TEnd;

// The outcome a front end judges the run by.
void ExpectOutcome(const TUpdateOutcome& o, TEnd end, TUpdateStep step, int entry = -1) {
  EXPECT_EQ(o.End, end);
  EXPECT_EQ(o.Step, step);
  EXPECT_EQ(o.Entry, entry);
}

class UpdateRunTest : public UploaderFixture {
 protected:
  QString WriteFile(const QString& name, const QByteArray& data) {
    const QString p = TempPath(name);
    EXPECT_TRUE(WriteWholeFile(p, data));
    return p;
  }
  // Restart payloads the device received, in order.
  QList<QByteArray> Restarts() const {
    QList<QByteArray> r;
    for (const QByteArray& f : bench->Device.Frames)
      if (f.startsWith("551")) r << f;
    return r;
  }
  QList<TPkgEntry> ThreeEntries() {
    QList<TPkgEntry> e(3);
    e[0].Data = HexImage(0x0000, Pattern(700, 1)) + HexEof();
    e[0].Target = tgCPU;
    e[1].Data = HexImage(0x1000, Pattern(300, 2)) + HexEof();
    e[1].Target = tgSubsys;
    e[1].Flags = kPgmFlagScrambled;
    e[2].Data = HexImage(0x12000, Pattern(500, 3)) + HexEof();
    e[2].Target = tgDSP;
    return e;
  }
};
}  // namespace

TEST_F(UpdateRunTest, SingleImage_FullRunLogAndFlashEqualsImage) {
  const QByteArray data = Pattern(600, 7);
  ASSERT_TRUE(up->LoadFile(WriteFile("fw.hex", HexImage(0x100, data) + HexEof())));
  ExpectOutcome(up->DoPgm(), TEnd::Succeeded, TUpdateStep::None);
  EXPECT_EQ(log, QStringList(
                     {"600 bytes loaded in 1 segments", "File fw.hex loaded",
                      "Enter programming mode", "Reading uploader version", "Loader Version 13",
                      "Reading Max size", "Max Flash size is 131072 bytes", "Reading block length",
                      "Transfer block length is 256 bytes", "Erasing", "Chip erased",
                      "Start address set at 256", "Programming segment:0 address:256 length:600",
                      "Starting application", "Executing firmware"}));
  EXPECT_EQ(Restarts(), QList<QByteArray>{"551B1B0000"});
  EXPECT_FALSE(Dev().InBootloader);  // back in its application
  EXPECT_EQ(up->PgmStatus(), IDLING);
  EXPECT_EQ(progress.last(), 0);
  ExpectFlashHoldsImage();

  // A run does not unload: the same image can be programmed again, verified this time.
  Dev().FlashImage.fill(char(0xFF));
  up->SetAutoVerify(true);
  log.clear();
  up->DoPgm();
  EXPECT_EQ(log.count("Verifying started"), 1);
  EXPECT_EQ(log.last(), "Executing firmware");
  ExpectFlashHoldsImage();
}

TEST_F(UpdateRunTest, SilentDevice_ThreeAbortTriesThenNoAnswer) {
  LoadImage(HexImage(0, Pattern(64)) + HexEof());
  Dev().Faults.Silent = true;
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Failed, TUpdateStep::Bootloader);
  EXPECT_EQ(log, QStringList({"Enter programming mode", "Try aborting", "Try aborting",
                              "Try aborting", "No answer from target"}));
  EXPECT_EQ(up->PgmStatus(), IDLING);
  EXPECT_EQ(up->Status(), 0);
  EXPECT_EQ(Dev().Received.count("[551B1B000000]"), 3);
}

TEST_F(UpdateRunTest, FirstSegmentBeyondFlash_StartsApplicationAndNextRunWorks) {
  LoadImage(HexImage(0x1FF00, Pattern(0x200)) + HexEof());
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Refused, TUpdateStep::FlashSize);
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.mid(log.size() - 3), QStringList({"Loaded file exceeds target size",
                                                  "Starting application", "Executing firmware"}));
  EXPECT_EQ(Dev().Erases, 0);
  EXPECT_FALSE(Dev().InBootloader);

  LoadImage(HexImage(0x1F000, Pattern(0x200, 9)) + HexEof());
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Succeeded, TUpdateStep::None);
  EXPECT_EQ(log.first(), "Enter programming mode");
  EXPECT_EQ(log.last(), "Executing firmware");
  ExpectFlashHoldsImage();
}

// A device that stops answering after the erase must not end in a run reported
// as done: its flash is empty.
TEST_F(UpdateRunTest, DeviceHangsAfterErase_RunFailsNamingTheAddress) {
  LoadImage(HexImage(0x100, Pattern(600)) + HexImage(0x12000, Pattern(64)) + HexEof());
  Dev().Faults.FreezeAfterErase = true;
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Failed, TUpdateStep::Write);
  EXPECT_EQ(log.mid(log.indexOf("Chip erased")),
            QStringList({"Chip erased", "Error setting address at 256", "Aborted"}));
  EXPECT_EQ(up->PgmStatus(), IDLING);
  EXPECT_EQ(progress.last(), 0);
  EXPECT_TRUE(Dev().InBootloader);  // left there, ready for another run
}

// Data beyond the flash is refused before anything is erased, wherever it lies
// in the image; the device goes back to its application untouched.
TEST_F(UpdateRunTest, DataBeyondTheFlash_RefusedBeforeErasing) {
  const QByteArray before = Dev().FlashImage;
  LoadImage(HexImage(0x100, Pattern(600)) + HexImage(0x1FFF0, Pattern(64)) + HexEof());
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Refused, TUpdateStep::FlashSize);
  EXPECT_FALSE(log.contains("Erasing"));
  EXPECT_EQ(log.mid(log.size() - 4),
            QStringList({"Address 131072 does not fit in the flash of 131072 bytes",
                         "Loaded file exceeds target size", "Starting application",
                         "Executing firmware"}));
  EXPECT_EQ(Dev().Erases, 0);
  EXPECT_EQ(Dev().FlashImage, before);
  EXPECT_FALSE(Dev().InBootloader);

  // A package: a later entry for the same processor that does not fit stops
  // the run in its first exchange, before the first erase.
  QList<TPkgEntry> e(3);
  e[0].Data = HexImage(0, Pattern(300, 1)) + HexEof();
  e[1].Data = HexImage(0x1000, Pattern(300, 2)) + HexEof();
  e[2].Data = HexImage(0x20100, Pattern(16, 3)) + HexEof();
  e[2].Target = tgDSP;
  up->LoadJob(WriteFile("job.pgm", MakePackage(e)));
  Dev().ClearRecord();
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Refused, TUpdateStep::FlashSize, 2);
  EXPECT_EQ(Restarts(), QList<QByteArray>{"551B1B0000"});
  EXPECT_EQ(log.count("Enter programming mode"), 1);
  EXPECT_TRUE(log.contains("Job 3: address 131328 does not fit in the flash of 131072 bytes"));
  EXPECT_EQ(log.last(), "Errors in programming, update procedure ended");
  EXPECT_EQ(Dev().Erases, 0);
  EXPECT_EQ(Dev().FlashImage, before);
}

// After a missed block the device answers every filler byte with "?"; late
// ones must not be taken for the answer to the next address command, whatever
// its form (16-bit below 64 KiB, 24-bit above) and however slow the line.
TEST_F(UpdateRunTest, MissedBlockAtAnyAddress_RecoversAndVerifies) {
  struct {
    uint32_t address;
    int baud;
  } const cases[] = {{0x2000, 0}, {0x12000, 0}, {0x12000, 9600}, {0xFF00, 19200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address << " at " << c.baud << " baud");
    bench->SetBaud(c.baud);
    bench->Attach(*comm);
    comm->Open();
    LoadImage(HexImage(c.address, Pattern(1000, 5)) + HexEof());
    Dev().FlashImage.fill(char(0xFF));
    Dev().Faults.MissBootBlock = 2;
    up->SetAutoVerify(true);
    log.clear();
    up->DoPgm();
    EXPECT_EQ(Dev().Faults.MissBootBlock, 0);
    EXPECT_EQ(log.count("Timeout... retry 1 of 10"), 1);
    EXPECT_FALSE(log.contains("Aborted"));
    EXPECT_FALSE(log.contains("Verify failed"));
    EXPECT_EQ(log.last(), "Executing firmware");
    ExpectFlashHoldsImage();
  }
}

TEST_F(UpdateRunTest, VerifyFailure_EndsTheRunAsFailedInTheBootloader) {
  // The device stores the first block with a bad byte, so reading it back cannot match.
  Dev().Faults.DamageBootBlock = 1;
  QList<TPkgEntry> e(2);
  e[0].Data = HexImage(0, Pattern(32, 1)) + HexImage(0x100, Pattern(16)) + HexEof();
  e[1].Data = HexImage(0, Pattern(32, 3)) + HexEof();
  up->LoadJob(WriteFile("job.pgm", MakePackage(e)));
  up->SetAutoVerify(true);
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Failed, TUpdateStep::Verify, 0);
  EXPECT_TRUE(log.contains("Error found at address 0. Aborting"));
  EXPECT_EQ(log.mid(log.size() - 2),
            QStringList({"Verify failed", "Errors in programming, update procedure ended"}));
  EXPECT_TRUE(Dev().InBootloader);
  EXPECT_EQ(Restarts().size(), 1);

  // Left in its bootloader, ready for another run: the next one must get through.
  LoadImage(HexImage(0x300, Pattern(200, 5)) + HexEof());
  log.clear();
  up->DoPgm();
  EXPECT_EQ(log.count("Try aborting"), 0);
  EXPECT_EQ(log.last(), "Executing firmware");
  ExpectFlashHoldsImage();
}

TEST_F(UpdateRunTest, ThreeEntryPackage_RestartsEachProcessorAndWaitsBetween) {
  const QList<TPkgEntry> e = ThreeEntries();
  up->LoadJob(WriteFile("job.pgm", MakePackage(e)));
  EXPECT_EQ(log, QStringList({"Target: Cpu Fw: 1.02 DataStruct: 07  " +
                                  QString::number(e[0].Data.size()) + " bytes loaded",
                              "Target: Subsys Fw: 1.02 DataStruct: 07  " +
                                  QString::number(e[1].Data.size()) + " bytes loaded",
                              "Target: Dsp Fw: 1.02 DataStruct: 07  " +
                                  QString::number(e[2].Data.size()) + " bytes loaded"}));
  ASSERT_EQ(up->Loaded(), tyJob);
  log.clear();
  const int64_t t0 = rt.TickCount();
  ExpectOutcome(up->DoPgm(), TEnd::Succeeded, TUpdateStep::None);
  // The subsystem is asked for its flash size first (and left running), then
  // every entry is programmed in order.
  EXPECT_EQ(Restarts(),
            QList<QByteArray>({"551C1C0000", "551B1B0000", "551C1C0000", "551B1B0000"}));
  const QStringList probe = log.mid(0, log.indexOf("Waiting 5 secs for next job"));
  EXPECT_TRUE(probe.contains("Max Flash size is 131072 bytes"));
  EXPECT_FALSE(probe.contains("Erasing"));
  EXPECT_EQ(probe.last(), "Executing firmware");
  EXPECT_EQ(log.count("Waiting 5 secs for next job"), 3);
  EXPECT_EQ(log.count("Executing firmware"), 4);
  EXPECT_EQ(log.count("Chip erased"), 3);
  EXPECT_GE(rt.TickCount() - t0, 15000);
  // Each entry erased the chip, so the flash holds the last image.
  ExpectFlashHoldsImage();
  EXPECT_EQ(up->SegmentList[0].Address, 0x12000u);
}

// An entry for the second processor that does not fit its flash ends the run
// before the first processor is touched: no processor is left with a new
// firmware next to an old one.
TEST_F(UpdateRunTest, EntryBeyondTheOtherProcessorsFlash_RefusedBeforeAnyErase) {
  const QByteArray before = Dev().FlashImage;
  QList<TPkgEntry> e = ThreeEntries();
  e[1].Data = HexImage(0x1FFF0, Pattern(64)) + HexEof();  // beyond the flash
  up->LoadJob(WriteFile("job.pgm", MakePackage(e)));
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Refused, TUpdateStep::FlashSize, 1);
  EXPECT_EQ(Restarts(), QList<QByteArray>{"551C1C0000"});
  EXPECT_TRUE(log.contains("Job 2: address 131072 does not fit in the flash of 131072 bytes"));
  EXPECT_EQ(log.last(), "Errors in programming, update procedure ended");
  EXPECT_EQ(Dev().Erases, 0);
  EXPECT_EQ(Dev().FlashImage, before);
  EXPECT_FALSE(Dev().InBootloader);
  EXPECT_EQ(up->PgmStatus(), IDLING);
}

TEST_F(UpdateRunTest, FailingSecondEntry_EndsTheRunBeforeTheThird) {
  // The first block of the second entry is stored damaged; verify finds it.
  up->SetAutoVerify(true);
  up->LoadJob(WriteFile("job.pgm", MakePackage(ThreeEntries())));
  const int firstEntryBlocks = (700 + kSimBlockLength - 1) / kSimBlockLength;
  Dev().Faults.DamageBootBlock = firstEntryBlocks + 1;
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Failed, TUpdateStep::Verify, 1);
  EXPECT_EQ(Restarts(), QList<QByteArray>({"551C1C0000", "551B1B0000", "551C1C0000"}));
  EXPECT_EQ(log.count("Chip erased"), 2);
  EXPECT_TRUE(log.contains("Verify failed"));
  EXPECT_EQ(log.last(), "Errors in programming, update procedure ended");
  EXPECT_EQ(up->PgmStatus(), IDLING);
}

TEST_F(UpdateRunTest, IncompleteEntry_RefusesThePackageBeforeAnyExchange) {
  struct {
    int entry;
    QByteArray data;
    const char* expected;
    const char* before = nullptr;
  } const cases[] = {
      {2, HexImage(0x12000, Pattern(500, 3)),  // no end-of-file record
       "Job 3 (Dsp) is not a complete image, update procedure ended"},
      {1, HexEof(),  // nothing to program: the run would only erase
       "Job 2 (Subsys) is not a complete image, update procedure ended"},
      {0, HexImage(0, Pattern(64)) + HexImage(0x20, Pattern(8)) + HexEof(),
       "Job 1 (Cpu) is not a complete image, update procedure ended",
       "Job 1 (Cpu): records overlap at address 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    QList<TPkgEntry> e = ThreeEntries();
    e[c.entry].Data = c.data;
    up->LoadJob(WriteFile("job.pgm", MakePackage(e)));
    log.clear();
    ExpectOutcome(up->DoPgm(), TEnd::Refused, TUpdateStep::Package, c.entry);
    QStringList expected{c.expected};
    if (c.before) expected.prepend(c.before);
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(Dev().Received.isEmpty());
  }
}

TEST_F(UpdateRunTest, LoadFile_RefusalsAndKeptState) {
  const QByteArray good = HexImage(0x200, Pattern(40)) + HexEof();
  const QString goodPath = WriteFile("good.hex", good);
  struct {
    const char* name;
    QByteArray text;  // empty: the file does not exist
    bool keepsPrevious;
    const char* parsed = nullptr;  // report line of a complete parse before the refusal
  } cases[] = {
      {"second line without colon", HexRecord(0, 0, "abc") + "junk\r\n" + HexEof(), false},
      {"no end-of-file record", HexImage(0, Pattern(40)), false},
      {"end-of-file record alone: nothing to program", HexEof(), false,
       "0 bytes loaded in 0 segments"},
      {"bad checksum", QByteArray(":0100000041BF\r\n") + HexEof(), false},
      {"overlapping records", HexImage(0, Pattern(32, 1)) + HexImage(0x10, Pattern(8)) + HexEof(),
       false, "Records overlap at address 16"},
      {"non-hex character", ":10000000ZZ\r\n" + HexEof(), true},
      {"unreadable file", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(up->LoadFile(goodPath));
    log.clear();
    const QString p = c.text.isEmpty() ? TempPath("missing.hex") : WriteFile("bad.hex", c.text);
    EXPECT_EQ(up->LoadFile(p), c.keepsPrevious);
    QStringList expected{"Cannot load file"};
    if (c.parsed) expected.prepend(c.parsed);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(up->Loaded(), c.keepsPrevious ? tySingle : tyNone);
    if (c.keepsPrevious) {
      ASSERT_EQ(up->SegmentList.Count(), 1);
      EXPECT_EQ(up->SegmentList[0].Address, 0x200u);
      EXPECT_EQ(up->SegmentList[0].Len, 40u);
    }
  }
  // A refused text unloads: "Update" then programs nothing.
  up->LoadFile(WriteFile("cut.hex", HexImage(0, Pattern(40))));
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::NotRun, TUpdateStep::Load);
  EXPECT_EQ(log, QStringList{"File not loaded"});
  EXPECT_TRUE(Dev().Received.isEmpty());
}

TEST_F(UpdateRunTest, LoadFromStream_FailureKeepsStateAndImage) {
  LoadImage(HexImage(0x300, Pattern(20)) + HexEof());
  for (const QByteArray& bad :
       {HexImage(0, Pattern(8)), QByteArray("garbage"), QByteArray(":0400000500000000F7\r\n")}) {
    QBuffer b;
    b.setData(bad);
    EXPECT_FALSE(up->LoadFromStream(b));
    EXPECT_EQ(up->Loaded(), tySingle);
    ASSERT_EQ(up->SegmentList.Count(), 1);
    EXPECT_EQ(up->SegmentList[0].Address, 0x300u);
  }
}

TEST_F(UpdateRunTest, LoadJob_EmptyCompressedOrTruncatedLoadsNothing) {
  QList<TPkgEntry> e = ThreeEntries();
  TPkgMain none;
  none.FilesCount = 0;
  up->LoadJob(WriteFile("a.pgm", MakePackage(e, none)));
  EXPECT_EQ(log, QStringList{"No file loaded"});
  EXPECT_FALSE(up->IsLoaded());

  e[1].Flags = kPgmFlagCompressed;
  dialogs.Expect("Pgm file is compressed. Cannot decompress it in this software version.", mrOk);
  log.clear();
  up->LoadJob(WriteFile("b.pgm", MakePackage(e)));
  EXPECT_EQ(log, QStringList{"No file loaded"});
  EXPECT_FALSE(up->IsLoaded());

  const QByteArray full = MakePackage(ThreeEntries());
  log.clear();
  up->LoadJob(WriteFile("c.pgm", full.left(full.size() - 10)));
  EXPECT_EQ(log, QStringList({"Cannot load file", "No file loaded"}));
  EXPECT_FALSE(up->IsLoaded());
}

// ---- the "Load" and "Update" commands ----

TEST_F(UpdateRunTest, UpdateCommand_DialogsGuardTheRun) {
  TFirmwareUpdate w(*up, comm.get());
  int enabledCalls = 0;
  w.SetControlsEnabled = [&](bool) { ++enabledCalls; };

  dialogs.Expect("No file loaded", mrOk);
  EXPECT_FALSE(w.UpdateClick());
  EXPECT_TRUE(Dev().Received.isEmpty());

  dialogs.ExpectFile(WriteFile("fw.hex", HexImage(0, Pattern(100)) + HexEof()));
  EXPECT_TRUE(w.LoadClick());
  dialogs.ExpectFile(QString());  // cancelled
  EXPECT_FALSE(w.LoadClick());
  EXPECT_TRUE(up->IsLoaded());

  dialogs.Expect(kConfirm, mrNo);
  EXPECT_FALSE(w.UpdateClick());
  ExpectOutcome(w.Outcome(), TEnd::NotRun, TUpdateStep::None);
  EXPECT_TRUE(Dev().Received.isEmpty());
  EXPECT_EQ(enabledCalls, 0);

  comm->Close();
  comm->SetMonitorEvents(ceRxFlag);
  dialogs.Expect(kConfirm, mrYes);
  EXPECT_TRUE(w.UpdateClick());
  ExpectOutcome(w.Outcome(), TEnd::Succeeded, TUpdateStep::None);
  EXPECT_TRUE(comm->Active());  // opened for the run
  EXPECT_EQ(comm->MonitorEvents(), ceRxChar);
  EXPECT_EQ(enabledCalls, 2);
  EXPECT_EQ(log.last(), "Executing firmware");
  ExpectFlashHoldsImage();
  EXPECT_TRUE(dialogs.Unused().isEmpty());
}

TEST_F(UpdateRunTest, UpdateOverUdp_OpensThePortThenRefuses) {
  TFirmwareUpdate w(*up, comm.get());
  LoadImage(HexImage(0, Pattern(100)) + HexEof());
  comm->Close();
  comm->SetCommOnIp(true);
  comm->SetSocketProto(protoUDP);
  comm->SetSocketAddress("127.0.0.1");
  comm->SetSocketPort(54000);
  Dev().ClearRecord();
  dialogs.Expect(kUdp, mrOk);
  EXPECT_FALSE(w.UpdateClick());
  EXPECT_TRUE(comm->Active());
  EXPECT_EQ(dialogs.Texts(), QStringList{kUdp});
  EXPECT_TRUE(Dev().Received.isEmpty());
  EXPECT_TRUE(bench->Net()->Link().Writes.isEmpty());
}

TEST_F(UpdateRunTest, TcpPortClosed_RunConnectsFirst) {
  LoadImage(HexImage(0, Pattern(100)) + HexEof());
  comm->Close();
  comm->SetCommOnIp(true);
  comm->SetSocketProto(protoTCP);
  comm->SetSocketAddress("127.0.0.1");
  comm->SetSocketPort(4001);
  log.clear();
  up->DoPgm();
  EXPECT_TRUE(comm->Connected());
  EXPECT_EQ(log.last(), "Executing firmware");
  ExpectFlashHoldsImage();

  comm->Close();
  bench->Net()->Link().Refuse = true;
  log.clear();
  ExpectOutcome(up->DoPgm(), TEnd::Failed, TUpdateStep::Bootloader);
  EXPECT_EQ(log, QStringList{"No answer from target"});
}

TEST_F(UpdateRunTest, LineLostWhileProgramming_RunFailsAtOnce) {
  LoadImage(HexImage(0, Pattern(2000)) + HexEof());
  int64_t lostAt = -1;
  up->ReportLines = [this, &lostAt](const QString& l) {
    log << l.mid(10);
    if (lostAt < 0 && log.last().startsWith("Programming segment")) {
      lostAt = rt.TickCount();
      bench->Serial()->LoseLine();  // the adapter is pulled
    }
  };
  const TUpdateOutcome o = up->DoPgm();
  ASSERT_GE(lostAt, 0);
  EXPECT_EQ(o.End, TEnd::Failed);
  EXPECT_LT(rt.TickCount() - lostAt, 2000) << log.join("|").toStdString();
  EXPECT_EQ(up->PgmStatus(), IDLING);
}
