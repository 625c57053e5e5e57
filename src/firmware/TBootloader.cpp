#include "TBootloader.h"

#include <QTime>
#include <algorithm>
#include <cmath>

#include "TMycomm.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "blk_frame.h"
#include "u_heximage.h"

namespace {
constexpr int kBufSize = 1 << 20;
// After a resynchronisation the bootloader answers every filler byte with "?";
// the line counts as settled once it has been quiet this long.
constexpr int kQuietMs = 150;
constexpr int kDrainMaxMs = 3000;
}  // namespace

TBootloader::TBootloader() : InBuf(kBufSize, 0xFF) {
  MyTimer = TRuntime::Current().CreateTimer();
  MyTimer->SetInterval(1000);
  MyTimer->OnTimer = [this] {
    if (TimeOut > 0) --TimeOut;
  };
  MyTimer->SetEnabled(true);
}

TBootloader::~TBootloader() {
  MyTimer->SetEnabled(false);
  MyTimer->OnTimer = nullptr;
}

TRuntime& TBootloader::Rt() const {
  return TRuntime::Current();
}

void TBootloader::Report(const QString& text) {
  if (ReportLines)
    ReportLines(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") +
                text);
}

void TBootloader::Progress(int p) {
  if (OnProgress) OnProgress(nullptr, p);
}

void TBootloader::Send(const QByteArray& bytes) {
  if (MyComm) MyComm->WriteBuf(bytes.constData(), static_cast<int>(bytes.size()));
}

void TBootloader::SendChar(uint8_t c) {
  if (MyComm) MyComm->WriteChar(static_cast<char>(c));
}

void TBootloader::Pause(int ms) {
  FPrescribedMs += ms;
  if (OnPrescribedPause) OnPrescribedPause(ms);
  Rt().Sleep(ms);
}

// A purge must also drop what arrived during a blocking pause but has not been
// handed to the port yet, as purging a serial driver's buffer would.
void TBootloader::Arrived() {
  Rt().ProcessMessages(0);
}

void TBootloader::PurgeRead() {
  if (!MyComm) return;
  Arrived();
  MyComm->PurgeRead();
}

void TBootloader::PurgeReadWrite() {
  if (!MyComm) return;
  Arrived();
  MyComm->PurgeReadWrite();
}

void TBootloader::DiscardInput() {
  if (!MyComm) return;
  Arrived();
  MyComm->ReadText();
}

void TBootloader::DrainInput() {
  if (!MyComm) return;
  const int64_t until = Rt().TickCount() + kDrainMaxMs;
  do {
    MyComm->ReadText();
    PumpDelay(Rt(), kQuietMs);
  } while (MyComm->ReadBufUsed() > 0 && Rt().TickCount() < until);
  MyComm->ReadText();
}

void TBootloader::Wait(int ms) {
  FPrescribedMs += ms;
  if (OnPrescribedPause) OnPrescribedPause(ms);
  PumpDelay(Rt(), ms);
}

bool TBootloader::ReplyWait(const std::function<bool()>& done) {
  TimeOut = 5;
  while (true) {
    if (done()) return true;
    // A line that went away answers nothing more: no use waiting it out.
    if (TimeOut <= 0 || (MyComm && !MyComm->Active())) return false;
    // Blocks until something happens; the 1 s timer tick is such an event.
    Rt().ProcessMessages(1000);
  }
}

bool TBootloader::ReplyByte(uint8_t& b) {
  char c = 0;
  bool got = ReplyWait([&] { return MyComm && MyComm->ReadChar(c); });
  b = static_cast<uint8_t>(c);
  return got;
}

bool TBootloader::ReplyNonZeroByte(uint8_t& b) {
  char c = 0;
  bool got = ReplyWait([&] { return MyComm && MyComm->ReadChar(c) && c != 0; });
  b = static_cast<uint8_t>(c);
  return got;
}

void TBootloader::DoReset() {
  if (MyComm) MyComm->WriteText(FrameCommand(ResetString.toLatin1()));
}

bool TBootloader::EnterProg() {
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
    if (MyComm->CommOnIp()) {  // the network read sleeps that long
      FPrescribedMs += 200;
      if (OnPrescribedPause) OnPrescribedPause(200);
    }
    if (MyComm->ReadCharWait(c, 500) && c == '?') return true;
    TryAbort();
    return false;
  }
  status = 0;
  return false;
}

bool TBootloader::TryAbort() {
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

QString TBootloader::GetVersion() {
  Report(QStringLiteral("Reading uploader version"));
  if (!MyComm) return {};
  DiscardInput();
  SendChar('V');
  Pause(500);
  ReplyWait([this] { return MyComm->ReadBufUsed() >= 2; });
  return QString::fromLatin1(MyComm->ReadText().right(2));
}

bool TBootloader::GetMaxSize(uint32_t& size) {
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

int TBootloader::GetBlockLength() {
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

bool TBootloader::SetAddress(uint32_t Address) {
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

bool TBootloader::SetAddress24(uint32_t Address) {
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

int TBootloader::Erase() {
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

bool TBootloader::ErasePage(uint32_t startaddress, uint8_t numpages) {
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

int TBootloader::VerifySegment(const TSegment& segment, int blocksize) {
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

bool TBootloader::EEread(uint16_t address, uint16_t size, uint8_t* buffer) {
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

QString TBootloader::GetSignature() {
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

void TBootloader::ExecuteFW() {
  if (FPgmStatus != IDLING) return;
  Report(QStringLiteral("Executing firmware"));
  SendChar('X');
}
