#include "TSimDevice.h"

#include <QList>
#include <cmath>

#include "HexUtils.h"
#include "TSimMeters.h"
#include "blk_frame.h"

namespace {

constexpr char kCR = 0x0D;
constexpr char kACK = 0x06;
constexpr char kNAK = 0x15;
constexpr char kESC = 0x1B;

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool AllUpperHex(const QByteArray& s) {
  for (char c : s)
    if (!IsUpperHex(c)) return false;
  return true;
}

// Hex field of `digits` characters at 0-based position pos; -1 when missing.
int HexField(const QByteArray& s, int pos, int digits) {
  if (pos + digits > s.size()) return -1;
  int v = 0;
  for (int i = 0; i < digits; i += 2) {
    int b = HexPairAt(s, pos + i + 1);
    if (b < 0) return -1;
    v = v * 256 + b;
  }
  return v;
}

QByteArray Padded(const QByteArray& text, int width) {
  QByteArray r = text.left(width);
  while (r.size() < width) r.append(' ');
  return r;
}

void SetSum(QByteArray& block) {
  block[block.size() - 1] = static_cast<char>(BlockSum(
      reinterpret_cast<const uint8_t*>(block.constData()), static_cast<int>(block.size())));
}

void Put16(QByteArray& b, int off, int v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Bytes the tool only carries get a value that shows where they came from, so
// a test can tell they made the round trip untouched.
char Marker(int offset) {
  return static_cast<char>((0x80 + offset) & 0xFF);
}

QByteArray DefaultPreset(int entry, const QByteArray& name) {
  QByteArray p(TSimDevice::kPresetSize, '\0');
  p[0] = 1;  // record format
  p[1] = 0;  // preset format
  p[2] = static_cast<char>(entry == 0 ? 0 : entry - 1);
  p.replace(3, 16, Padded(name, 16));
  p[19] = static_cast<char>(entry % 10);  // multiband drive, differs per preset
  p[20] = 100;
  p[21] = 0;
  for (int b = 0; b < 6; ++b) p[22 + b] = static_cast<char>(b * 5 - 10);
  Put16(p, 28, -40);
  Put16(p, 30, 120);
  p[32] = Marker(32);
  p[33] = Marker(33);
  Put16(p, 34, 100);
  p[36] = 50;
  p[37] = Marker(37);
  p[38] = 50;
  p[39] = 0;
  p[40] = 65;
  p[41] = static_cast<char>(140);
  p[42] = 0;
  for (int o = 43; o <= 46; ++o) p[o] = Marker(o);
  Put16(p, 47, -30);
  p[49] = 3;
  p[50] = 0;
  return p;
}

}  // namespace

TSimDevice::TSimDevice() {
  for (int i = 0; i < 24; ++i) {
    QByteArray ps(kPsSize, '\0');
    if (i < 4) {
      static const char* names[] = {"LUMOTUNE", "FM 98.0", "THE BEST", "MUSIC"};
      ps.replace(0, 8, Padded(names[i], 8));
      ps[8] = 5;
    } else {
      ps.replace(0, 8, Padded("", 8));
    }
    SetSum(ps);
    Ps[i] = ps;

    QByteArray rt(kRtSize, '\0');
    rt.replace(
        0, 64,
        Padded(i < 2 ? QByteArray("Radiotext number ") + QByteArray::number(i + 1) : QByteArray(),
               64));
    rt[64] = static_cast<char>(i < 2 ? 1 : 0);
    SetSum(rt);
    Rt[i] = rt;

    QByteArray af(kAfSize, static_cast<char>(205));
    af[0] = static_cast<char>(224);
    if (i == 0) {  // 98.0, 101.1 and 104.5 MHz
      af[0] = static_cast<char>(227);
      af[1] = static_cast<char>(105);
      af[2] = static_cast<char>(136);
      af[3] = static_cast<char>(170);
    }
    SetSum(af);
    Af[i] = af;
  }

  Setup = QByteArray(kSetupSize, '\0');
  for (int o : {0, 1, 3, 4}) Setup[o] = Marker(o);
  for (int o = 21; o <= 36; ++o) Setup[o] = Marker(o);
  for (int o = 67; o <= 76; ++o) Setup[o] = Marker(o);
  for (int o = 102; o < kSetupSize; ++o) Setup[o] = Marker(o);
  Setup[2] = 0x05;  // RDS and RadioText enabled
  Setup.replace(5, 16, Padded("LUMOTUNE SIM", 16));
  Setup[37] = 20;
  Setup[38] = Setup[39] = Setup[40] = Setup[41] = 0;
  Setup[42] = 0;
  Setup[43] = 60;
  Setup[44] = 0;
  Setup[45] = 0;
  Setup[46] = 0;
  Setup[47] = 3;
  Setup[53] = 1;
  Setup[55] = 1;
  Setup[58] = 89;
  Setup[59] = static_cast<char>(192);
  Setup[60] = static_cast<char>(168);
  Setup[61] = 1;
  Setup[62] = 50;
  Setup[77] = 24;
  Put16(Setup, 78, 53000);
  Setup[81] = 120;
  Setup[82] = 30;
  Setup[83] = static_cast<char>(-60);
  Setup[85] = 1;
  Setup[86] = 1;
  Setup[96] = 10;
  Setup[97] = 60;
  Setup[98] = static_cast<char>(-6);
  Setup[99] = 1;

  Flags = QByteArray(kFlagsSize, '\0');
  Put16(Flags, 0, 0x5201);
  Flags[3] = 10;
  Flags[4] = 0x08;
  SyncFlagsFromSetup();

  static const char* factory[] = {"CLASSIC", "POP",     "ROCK",   "NEWS TALK", "JAZZ",
                                  "DANCE",   "COUNTRY", "HOT AC", "URBAN",     "SOFT"};
  for (int e = 1; e <= 10; ++e) Presets[e] = DefaultPreset(e, factory[e - 1]);
  for (int e = 11; e <= 18; ++e)
    Presets[e] = DefaultPreset(e, QByteArray("USER ") + QByteArray::number(e - 10));
  Presets[19] = DefaultPreset(19, "MODIFIED");
  Presets[19][2] = 18;  // bit 7 clear: no modified preset yet
  Presets[0] = Presets[1];
  Presets[0][2] = 0;

  TestArea = QByteArray(kTestSize, '\0');
  for (int i = 0; i < kTestSize; ++i) TestArea[i] = static_cast<char>(i);

  FlashImage = QByteArray(kFlashSize, static_cast<char>(0xFF));
  NvramImage = QByteArray(kNvramSize, static_cast<char>(0xFF));
}

QByteArray TSimDevice::InfoRecord() const {
  if (!InfoOverride.isEmpty()) {
    QByteArray r = InfoOverride.left(kInfoSize);
    r.append(QByteArray(kInfoSize - r.size(), '\0'));
    return r;
  }
  QByteArray r(kInfoSize, '\0');
  Put16(r, 0, Magic);
  Put16(r, 2, Layout);
  r[4] = static_cast<char>(McuId);
  r[5] = static_cast<char>(BootloaderRev);
  r[6] = static_cast<char>(HardwareRev);
  for (int i = 0; i < 4; ++i) {
    r[7 + i] = static_cast<char>(Firmware[i]);
    r[11 + i] = static_cast<char>(ProcFirmware[i]);
  }
  r.replace(15, Serial.left(22).size(), Serial.left(22));
  r.replace(37, Product.left(11).size(), Product.left(11));
  r[48] = static_cast<char>(ModelFlags);
  return r;
}

int TSimDevice::MeterSize() const {
  int t = Firmware[0] * 1000 + Firmware[1] * 100 + Firmware[2] * 10 + Firmware[3];
  bool conform32 = t / 100 >= 32;
  return (!(ModelFlags & mfMpx) && conform32) ? 30 : 26;
}

QByteArray TSimDevice::MeterRecord() {
  int n = MeterSize();
  ++MeterPolls;
  if (!FixedMeters.isEmpty()) {
    QByteArray r = FixedMeters.left(n);
    r.append(QByteArray(n - r.size(), '\0'));
    return r;
  }
  const int input = static_cast<uint8_t>(Setup[46]);
  return SimMeterRecord(Clock ? Clock() : int64_t(MeterPolls) * 210, n, input <= 2 ? input : 0);
}

void TSimDevice::ClearRecord() {
  Received.clear();
  Sent.clear();
  Frames.clear();
  Blocks.clear();
}

void TSimDevice::LinkReset() {
  FState = asIdle;
  FFrame.clear();
  FBlockHex.clear();
  FBoot.clear();
  LoggedIn = false;
}

QByteArray TSimDevice::ReplyLine(int rc, int type, int index, const QByteArray& data) {
  QByteArray head(rc == 1 ? 3 : 2, '\0');
  head[0] = static_cast<char>(rc);
  head[1] = static_cast<char>(type);
  if (rc == 1) head[2] = static_cast<char>(index);
  QByteArray line = "<";
  line += BytesToHex(reinterpret_cast<const uint8_t*>(head.constData()), head.size());
  line += BytesToHex(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
  uint8_t cs = static_cast<uint8_t>(XorChecksum(line));
  line += BytesToHex(&cs, 1);
  line += '>';
  return line;
}

QByteArray TSimDevice::PsBlock(const QByteArray& text, int seconds) {
  QByteArray b(kPsSize, '\0');
  b.replace(0, 8, Padded(text, 8));
  b[8] = static_cast<char>(seconds);
  SetSum(b);
  return b;
}

QByteArray TSimDevice::Feed(const QByteArray& in) {
  Received += in;
  QByteArray out;
  if (Faults.Silent) return out;
  for (char c : in) {
    if (Faults.HangUpDue) break;  // nothing after the hang-up reaches the device
    if (InBootloader)
      FeedBoot(static_cast<uint8_t>(c), out);
    else
      FeedApp(c, out);
  }
  Sent += out;
  return out;
}

// ---------------------------------------------------------------------------
// Application mode

void TSimDevice::FeedApp(char c, QByteArray& out) {
  if (c == kESC) {  // the sender gave up on this exchange
    FState = asIdle;
    FFrame.clear();
    return;
  }
  switch (FState) {
    case asIdle:
      if (c == '[') {
        FState = asFrame;
        FFrame.clear();
      }
      return;
    case asFrame:
      if (c == '[') {
        FFrame.clear();
      } else if (c == ']') {
        FState = asIdle;
        HandleFrame(FFrame, out);
      } else if (FFrame.size() >= 600) {  // no command is this long: noise
        FState = asIdle;
      } else {
        FFrame.append(c);
      }
      return;
    case asBlock:
      if (c == '[') {  // a new command: the block was abandoned
        FState = asFrame;
        FFrame.clear();
      } else if (IsUpperHex(c)) {
        FBlockHex.append(c);
        if (FBlockHex.size() == 2 * FWrSize) FinishBlock(out);
      } else {
        FState = asIdle;
        out += kNAK;
      }
      return;
  }
}

void TSimDevice::HandleFrame(const QByteArray& body, QByteArray& out) {
  if (body.size() < 4) return;
  QByteArray payload = body.left(body.size() - 2);
  QByteArray cs = body.right(2);
  if (payload.size() % 2 != 0 || !AllUpperHex(payload) || !AllUpperHex(cs)) return;
  if (HexPairAt(cs, 1) != XorChecksum(payload)) return;
  if (Faults.LoseFrames > 0 && payload.startsWith(Faults.LoseFramePrefix)) {
    --Faults.LoseFrames;
    ++Faults.FramesLost;
    return;
  }
  Frames.append(payload);
  if (Faults.HangUpAtFrame > 0 && --Faults.HangUpAtFrame == 0) {
    Faults.HangUpDue = true;
    return;
  }
  int op = HexField(payload, 0, 2);
  if (op == 0x01) {
    HandleRead(payload, out);
  } else if (op == 0x02) {
    HandleWrite(payload, out);
  } else if (payload == "551B1B0000" || payload == "551C1C0000") {
    // Restart into the bootloader of the main or the subsystem processor.
    InBootloader = true;
    BootTarget = payload;
    BootBlocks = 0;
    FBoot.clear();
    FAfterErase = false;
    FState = asIdle;
  }
}

void TSimDevice::Reply(int rc, int type, int index, const QByteArray& data, QByteArray& out) {
  if (Faults.DropCount > 0 && (Faults.DropType < 0 || Faults.DropType == type) &&
      (Faults.DropIndex < 0 || Faults.DropIndex == index)) {
    if (Faults.DropSkip > 0) {
      --Faults.DropSkip;
    } else {
      --Faults.DropCount;
      return;
    }
  }
  QByteArray line = ReplyLine(rc, type, index, data);
  if (Faults.CorruptChecksums > 0) {
    --Faults.CorruptChecksums;
    uint8_t bad = static_cast<uint8_t>(HexPairAt(line, line.size() - 2) ^ 0x5A);
    line.replace(line.size() - 3, 2, BytesToHex(&bad, 1));
  }
  out += line;
}

void TSimDevice::HandleRead(const QByteArray& p, QByteArray& out) {
  int type = HexField(p, 2, 2);
  int index = HexField(p, 4, 2);
  switch (type) {
    case 0x00:
      if (p.size() == 4 || p.size() == 6) Reply(1, 0, index < 0 ? 0 : index, InfoRecord(), out);
      return;
    case 0x01:
    case 0x02:
    case 0x03:
      if (p.size() != 6 || index < 0 || index > 23) return;
      Reply(1, type, index, type == 1 ? Af[index] : type == 2 ? Ps[index] : Rt[index], out);
      return;
    case 0x04:
      if (p.size() != 6) return;
      if (index == 0) {
        Reply(1, 4, 0, Flags, out);
      } else if (index == 1) {
        QByteArray b(3, '\0');
        b[0] = Flags[2];
        SetSum(b);
        Reply(1, 4, 1, b, out);
      }
      return;
    case 0x09:
      if (p.size() == 6 && index >= 0 && (index & 0x7F) < kPresetCount)
        Reply(1, 9, index, Presets[index & 0x7F], out);
      return;
    case 0x0A:
    case 0x0C: {
      // Offset and length, four hex digits each.
      const QByteArray& area = type == 0x0A ? Setup : TestArea;
      int off = HexField(p, 4, 4), len = HexField(p, 8, 4);
      if (p.size() != 12 || off < 0 || len < 1 || off + len > area.size()) return;
      Reply(1, type, 0, area.mid(off, len), out);
      return;
    }
    case 0x0B:
      if (p.size() >= 6) Reply(1, 0x0B, 0, MeterRecord(), out);
      return;
    default:
      return;
  }
}

void TSimDevice::HandleWrite(const QByteArray& p, QByteArray& out) {
  int type = HexField(p, 2, 2);
  int index = HexField(p, 4, 2);
  int size = 0;
  FWrOffset = 0;
  switch (type) {
    case 0xF0:
      HandlePasscode(p, out);
      return;
    case 0x01:
    case 0x02:
    case 0x03:
      if (p.size() != 6 || index < 0 || index > 23) return;
      size = type == 1 ? kAfSize : type == 2 ? kPsSize : kRtSize;
      break;
    case 0x04:
      if (p.size() != 6 || index != 0) return;
      size = kFlagsSize;
      break;
    case 0x09:
      if (p.size() != 6 || index < 0) return;
      if (index & 0x80) {
        // Store the on-air preset into user preset k; no answer of any kind.
        int k = (index & 0x7F) - 1;
        if (k >= 0 && k <= 7) {
          Presets[11 + k] = Presets[0];
          Presets[11 + k][2] = static_cast<char>(10 + k);
        }
        return;
      }
      if (index >= kPresetCount) return;
      size = kPresetSize + 1;
      break;
    case 0x0A:
    case 0x0C: {
      int areaSize = type == 0x0A ? kSetupSize : kTestSize;
      int off = HexField(p, 4, 4), sz = HexField(p, 8, 4);
      if (p.size() != 12 || off < 0 || sz < 2 || off + sz - 1 > areaSize) return;
      FWrOffset = off;
      size = sz;
      break;
    }
    default:
      return;
  }
  if (Faults.NoCrWrites > 0) {
    --Faults.NoCrWrites;
    return;
  }
  FWrType = type;
  FWrIndex = index;
  FWrSize = size;
  FBlockHex.clear();
  FState = asBlock;
  out += kCR;
}

void TSimDevice::FinishBlock(QByteArray& out) {
  FState = asIdle;
  QByteArray block(FWrSize, '\0');
  HexToBytes(FBlockHex, 1, reinterpret_cast<uint8_t*>(block.data()), FWrSize);
  FBlockHex.clear();
  Blocks.append(block);
  if (Faults.NakBlocks > 0) {
    --Faults.NakBlocks;
    out += kNAK;
    return;
  }
  uint8_t want = BlockSum(reinterpret_cast<const uint8_t*>(block.constData()), FWrSize);
  if (static_cast<uint8_t>(block[FWrSize - 1]) != want) {
    out += kNAK;
    return;
  }
  StoreBlock(block);
  if (Faults.HangUpAfterBlock > 0 && --Faults.HangUpAfterBlock == 0) {
    Faults.HangUpDue = true;
    return;
  }
  out += kACK;
}

void TSimDevice::StoreBlock(const QByteArray& block) {
  switch (FWrType) {
    case 0x01:
      Af[FWrIndex] = block;
      break;
    case 0x02:
      Ps[FWrIndex] = block;
      break;
    case 0x03:
      Rt[FWrIndex] = block;
      break;
    case 0x04:
      Flags = block;
      // The RDS flag byte and the station ID live in the setup as well.
      if (ModelFlags & mfMpx) Setup[2] = Flags[2];
      Setup.replace(5, 16, Flags.mid(5, 16));
      break;
    case 0x09:
      Presets[FWrIndex] = block.left(kPresetSize);
      if (FWrIndex == 0) {
        // A new on-air preset also becomes the modified preset (list index 18).
        Presets[0][2] = 18;
        Presets[19] = Presets[0];
        Presets[19][2] = static_cast<char>(0x93);
      }
      break;
    case 0x0A: {
      int len = FWrSize - 1;
      QByteArray before = Setup;
      Setup.replace(FWrOffset, len, block.left(len));
      AfterSetupWrite(FWrOffset, len, before);
      break;
    }
    case 0x0C:
      TestArea.replace(FWrOffset, FWrSize - 1, block.left(FWrSize - 1));
      break;
  }
}

void TSimDevice::AfterSetupWrite(int offset, int length, const QByteArray& before) {
  auto touched = [&](int o) { return o >= offset && o < offset + length; };
  if (touched(2) || (offset < 21 && offset + length > 5)) SyncFlagsFromSetup();
  // Writing the byte that selects the preset puts that preset on air.
  int input = static_cast<uint8_t>(Setup[46]);
  int decide = (Setup[42] != 0 && input <= 2) ? 38 + input : 41;
  // A single-byte write is the tool's activation; in a longer write only a
  // changed selection counts, so rewriting the setup keeps an edited on-air preset.
  int beforeInput = static_cast<uint8_t>(before[46]);
  int beforeDecide = (before[42] != 0 && beforeInput <= 2) ? 38 + beforeInput : 41;
  bool changed = decide != beforeDecide || Setup[decide] != before[decide];
  if (touched(decide) && (length == 1 || changed)) SetOnAir(static_cast<uint8_t>(Setup[decide]));
}

void TSimDevice::SetOnAir(int listIndex) {
  if (listIndex < 0 || listIndex > 18) return;
  if (listIndex == 18 && !(static_cast<uint8_t>(Presets[19][2]) & 0x80)) return;
  Presets[0] = Presets[listIndex + 1];
  Presets[0][2] = static_cast<char>(listIndex);
}

void TSimDevice::SyncFlagsFromSetup() {
  if (ModelFlags & mfMpx) Flags[2] = Setup[2];
  Flags.replace(5, 16, Setup.mid(5, 16));
  SetSum(Flags);
}

void TSimDevice::HandlePasscode(const QByteArray& p, QByteArray& out) {
  int sub = HexField(p, 4, 2);
  int code = p.size() == 10 ? HexField(p, 6, 4) : -1;
  bool ok = false;
  if (sub == 0x00 && code >= 0) {
    ok = code == Passcode && !Faults.RefusePasscode;
    LoggedIn = ok;
  } else if (sub == 0x01 && code >= 0) {
    ok = LoggedIn && code <= 9999 && !Faults.RefusePasscode;
    if (ok) Passcode = code;
  } else if (sub == 0x02 && p.size() == 6) {
    ok = LoggedIn && !Faults.RefusePasscode;
  } else {
    return;
  }
  QByteArray data(2, '\0');
  data[0] = ok ? 0 : 1;
  Reply(2, 0xF0, 0, data, out);
}

// ---------------------------------------------------------------------------
// Persistence: "Key=HEX" lines.

QByteArray TSimDevice::SaveState() const {
  QByteArray s;
  auto put = [&s](const QByteArray& key, const QByteArray& data) {
    s += key + '=' + BytesToHex(reinterpret_cast<const uint8_t*>(data.constData()), data.size()) +
         '\n';
  };
  s += "LumotuneSimState=1\n";
  for (int i = 0; i < 24; ++i) {
    put("Ps" + QByteArray::number(i), Ps[i]);
    put("Rt" + QByteArray::number(i), Rt[i]);
    put("Af" + QByteArray::number(i), Af[i]);
  }
  put("Flags", Flags);
  for (int i = 0; i < kPresetCount; ++i) put("Preset" + QByteArray::number(i), Presets[i]);
  put("Setup", Setup);
  put("Test", TestArea);
  s += "Passcode=" + QByteArray::number(Passcode) + '\n';
  put("Flash", FlashImage);
  put("Nvram", NvramImage);
  return s;
}

bool TSimDevice::LoadState(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  if (lines.isEmpty() || lines[0].trimmed() != "LumotuneSimState=1") return false;
  auto bytes = [](const QByteArray& hex, int size, QByteArray& dest) {
    if (hex.size() != 2 * size) return;
    QByteArray b(size, '\0');
    if (HexToBytes(hex, 1, reinterpret_cast<uint8_t*>(b.data()), size)) dest = b;
  };
  for (const QByteArray& raw : lines) {
    QByteArray line = raw.trimmed();
    int eq = line.indexOf('=');
    if (eq <= 0) continue;
    QByteArray key = line.left(eq), val = line.mid(eq + 1);
    bool isNum = false;
    auto numIn = [&](const char* prefix, int count) {
      if (!key.startsWith(prefix)) return -1;
      int i = key.mid(static_cast<int>(strlen(prefix))).toInt(&isNum);
      return isNum && i >= 0 && i < count ? i : -1;
    };
    int i;
    if ((i = numIn("Ps", 24)) >= 0)
      bytes(val, kPsSize, Ps[i]);
    else if ((i = numIn("Rt", 24)) >= 0)
      bytes(val, kRtSize, Rt[i]);
    else if ((i = numIn("Af", 24)) >= 0)
      bytes(val, kAfSize, Af[i]);
    else if ((i = numIn("Preset", kPresetCount)) >= 0)
      bytes(val, kPresetSize, Presets[i]);
    else if (key == "Flags")
      bytes(val, kFlagsSize, Flags);
    else if (key == "Setup")
      bytes(val, kSetupSize, Setup);
    else if (key == "Test")
      bytes(val, kTestSize, TestArea);
    else if (key == "Flash")
      bytes(val, kFlashSize, FlashImage);
    else if (key == "Nvram")
      bytes(val, kNvramSize, NvramImage);
    else if (key == "Passcode") {
      bool ok = false;
      int v = val.toInt(&ok);
      if (ok && v >= 0 && v <= 9999) Passcode = v;
    }
  }
  return true;
}
