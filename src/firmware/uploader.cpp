#include "uploader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "HexUtils.h"
#include "TMycomm.h"
#include "TRuntime.h"
#include "T_Utils.h"

namespace {
// One HEX record's data at a time (at most 255 bytes); only what a record
// just wrote is read back, so it is never cleared.
constexpr int kRecordBufSize = 256;
}  // namespace

ClUploader::ClUploader() : HexBuf(kRecordBufSize, 0xFF) {}

bool ClUploader::Ended(TUpdateOutcome::TEnd end, TUpdateStep step, int entry) {
  FOutcome.End = end;
  FOutcome.Step = step;
  FOutcome.Entry = entry;
  return false;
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
      return Ended(TUpdateOutcome::TEnd::Refused, TUpdateStep::Package, int(i));
    }
  }
  return true;
}

TUpdateOutcome ClUploader::DoPgm() {
  FOutcome = TUpdateOutcome();
  if (FileLoaded == tyNone) {
    Report(QStringLiteral("File not loaded"));
    FOutcome.Step = TUpdateStep::Load;
    return FOutcome;
  }
  if (FPgmStatus != IDLING) return FOutcome;
  if (FileLoaded == tySingle) {
    ResetString = kResetMain;
    ProgramImage();
    return FOutcome;
  }
  if (!CheckJobEntries()) return FOutcome;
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
      if (FOutcome.Entry < 0) FOutcome.Entry = int(i);
      Report(QStringLiteral("Errors in programming, update procedure ended"));
      return FOutcome;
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
      if (FOutcome.Entry < 0) FOutcome.Entry = int(i);
      Report(QStringLiteral("Errors in programming, update procedure ended"));
      return FOutcome;
    }
    if (i + 1 < jobs.size()) {
      Report(QStringLiteral("Waiting 5 secs for next job"));
      Wait(5000);
    }
  }
  return FOutcome;
}

// Enters the bootloader, checks the package's entries for it against its
// flash and starts the application again; nothing is erased.
bool ClUploader::CheckTargetFits() {
  if (!EnterBootloader()) return false;
  const bool fits = EntriesFit();  // records a refusal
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
    return Ended(TUpdateOutcome::TEnd::Refused, TUpdateStep::FlashSize);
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
      return Ended(TUpdateOutcome::TEnd::Refused, TUpdateStep::FlashSize, entry);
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
  if (!MyComm) return Ended(TUpdateOutcome::TEnd::Failed, TUpdateStep::Bootloader);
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
    const bool aborted = RqAbort;
    RqAbort = false;
    return Ended(aborted ? TUpdateOutcome::TEnd::Aborted : TUpdateOutcome::TEnd::Failed,
                 TUpdateStep::Bootloader);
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
  if (!ImageFits()) {  // records the refusal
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
    return Ended(TUpdateOutcome::TEnd::Failed, TUpdateStep::BlockLength);
  }
  Wait(200);
  if (Erase() != 1) {
    FPgmStatus = IDLING;
    return Ended(TUpdateOutcome::TEnd::Failed, TUpdateStep::Erase);
  }
  if (!BlockTransfer(blockLength)) return Ended(TUpdateOutcome::TEnd::Failed, TUpdateStep::Write);

  if (FVerify && !VerifyAll()) {
    // The device stays in its bootloader; the run counts as failed.
    Report(QStringLiteral("Verify failed"));
    Progress(0);
    return Ended(TUpdateOutcome::TEnd::Failed, TUpdateStep::Verify);
  }
  StartApplication();
  Ended(TUpdateOutcome::TEnd::Succeeded, TUpdateStep::None);
  return true;
}

// ---- writing and reading back the image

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
