#include "uploader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "HexUtils.h"
#include "TMycomm.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "blk_frame.h"

namespace {
constexpr int kBufSize = 1 << 20;
// One HEX record's data at a time (at most 255 bytes); only what a record
// just wrote is read back, so it is never cleared.
constexpr int kRecordBufSize = 256;
constexpr int kRetries = 10;
constexpr uint8_t CR = 0x0D;
// After a resynchronisation the bootloader answers every filler byte with "?";
// the line counts as settled once it has been quiet this long.
constexpr int kQuietMs = 150;
constexpr int kDrainMaxMs = 3000;
}  // namespace

// ---------------------------------------------------------------- uploader

ClUploader::ClUploader() : HexBuf(kRecordBufSize, 0xFF), InBuf(kBufSize, 0xFF) {
  MyTimer = TRuntime::Current().CreateTimer();
  MyTimer->SetInterval(1000);
  MyTimer->OnTimer = [this] {
    if (TimeOut > 0) --TimeOut;
  };
  MyTimer->SetEnabled(true);
}

ClUploader::~ClUploader() {
  MyTimer->SetEnabled(false);
  MyTimer->OnTimer = nullptr;
}

TRuntime& ClUploader::Rt() const {
  return TRuntime::Current();
}

void ClUploader::Report(const QString& text) {
  if (ReportLines)
    ReportLines(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") +
                text);
}

void ClUploader::Progress(int p) {
  if (OnProgress) OnProgress(nullptr, p);
}

void ClUploader::Send(const QByteArray& bytes) {
  if (MyComm) MyComm->WriteBuf(bytes.constData(), static_cast<int>(bytes.size()));
}

void ClUploader::SendChar(uint8_t c) {
  if (MyComm) MyComm->WriteChar(static_cast<char>(c));
}

void ClUploader::Pause(int ms) {
  FPrescribedMs += ms;
  Rt().Sleep(ms);
}

// A purge must also drop what arrived during a blocking pause but has not been
// handed to the port yet, as purging a serial driver's buffer would.
void ClUploader::Arrived() {
  Rt().ProcessMessages(0);
}

void ClUploader::PurgeRead() {
  if (!MyComm) return;
  Arrived();
  MyComm->PurgeRead();
}

void ClUploader::PurgeReadWrite() {
  if (!MyComm) return;
  Arrived();
  MyComm->PurgeReadWrite();
}

void ClUploader::DiscardInput() {
  if (!MyComm) return;
  Arrived();
  MyComm->ReadText();
}

void ClUploader::DrainInput() {
  if (!MyComm) return;
  const int64_t until = Rt().TickCount() + kDrainMaxMs;
  do {
    MyComm->ReadText();
    PumpDelay(Rt(), kQuietMs);
  } while (MyComm->ReadBufUsed() > 0 && Rt().TickCount() < until);
  MyComm->ReadText();
}

void ClUploader::Wait(int ms) {
  FPrescribedMs += ms;
  PumpDelay(Rt(), ms);
}

bool ClUploader::ReplyWait(const std::function<bool()>& done) {
  TimeOut = 5;
  while (true) {
    if (done()) return true;
    if (TimeOut <= 0) return false;
    // Blocks until something happens; the 1 s timer tick is such an event.
    Rt().ProcessMessages(1000);
  }
}

bool ClUploader::ReplyByte(uint8_t& b) {
  char c = 0;
  bool got = ReplyWait([&] { return MyComm && MyComm->ReadChar(c); });
  b = static_cast<uint8_t>(c);
  return got;
}

bool ClUploader::ReplyNonZeroByte(uint8_t& b) {
  char c = 0;
  bool got = ReplyWait([&] { return MyComm && MyComm->ReadChar(c) && c != 0; });
  b = static_cast<uint8_t>(c);
  return got;
}

// ---- loading

int ClUploader::ParseHex(const QString& FileName, bool FromStream, QIODevice* Stream) {
  int result;
  uint32_t overlap = 0;
  if (FromStream && Stream) {
    if (!Stream->isOpen() && !Stream->open(QIODevice::ReadOnly)) return phReadError;
    if (!Stream->seek(0)) return phReadError;
    result = ParseHexText(*Stream, SegmentList, HexBuf.data(), &overlap);
  } else {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return phReadError;
    result = ParseHexText(f, SegmentList, HexBuf.data(), &overlap);
  }
  if (result == phOverlap) Report(QStringLiteral("Records overlap at address %1").arg(overlap));
  if (result == phComplete)
    Report(QStringLiteral("%1 bytes loaded in %2 segments")
               .arg(SegmentList.ByteSize())
               .arg(SegmentList.Count()));
  return result;
}

bool ClUploader::LoadFile(const QString& Fname) {
  TSegmentList previous = std::move(SegmentList);
  SegmentList = TSegmentList();
  const int r = ParseHex(Fname, false, nullptr);
  if (r == phBadField || r == phReadError) {
    // Not a HEX text we could read at all: keep what was loaded before.
    SegmentList = std::move(previous);
    Report(QStringLiteral("Cannot load file"));
    return IsLoaded();
  }
  if (r != phComplete || SegmentList.ByteSize() == 0) {
    // Only a complete image may reach the flash: a text cut short is refused,
    // and so is one without data (the run would erase the chip and write nothing).
    FileLoaded = tyNone;
    Report(QStringLiteral("Cannot load file"));
    return false;
  }
  Report(QStringLiteral("File ") + QFileInfo(Fname).fileName() + QStringLiteral(" loaded"));
  FileLoaded = tySingle;
  return true;
}

bool ClUploader::LoadFromStream(QIODevice& astram) {
  TSegmentList previous = std::move(SegmentList);
  SegmentList = TSegmentList();
  if (ParseHex(QString(), true, &astram) != phComplete) {
    // The loaded state stays as it was, so must the image it refers to.
    SegmentList = std::move(previous);
    return false;
  }
  FileLoaded = tySingle;
  return true;
}

void ClUploader::LoadJob(const QString& Fname) {
  apacker.LoadJob(Fname);
  JobLoaded();
}

void ClUploader::LoadJob(QIODevice& src) {
  apacker.LoadJob(src);
  JobLoaded();
}

void ClUploader::JobLoaded() {
  if (apacker.JobsInfo().FilesCount == 0 || apacker.JobList().empty() || apacker.Truncated()) {
    // An empty, refused or cut-short package has nothing safe to program.
    if (apacker.JobsInfo().FilesCount != 0 && apacker.Truncated())
      Report(QStringLiteral("Cannot load file"));
    FileLoaded = tyNone;
    Report(QStringLiteral("No file loaded"));
    return;
  }
  for (const auto& e : apacker.JobList()) {
    const TFileHeader& h = e->Header();
    Report(QStringLiteral("Target: %1 Fw: %2 DataStruct: %3  %4 bytes loaded")
               .arg(TPacker::StringOfTarget(h.FileTarget), FieldText(h.FirmwareRevision),
                    FieldText(h.PersistentRevision))
               .arg(h.FileLength));
  }
  FileLoaded = tyJob;
}

// Every entry must hold a complete image before the device is touched: a run
// that stops half way leaves the device with mixed firmware.
// The images are kept for the flash-size checks of the run.
bool ClUploader::CheckJobEntries() {
  const auto& jobs = apacker.JobList();
  FEntryImages.clear();
  FEntryImages.resize(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    TSegmentList& scratch = FEntryImages[i];
    QBuffer& s = jobs[i]->Stream();
    uint32_t overlap = 0;
    int r = s.seek(0) ? ParseHexText(s, scratch, HexBuf.data(), &overlap) : phReadError;
    s.seek(0);
    if (r == phOverlap)
      Report(QStringLiteral("Job %1 (%2): records overlap at address %3")
                 .arg(i + 1)
                 .arg(TPacker::StringOfTarget(jobs[i]->Header().FileTarget))
                 .arg(overlap));
    if (r != phComplete || scratch.ByteSize() == 0) {
      Report(QStringLiteral("Job %1 (%2) is not a complete image, update procedure ended")
                 .arg(i + 1)
                 .arg(TPacker::StringOfTarget(jobs[i]->Header().FileTarget)));
      return false;
    }
  }
  return true;
}

void ClUploader::DoPgm() {
  if (FileLoaded == tyNone) {
    Report(QStringLiteral("File not loaded"));
    return;
  }
  if (FPgmStatus != IDLING) return;
  if (FileLoaded == tySingle) {
    ResetString = kResetMain;
    ProgramImage();
    return;
  }
  if (!CheckJobEntries()) return;
  const auto& jobs = apacker.JobList();
  auto resetOf = [&](size_t i) {
    return jobs[i]->Header().FileTarget == tgSubsys ? kResetSubsys : kResetMain;
  };
  // The entries from..end that go to the bootloader reset.
  auto sameTarget = [&](const QString& reset, size_t from) {
    std::vector<int> r;
    for (size_t j = from; j < jobs.size(); ++j)
      if (resetOf(j) == reset) r.push_back(int(j));
    return r;
  };
  // Only a bootloader knows its flash size. Each processor other than the
  // first one is asked before anything is erased, so a package with an entry
  // that does not fit is refused while every processor keeps its firmware.
  std::vector<QString> asked{resetOf(0)};
  for (size_t i = 1; i < jobs.size(); ++i) {
    const QString reset = resetOf(i);
    if (std::find(asked.begin(), asked.end(), reset) != asked.end()) continue;
    asked.push_back(reset);
    ResetString = reset;
    FSameTarget = sameTarget(reset, i);
    const bool fits = CheckTargetFits();
    FSameTarget.clear();
    if (!fits) {
      Report(QStringLiteral("Errors in programming, update procedure ended"));
      return;
    }
    Report(QStringLiteral("Waiting 5 secs for next job"));
    Wait(5000);
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    ParseHex(QString(), true, &jobs[i]->Stream());
    ResetString = resetOf(i);
    // The first exchange with a bootloader learns its flash size: every entry
    // bound for it must fit before anything is erased, or none is programmed.
    bool first = true;
    for (size_t j = 0; j < i; ++j) first = first && resetOf(j) != ResetString;
    FSameTarget.clear();
    if (first) FSameTarget = sameTarget(ResetString, i + 1);
    const bool ok = ProgramImage();
    FSameTarget.clear();
    if (!ok) {
      Report(QStringLiteral("Errors in programming, update procedure ended"));
      return;
    }
    if (i + 1 < jobs.size()) {
      Report(QStringLiteral("Waiting 5 secs for next job"));
      Wait(5000);
    }
  }
}

// Enters the bootloader, checks the package's entries for it against its
// flash and starts the application again; nothing is erased.
bool ClUploader::CheckTargetFits() {
  if (!EnterBootloader()) return false;
  const bool fits = EntriesFit();
  FPgmStatus = IDLING;
  StartApplication();
  return fits;
}

// Every segment, not only the first: a part of the image left out would be
// reported as programmed.
bool ClUploader::ImageFits() {
  if (FMaxSize == 0) return true;  // blind programming: the device was not asked
  uint32_t at = 0;
  if (SegmentList.FirstAddressFrom(FMaxSize, at)) {
    Report(
        QStringLiteral("Address %1 does not fit in the flash of %2 bytes").arg(at).arg(FMaxSize));
    return false;
  }
  return EntriesFit();
}

bool ClUploader::EntriesFit() {
  if (FMaxSize == 0) return true;
  uint32_t at = 0;
  for (const int entry : FSameTarget) {
    if (FEntryImages[entry].FirstAddressFrom(FMaxSize, at)) {
      Report(QStringLiteral("Job %1: address %2 does not fit in the flash of %3 bytes")
                 .arg(entry + 1)
                 .arg(at)
                 .arg(FMaxSize));
      return false;
    }
  }
  return true;
}

void ClUploader::StartApplication() {
  Progress(0);
  Report(QStringLiteral("Starting application"));
  ExecuteFW();
}

// Restarts the processor named by ResetString into its bootloader and learns
// its flash size (FMaxSize, 0 when it does not tell).
bool ClUploader::EnterBootloader() {
  if (!MyComm) return false;
  bool reached = true;
  if (MyComm->CommOnIp() && !MyComm->Connected()) {
    MyComm->Connect();
    IP_conn = MyComm->Connected();
    WaitForFlagPolling(Rt(), 5000, IP_conn, [this] { IP_conn = MyComm->Connected(); });
    reached = IP_conn;
  }
  QString version;
  bool entered = false;
  if (reached) {
    RqAbort = false;
    FPgmStatus = PROGRAMMING;
    Report(QStringLiteral("Enter programming mode"));
    PurgeReadWrite();
    // EnterProg alternates: three restarts, each followed by a prompt check.
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (!RqAbort && EnterProg()) {
        version = GetVersion();
        entered = true;
        break;
      }
    }
  }
  if (!entered || version.isEmpty() || RqAbort) {
    Report(QStringLiteral("No answer from target"));
    FPgmStatus = IDLING;
    RqAbort = false;
    return false;
  }
  Report(QStringLiteral("Loader Version ") + version);

  uint32_t size = 0;
  if (GetMaxSize(size)) {
    FMaxSize = size;
  } else {
    Report(QStringLiteral("Cannot detemine max size"));
    Report(QStringLiteral(" will use blind programming"));
    FMaxSize = 0;
  }
  return true;
}

bool ClUploader::ProgramImage() {
  if (!EnterBootloader()) return false;
  if (!ImageFits()) {
    Report(QStringLiteral("Loaded file exceeds target size"));
    FPgmStatus = IDLING;
    StartApplication();
    return false;
  }

  Wait(200);
  const int blockLength = GetBlockLength();
  // A zero length would never advance through the image.
  if (blockLength <= 0) {
    Report(QStringLiteral("Cannot determine block size, exiting"));
    FPgmStatus = IDLING;
    StartApplication();
    return false;
  }
  Wait(200);
  if (Erase() != 1) {
    FPgmStatus = IDLING;
    return false;
  }
  if (!BlockTransfer(blockLength)) return false;

  if (FVerify && !VerifyAll()) {
    // The device stays in its bootloader; the run counts as failed.
    Report(QStringLiteral("Verify failed"));
    Progress(0);
    return false;
  }
  StartApplication();
  return true;
}

// ---- bootloader operations

void ClUploader::DoReset() {
  if (MyComm) MyComm->WriteText(FrameCommand(ResetString.toLatin1()));
}

bool ClUploader::EnterProg() {
  if (status == 0) {
    SendChar(0x5E);
    Wait(200);
    SendChar(0x40);
    Wait(200);
    DoReset();
    Wait(500);
    SendChar(0x5E);
    Wait(200);
    SendChar(0x40);
    status = 1;
    return false;
  }
  if (status == 1) {
    status = 0;
    if (!MyComm) return false;
    DiscardInput();
    Wait(500);
    SendChar(CR);
    Wait(500);
    SendChar(CR);
    char c = 0;
    if (MyComm->CommOnIp()) FPrescribedMs += 200;  // the network read sleeps that long
    if (MyComm->ReadCharWait(c, 500) && c == '?') return true;
    TryAbort();
    return false;
  }
  status = 0;
  return false;
}

bool ClUploader::TryAbort() {
  Report(QStringLiteral("Try aborting"));
  PurgeRead();
  Progress(0);
  bool seen = false;
  for (int i = 0; i <= 512 && MyComm; ++i) {
    SendChar(0x5E);
    Wait(2);
    SendChar(0x40);
    Wait(2);
    if (MyComm->ReadText().contains('?')) {
      seen = true;
      break;
    }
    MyComm->PurgeWrite();
    Progress(i * 100 / 512);
  }
  Progress(0);
  return seen;
}

QString ClUploader::GetVersion() {
  Report(QStringLiteral("Reading uploader version"));
  if (!MyComm) return {};
  DiscardInput();
  SendChar('V');
  Pause(500);
  ReplyWait([this] { return MyComm->ReadBufUsed() >= 2; });
  return QString::fromLatin1(MyComm->ReadText().right(2));
}

bool ClUploader::GetMaxSize(uint32_t& size) {
  Report(QStringLiteral("Reading Max size"));
  if (!MyComm) return false;
  DiscardInput();
  Pause(100);
  DiscardInput();
  MyComm->WriteText("Mx");
  TimeOut = 5;
  Pause(50);
  ReplyWait([this] { return MyComm->ReadBufUsed() >= 2; });
  const QByteArray r = MyComm->ReadText();
  if (r.size() < 4) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(r.constData());
  const uint64_t words = (uint64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  size = static_cast<uint32_t>(words * 2);
  Report(QStringLiteral("Max Flash size is %1 bytes").arg(size));
  return true;
}

int ClUploader::GetBlockLength() {
  Report(QStringLiteral("Reading block length"));
  if (!MyComm) return -1;
  DiscardInput();
  Pause(500);
  DiscardInput();
  SendChar('b');
  TimeOut = 5;
  Pause(50);
  ReplyWait([this] { return MyComm->ReadBufUsed() >= 3; });
  const QByteArray r = MyComm->ReadText();
  if (r.size() < 3 || r[0] != 'Y') return -1;
  const int n = static_cast<uint8_t>(r[1]) * 256 + static_cast<uint8_t>(r[2]);
  Report(QStringLiteral("Transfer block length is %1 bytes").arg(n));
  return n;
}

bool ClUploader::SetAddress(uint32_t Address) {
  if (Address > 65536) return SetAddress24(Address);
  if (!MyComm) return false;
  PurgeReadWrite();
  Pause(500);
  PurgeReadWrite();
  const uint32_t w = Address / 2;
  Send(QByteArray{"A"} + char(w >> 8) + char(w & 0xFF));
  Pause(50);
  uint8_t b = 0;
  if (ReplyByte(b) && b == CR) {
    Report(QStringLiteral("Start address set at %1").arg(Address));
    return true;
  }
  Report(QStringLiteral("Error setting address at %1").arg(Address));
  return false;
}

bool ClUploader::SetAddress24(uint32_t Address) {
  if (!MyComm) return false;
  PurgeReadWrite();
  const uint32_t w = Address / 2;
  Send(QByteArray{"H"} + char((w >> 16) & 0xFF) + char((w >> 8) & 0xFF) + char(w & 0xFF));
  uint8_t b = 0;
  if (ReplyByte(b) && b == CR) {
    Report(QStringLiteral("Start address-24b set at %1").arg(Address));
    return true;
  }
  Report(QStringLiteral("Error setting address-24b at %1").arg(Address));
  return false;
}

int ClUploader::Erase() {
  Report(QStringLiteral("Erasing"));
  if (!MyComm) return -1;
  MyComm->WriteText("eY");
  // Only what was buffered before the command: its answer may already be on its way.
  MyComm->ReadText();
  Pause(50);
  uint8_t b = 0;
  if (ReplyByte(b) && b == CR) {
    Report(QStringLiteral("Chip erased"));
    return 1;
  }
  Report(QStringLiteral("Error erasing chip"));
  return -1;
}

bool ClUploader::ErasePage(uint32_t startaddress, uint8_t numpages) {
  if (!SetAddress(startaddress)) return false;
  Report(QStringLiteral("Erasing %1 pages starting from %2").arg(numpages).arg(startaddress));
  Send(QByteArray{"Z"} + char(numpages));
  uint8_t b = 0;
  if (ReplyByte(b) && b == CR) {
    Report(QStringLiteral("Done"));
    return true;
  }
  Report(QStringLiteral("Error "));
  return false;
}

bool ClUploader::BlockTransfer(int blocksize) {
  FPgmStatus = PROGRAMMING;
  auto abort = [this] {
    FPgmStatus = IDLING;
    Progress(0);
    Report(QStringLiteral("Aborted"));
    return false;
  };
  if (!MyComm || blocksize <= 0) return abort();
  QByteArray packet;
  packet.reserve(blocksize + 4);
  for (int i = 0; i < SegmentList.Count(); ++i) {
    const TSegment& seg = SegmentList[i];
    const QString label =
        QStringLiteral("%1 address:%2 length:%3").arg(i).arg(seg.Address).arg(seg.Len);
    const uint64_t end = uint64_t(seg.Address) + seg.Len;
    // A segment left out would leave the device with part of its firmware
    // while the run reports success: either fails the transfer.
    if (FMaxSize != 0 && end > FMaxSize) {
      Report(QStringLiteral("Segment ") + label + QStringLiteral(" exceeds flash size"));
      return abort();
    }
    if (!SetAddress(seg.Address)) return abort();
    Report(QStringLiteral("Programming segment:") + label);
    int retries = kRetries;
    uint64_t n = blocksize;
    uint64_t position = seg.Address;
    while (position < end) {
      n = std::min<uint64_t>(n, end - position);
      packet.clear();
      packet.append('B').append(char(n >> 8)).append(char(n & 0xFF)).append('F');
      packet.append(seg.DataBuf.constData() + (position - seg.Address), qsizetype(n));
      PurgeReadWrite();
      Send(packet);
      uint8_t b = 0;
      if (ReplyNonZeroByte(b) && b == CR) {
        Progress(static_cast<int>(double(position) / double(end) * 100));
        position += n;
        continue;
      }
      PurgeReadWrite();
      if (retries == 0) return abort();
      DiscardInput();
      // Feed filler until the bootloader is back at its prompt.
      for (uint64_t k = 0; k <= n; ++k) {
        SendChar(0xFF);
        char c = 0;
        if (MyComm->ReadChar(c) && c == '?') break;
      }
      // The "?" of filler sent before the first one came back are still on
      // their way; the address command must not take one for its answer.
      DrainInput();
      if (!SetAddress(static_cast<uint32_t>(position))) return abort();
      --retries;
      Report(QStringLiteral("Timeout... retry %1 of 10").arg(kRetries - retries));
    }
  }
  FPgmStatus = IDLING;
  return true;
}

int ClUploader::VerifySegment(const TSegment& segment, int blocksize) {
  FPgmStatus = READING;
  auto fail = [this] {
    FPgmStatus = IDLING;
    return -1;
  };
  if (!MyComm || blocksize <= 0) return fail();
  std::fill(InBuf.begin(), InBuf.end(), 0xFF);
  Report(QStringLiteral("Verifying started"));
  int n = blocksize;
  int retries = kRetries;
  uint64_t position = segment.Address;
  const uint64_t end = uint64_t(segment.Address) + segment.Len;
  while (position < end) {
    DiscardInput();
    Send(QByteArray{"g"} + char(n >> 8) + char(n & 0xFF) + 'F');
    Pause(100);
    bool complete = true;
    for (int k = 0; k < n; ++k) {
      if (!ReplyByte(InBuf[k])) {
        complete = false;
        break;
      }
    }
    if (!complete) {
      if (retries == 0) return fail();
      // The rest of a late block may still be arriving.
      DrainInput();
      if (!SetAddress(static_cast<uint32_t>(position))) return fail();
      --retries;
      Report(QStringLiteral("Timeout... retry %1 of 10").arg(kRetries - retries));
      if (n > 8) n /= 2;
      continue;
    }
    const uint64_t cmp = std::min<uint64_t>(n, end - position);
    for (uint64_t k = 0; k < cmp; ++k) {
      if (InBuf[k] !=
          static_cast<uint8_t>(segment.DataBuf[qsizetype(position - segment.Address + k)])) {
        Report(QStringLiteral("Error found at address %1. Aborting").arg(position + k));
        return fail();
      }
    }
    position += n;
    Progress(static_cast<int>(std::lround(double(position) / double(end) * 100)));
    Rt().ProcessMessages(0);
    // Grow back after a halving, never past what the bootloader buffers.
    if (n < blocksize) n = std::min(n * 2, blocksize);
  }
  FPgmStatus = IDLING;
  return 1;
}

bool ClUploader::VerifyAll() {
  const int n = GetBlockLength();
  if (n <= 0) {
    Report(QStringLiteral("No Answer"));
    Progress(0);
    return false;
  }
  for (int i = 0; i < SegmentList.Count(); ++i) {
    if (!SetAddress(SegmentList[i].Address) || VerifySegment(SegmentList[i], n) != 1) {
      Progress(0);
      return false;
    }
  }
  Progress(0);
  return true;
}

bool ClUploader::DoVerify() {
  if (FileLoaded == tyNone) {
    Report(QStringLiteral("File not loaded"));
    return false;
  }
  if (FPgmStatus != IDLING) return false;
  Report(QStringLiteral("Enter programming mode"));
  bool entered = false;
  QString version;
  for (int attempt = 0; attempt < 4 && !entered; ++attempt) entered = EnterProg();
  if (entered) version = GetVersion();
  if (!entered || version.isEmpty()) {
    Report(QStringLiteral("No answer from target"));
    FPgmStatus = IDLING;
    return false;
  }
  Report(QStringLiteral("Loader Version ") + version);
  const bool ok = VerifyAll();
  Report(ok ? QStringLiteral("Verify OK") : QStringLiteral("Verify Error"));
  FPgmStatus = IDLING;
  return ok;
}

bool ClUploader::EEread(uint16_t address, uint16_t size, uint8_t* buffer) {
  if (!MyComm) return false;
  const QByteArray setAddr = QByteArray{"A"} + char(address >> 8) + char(address & 0xFF);
  auto addressCommand = [&] {
    PurgeReadWrite();
    Send(setAddr);
    uint8_t b = 0;
    return ReplyByte(b) && b == CR;
  };
  if (!addressCommand()) {
    Report(QStringLiteral("Error: Cannot set address"));
    FPgmStatus = IDLING;
    return false;
  }
  FPgmStatus = READING;
  std::fill(InBuf.begin(), InBuf.end(), 0xFF);
  Report(QStringLiteral("Reading NVRAM"));
  int retries = kRetries;
  while (true) {
    PurgeReadWrite();
    Send(QByteArray{"g"} + char(size >> 8) + char(size & 0xFF) + 'E');
    Pause(100);
    bool complete = true;
    for (int k = 0; k < size; ++k) {
      if (!ReplyByte(InBuf[k])) {
        complete = false;
        break;
      }
    }
    if (complete) break;
    if (retries <= 0) {
      FPgmStatus = IDLING;
      return false;
    }
    DiscardInput();
    if (!addressCommand()) {
      FPgmStatus = IDLING;
      return false;
    }
    Report(QStringLiteral("Timeout... retry %1 of 10").arg(kRetries + 1 - retries));
    --retries;
  }
  Progress(100);
  std::copy(InBuf.begin(), InBuf.begin() + size, buffer);
  FPgmStatus = IDLING;
  return true;
}

QString ClUploader::GetSignature() {
  FPgmStatus = READING;
  TimeOut = 5;  // one limit for all attempts
  Report(QStringLiteral("Getting signature"));
  QString result;
  for (int attempt = 0; attempt < kRetries && MyComm; ++attempt) {
    PurgeReadWrite();
    SendChar('s');
    uint8_t b[3] = {0, 0, 0};
    int got = 0;
    while (got < 3) {
      char c = 0;
      if (MyComm->ReadChar(c)) {
        b[got++] = static_cast<uint8_t>(c);
        continue;
      }
      if (TimeOut <= 0) break;
      Rt().ProcessMessages(1000);
    }
    if (got == 3 && b[2] == 0x1E) {
      result = QString::asprintf("%2.2X%2.2X%2.2X", b[2], b[1], b[0]);
      Report(QStringLiteral("MCU Signature:") + result);
      break;
    }
  }
  FPgmStatus = IDLING;
  return result;
}

void ClUploader::ExecuteFW() {
  if (FPgmStatus != IDLING) return;
  Report(QStringLiteral("Executing firmware"));
  SendChar('X');
}
