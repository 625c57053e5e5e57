// The simulated device in bootloader mode: the flash and NVRAM programming
// commands a firmware update speaks.
#include <cstring>

#include "TSimDevice.h"

namespace {
constexpr char kCR = 0x0D;
}  // namespace

// Commands and answers (AVR109-like):
//   A hi lo -> CR (address: flash word / NVRAM byte)   H b2 b1 b0 -> CR (24-bit)
//   B n_hi n_lo F|E data -> CR      g n_hi n_lo F|E -> n bytes
//   e -> CR (chip erase; a 'Y' right after it is its confirmation, no answer)
//   Z count -> CR (erase pages)     Mx -> flash size in words, 4 bytes BE
//   b -> 'Y' n_hi n_lo              V -> 2 digits    S -> 7-char id
//   s -> signature, last byte first  p -> 'S'   a -> 'Y'   t -> 0x43 0x00
//   T code, P, L -> CR    E -> CR and leave    X -> leave, no answer
//   ESC -> nothing        CR, 0xFF, anything else -> '?'

void TSimDevice::FeedBoot(uint8_t c, QByteArray& out) {
  FBoot.append(static_cast<char>(c));
  BootCommand(out);
}

// The bootloader's commands, one handler each, found through the table in
// Of(). A handler takes the command collected in FBoot and answers into out;
// it returns false while the command's arguments are still to come.
struct TSimDevice::TBoot {
  using THandler = bool (*)(TSimDevice& d, QByteArray& out, bool afterErase);

  static uint8_t B(const TSimDevice& d, int i) { return static_cast<uint8_t>(d.FBoot[i]); }
  static bool Has(const TSimDevice& d, int n) { return d.FBoot.size() >= n; }
  static void Leave(TSimDevice& d) {
    d.InBootloader = false;
    d.FState = asIdle;
  }

  static bool Address(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 3)) return false;
    d.FBootAddr = (B(d, 1) << 8) | B(d, 2);
    out += kCR;
    return true;
  }
  static bool Address24(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 4)) return false;
    d.FBootAddr = (B(d, 1) << 16) | (B(d, 2) << 8) | B(d, 3);
    out += kCR;
    return true;
  }
  static bool WriteBlock(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 4)) return false;
    const int n = (B(d, 1) << 8) | B(d, 2);
    const uint8_t mem = B(d, 3);
    // As an AVR109 loader: a bad memory type is refused before any data is
    // taken, so stray text (a restart frame sent while already here) cannot
    // swallow the commands that follow.
    if (mem != 'F' && mem != 'E') {
      out += '?';
      return true;
    }
    if (!Has(d, 4 + n)) return false;
    QByteArray data = d.FBoot.mid(4, n);
    ++d.BootBlocks;
    if (d.Faults.LoseOrDamageBootBlock(data)) return true;  // lost: no CR
    // What lies beyond the memory is dropped, as the part would.
    if (mem == 'F') {
      const qint64 at = qint64(d.FBootAddr) * 2;
      const qint64 fit = qBound<qint64>(0, d.FlashImage.size() - at, qint64(n));
      if (fit > 0) memcpy(d.FlashImage.data() + at, data.constData(), size_t(fit));
      d.FBootAddr += (n + 1) / 2;
    } else {
      const qint64 at = d.FBootAddr;
      const qint64 fit = qBound<qint64>(0, d.NvramImage.size() - at, qint64(n));
      if (fit > 0) memcpy(d.NvramImage.data() + at, data.constData(), size_t(fit));
      d.FBootAddr += n;
    }
    out += kCR;
    return true;
  }
  static bool ReadBlock(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 4)) return false;
    const int n = (B(d, 1) << 8) | B(d, 2);
    const uint8_t mem = B(d, 3);
    // Beyond the memory it reads as erased.
    auto readOut = [&](const QByteArray& image, qint64 at) {
      const qint64 fit = qBound<qint64>(0, image.size() - at, qint64(n));
      if (fit > 0) out.append(image.constData() + at, fit);
      out.append(n - fit, static_cast<char>(0xFF));
    };
    if (mem == 'F') {
      readOut(d.FlashImage, qint64(d.FBootAddr) * 2);
      d.FBootAddr += (n + 1) / 2;
    } else if (mem == 'E') {
      readOut(d.NvramImage, d.FBootAddr);
      d.FBootAddr += n;
    } else {
      out += '?';
    }
    return true;
  }
  static bool MaxSize(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 2)) return false;
    if (B(d, 1) == 'x') {
      const uint32_t words = kFlashSize / 2;
      out += static_cast<char>(words >> 24);
      out += static_cast<char>(words >> 16);
      out += static_cast<char>(words >> 8);
      out += static_cast<char>(words);
    } else {
      out += '?';
    }
    return true;
  }
  static bool ErasePages(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 2)) return false;
    const qint64 at = qint64(d.FBootAddr) * 2;
    const qint64 end = qMin<qint64>(d.FlashImage.size(), at + qint64(B(d, 1)) * kBlockLength);
    if (end > at) memset(d.FlashImage.data() + at, 0xFF, size_t(end - at));
    out += kCR;
    return true;
  }
  static bool DeviceType(TSimDevice& d, QByteArray& out, bool) {
    if (!Has(d, 2)) return false;
    out += kCR;
    return true;
  }
  static bool ChipErase(TSimDevice& d, QByteArray& out, bool) {
    d.FlashImage.fill(static_cast<char>(0xFF));
    ++d.Erases;
    out += kCR;
    d.Faults.ChipErased();
    d.FAfterErase = true;
    return true;
  }
  static bool EraseConfirm(TSimDevice&, QByteArray& out, bool afterErase) {
    if (!afterErase) out += '?';
    return true;
  }
  static bool Version(TSimDevice& d, QByteArray& out, bool) {
    out += static_cast<char>('0' + (d.BootloaderRev / 10) % 10);
    out += static_cast<char>('0' + d.BootloaderRev % 10);
    return true;
  }
  static bool Identifier(TSimDevice& d, QByteArray& out, bool) {
    out += d.BootId.left(7).leftJustified(7, ' ');
    return true;
  }
  static bool ProgrammerType(TSimDevice&, QByteArray& out, bool) {
    out += 'S';
    return true;
  }
  static bool AutoIncrement(TSimDevice&, QByteArray& out, bool) {
    out += 'Y';
    return true;
  }
  static bool BlockLength(TSimDevice& d, QByteArray& out, bool) {
    if (d.Faults.BlockLengthNo) {
      out += 'N';
    } else {
      out += 'Y';
      out += static_cast<char>(kBlockLength >> 8);
      out += static_cast<char>(kBlockLength & 0xFF);
    }
    return true;
  }
  static bool DeviceList(TSimDevice&, QByteArray& out, bool) {
    out += static_cast<char>(0x43);
    out += '\0';
    return true;
  }
  static bool ReadSignature(TSimDevice& d, QByteArray& out, bool) {
    out += static_cast<char>(d.Signature[2]);
    out += static_cast<char>(d.Signature[1]);
    out += static_cast<char>(d.Signature[0]);
    return true;
  }
  static bool Acknowledge(TSimDevice&, QByteArray& out, bool) {  // P, L
    out += kCR;
    return true;
  }
  static bool ExitAnswering(TSimDevice& d, QByteArray& out, bool) {
    out += kCR;
    Leave(d);
    return true;
  }
  static bool Execute(TSimDevice& d, QByteArray&, bool) {
    Leave(d);
    return true;
  }
  static bool Ignore(TSimDevice&, QByteArray&, bool) { return true; }
  // CR (prompt check), 0xFF (resync) and anything unknown.
  static bool Unknown(TSimDevice&, QByteArray& out, bool) {
    out += '?';
    return true;
  }

  static THandler Of(uint8_t cmd) {
    static const struct {
      uint8_t Letter;
      THandler Handle;
    } kTable[] = {
        {'A', Address},       {'H', Address24},   {'B', WriteBlock},    {'g', ReadBlock},
        {'M', MaxSize},       {'Z', ErasePages},  {'T', DeviceType},    {'e', ChipErase},
        {'Y', EraseConfirm},  {'V', Version},     {'S', Identifier},    {'p', ProgrammerType},
        {'a', AutoIncrement}, {'b', BlockLength}, {'t', DeviceList},    {'s', ReadSignature},
        {'P', Acknowledge},   {'L', Acknowledge}, {'E', ExitAnswering}, {'X', Execute},
        {0x1B, Ignore},
    };
    for (const auto& c : kTable)
      if (c.Letter == cmd) return c.Handle;
    return Unknown;
  }
};

void TSimDevice::BootCommand(QByteArray& out) {
  // Only the command right after a chip erase may be its confirmation.
  const bool afterErase = FAfterErase;
  FAfterErase = false;
  if (!TBoot::Of(static_cast<uint8_t>(FBoot[0]))(*this, out, afterErase)) {
    FAfterErase = afterErase;  // still collecting the arguments
    return;
  }
  FBoot.clear();
}
