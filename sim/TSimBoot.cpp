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

void TSimDevice::BootCommand(QByteArray& out) {
  auto b = [this](int i) { return static_cast<uint8_t>(FBoot[i]); };
  const uint8_t cmd = b(0);
  const int have = static_cast<int>(FBoot.size());
  auto need = [&](int n) { return have < n; };
  bool afterErase = FAfterErase;
  FAfterErase = false;
  switch (cmd) {
    case 'A':
      if (need(3)) break;
      FBootAddr = (b(1) << 8) | b(2);
      out += kCR;
      FBoot.clear();
      return;
    case 'H':
      if (need(4)) break;
      FBootAddr = (b(1) << 16) | (b(2) << 8) | b(3);
      out += kCR;
      FBoot.clear();
      return;
    case 'B': {
      if (need(4)) break;
      int n = (b(1) << 8) | b(2);
      uint8_t mem = b(3);
      // As an AVR109 loader: a bad memory type is refused before any data is
      // taken, so stray text (a restart frame sent while already here) cannot
      // swallow the commands that follow.
      if (mem != 'F' && mem != 'E') {
        out += '?';
        FBoot.clear();
        return;
      }
      if (need(4 + n)) break;
      QByteArray data = FBoot.mid(4, n);
      FBoot.clear();
      ++BootBlocks;
      if (Faults.LoseOrDamageBootBlock(data)) return;  // lost: no CR
      // What lies beyond the memory is dropped, as the part would.
      if (mem == 'F') {
        const qint64 at = qint64(FBootAddr) * 2;
        const qint64 fit = qBound<qint64>(0, FlashImage.size() - at, qint64(n));
        if (fit > 0) memcpy(FlashImage.data() + at, data.constData(), size_t(fit));
        FBootAddr += (n + 1) / 2;
      } else {
        const qint64 at = FBootAddr;
        const qint64 fit = qBound<qint64>(0, NvramImage.size() - at, qint64(n));
        if (fit > 0) memcpy(NvramImage.data() + at, data.constData(), size_t(fit));
        FBootAddr += n;
      }
      out += kCR;
      return;
    }
    case 'g': {
      if (need(4)) break;
      int n = (b(1) << 8) | b(2);
      uint8_t mem = b(3);
      FBoot.clear();
      // Beyond the memory it reads as erased.
      auto readOut = [&](const QByteArray& mem, qint64 at) {
        const qint64 fit = qBound<qint64>(0, mem.size() - at, qint64(n));
        if (fit > 0) out.append(mem.constData() + at, fit);
        out.append(n - fit, static_cast<char>(0xFF));
      };
      if (mem == 'F') {
        readOut(FlashImage, qint64(FBootAddr) * 2);
        FBootAddr += (n + 1) / 2;
      } else if (mem == 'E') {
        readOut(NvramImage, FBootAddr);
        FBootAddr += n;
      } else {
        out += '?';
      }
      return;
    }
    case 'M':
      if (need(2)) break;
      if (b(1) == 'x') {
        uint32_t words = kFlashSize / 2;
        out += static_cast<char>(words >> 24);
        out += static_cast<char>(words >> 16);
        out += static_cast<char>(words >> 8);
        out += static_cast<char>(words);
      } else {
        out += '?';
      }
      FBoot.clear();
      return;
    case 'Z': {
      if (need(2)) break;
      qint64 at = qint64(FBootAddr) * 2;
      qint64 end = qMin<qint64>(FlashImage.size(), at + qint64(b(1)) * kBlockLength);
      if (end > at) memset(FlashImage.data() + at, 0xFF, size_t(end - at));
      out += kCR;
      FBoot.clear();
      return;
    }
    case 'T':
      if (need(2)) break;
      out += kCR;
      FBoot.clear();
      return;
    case 'e':
      FlashImage.fill(static_cast<char>(0xFF));
      ++Erases;
      out += kCR;
      Faults.ChipErased();
      FAfterErase = true;
      break;
    case 'Y':
      if (!afterErase) out += '?';
      break;
    case 'V':
      out += static_cast<char>('0' + (BootloaderRev / 10) % 10);
      out += static_cast<char>('0' + BootloaderRev % 10);
      break;
    case 'S':
      out += BootId.left(7).leftJustified(7, ' ');
      break;
    case 'p':
      out += 'S';
      break;
    case 'a':
      out += 'Y';
      break;
    case 'b':
      if (Faults.BlockLengthNo) {
        out += 'N';
      } else {
        out += 'Y';
        out += static_cast<char>(kBlockLength >> 8);
        out += static_cast<char>(kBlockLength & 0xFF);
      }
      break;
    case 't':
      out += static_cast<char>(0x43);
      out += '\0';
      break;
    case 's':
      out += static_cast<char>(Signature[2]);
      out += static_cast<char>(Signature[1]);
      out += static_cast<char>(Signature[0]);
      break;
    case 'P':
    case 'L':
      out += kCR;
      break;
    case 'E':
      out += kCR;
      InBootloader = false;
      FState = asIdle;
      break;
    case 'X':
      InBootloader = false;
      FState = asIdle;
      break;
    case 0x1B:
      break;
    default:  // CR (prompt check), 0xFF (resync) and anything unknown
      out += '?';
      break;
  }
  if (have >= 1 && (cmd == 'A' || cmd == 'H' || cmd == 'B' || cmd == 'g' || cmd == 'M' ||
                    cmd == 'Z' || cmd == 'T')) {
    FAfterErase = afterErase;  // still collecting the arguments
    return;
  }
  FBoot.clear();
}
