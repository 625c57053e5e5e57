#include "TSimFactory.h"

#include "TSimDevice.h"
#include "blk_frame.h"

namespace {

QByteArray Padded(const QByteArray& text, int width) {
  QByteArray r = text.left(width);
  while (r.size() < width) r.append(' ');
  return r;
}

void Put16(QByteArray& b, int off, int v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put(QByteArray& b, int off, int v) {
  b[off] = static_cast<char>(v & 0xFF);
}

// The bytes the tool only carries hold a pattern of their offset, so a test
// can tell they made the round trip untouched.
char Marker(int offset) {
  return static_cast<char>((0x80 + offset) & 0xFF);
}

// A preset whose every field differs from its neighbours' and stays inside
// the range the window offers for it (final clip drive: the MPX range).
QByteArray FactoryPreset(int entry, int listIndex, const QByteArray& name, bool mpx) {
  const int e = entry;
  QByteArray p(TSimDevice::kPresetSize, '\0');
  p[0] = 1;
  p[1] = 0;
  p[2] = static_cast<char>(listIndex);
  p.replace(3, 16, Padded(name, 16));
  Put(p, 19, (e * 5) % 25 - 11);                                        // multiband drive dB
  Put(p, 20, 40 + (e * 13) % 161);                                      // multiband release %
  Put(p, 21, e % 2);                                                    // denoiser
  for (int b = 0; b < 6; ++b) Put(p, 22 + b, ((e + b) * 7) % 91 - 60);  // band thresholds
  Put16(p, 28, -60 + (e * 7) % 41);                                     // gate level dB
  Put16(p, 30, -120 + (e * 37) % 321);                                  // AGC drive x 10
  p[32] = Marker(32);
  p[33] = Marker(33);
  Put16(p, 34, 40 + (e * 23) % 161);  // AGC release %
  Put(p, 36, (e * 11) % 101);         // band link %
  p[37] = Marker(37);
  Put(p, 38, (e * 17) % 101);       // brilliance %
  Put(p, 39, (e * 9) % 121 - 60);   // bass EQ x 10
  Put(p, 40, 20 + (e * 17) % 131);  // bass EQ frequency Hz
  Put(p, 41, 70 + (e * 19) % 131);  // bass EQ Q x 100
  Put(p, 42, e % 3);                // punch
  for (int o = 43; o <= 46; ++o) p[o] = Marker(o);
  Put16(p, 47, -120 + (e * 29) % 151);         // bass clip threshold x 10
  Put(p, 49, e % 9);                           // bass clip softness
  Put(p, 50, (e * 7) % (mpx ? 76 : 91) - 60);  // final clip drive x 10
  return p;
}

}  // namespace

void LoadFactoryData(TSimDevice& d) {
  const bool mpx = d.ModelFlags & TSimDevice::mfMpx;
  const bool tv = d.ModelFlags & TSimDevice::mfTv;
  const bool rds = d.ModelFlags & TSimDevice::mfRds;
  const bool conform = d.Firmware[0] * 10 + d.Firmware[1] >= 32;

  QByteArray& s = d.Setup;
  s = QByteArray(TSimDevice::kSetupSize, '\0');
  for (int o : {0, 1, 3, 4}) s[o] = Marker(o);
  for (int o = 21; o <= 36; ++o) s[o] = Marker(o);
  for (int o = 67; o <= 76; ++o) s[o] = Marker(o);
  for (int o = 102; o < TSimDevice::kSetupSize; ++o) s[o] = Marker(o);
  Put(s, 2, rds ? 0x05 : 0x00);  // RDS and RadioText enabled
  s.replace(5, 16, Padded(mpx ? "RADIO LUMO MPX" : tv ? "LUMO TV STUDIO" : "LUMO STUDIO B", 16));
  Put(s, 37, 27);  // RDS level 2.7 kHz

  // The input on air selects the modified preset; the other two inputs
  // have presets of their own, the common choice yet another.
  const int input = mpx ? 0 : tv ? 2 : 1;
  const int dep[3] = {input == 0 ? 18 : 3, input == 1 ? 18 : 5, input == 2 ? 18 : 12};
  for (int i = 0; i < 3; ++i) Put(s, 38 + i, dep[i]);
  Put(s, 41, 7);
  Put(s, 42, 1);
  Put(s, 46, input);
  Put(s, 47, 3);

  if (mpx) {
    Put(s, 43, 72);   // pilot 7.2 kHz
    Put(s, 44, -12);  // pilot phase -0.12
    Put(s, 45, 0);    // stereo
    Put(s, 57, 5);    // MPX out +0.5 dB
    Put(s, 58, 93);   // audio share 93 %
    if (conform) {
      Put(s, 99, 1);    // input high-pass on
      Put(s, 100, 1);   // MPX power limiter on
      Put(s, 101, 35);  // +3.5 dBr
    }
  } else {
    if (tv) {
      Put16(s, 43, 120);  // SDI delay 120 ms
      Put(s, 45, -45);    // SDI out -4.5 dB
      Put16(s, 99, 85);   // aux delay 85 ms
    }
    int b57 = tv ? 0x01 : 0x00;  // delay any output
    if (conform) {
      b57 |= 0x02;      // loudness limiter on
      Put(s, 58, 240);  // -24.0 LKFS
      Put(s, 101, 1);   // input high-pass on
    }
    Put(s, 57, b57);
  }

  Put(s, 48, conform ? 15 : 2);  // analog in: 1.5 dB in tenths, 2 dB whole
  Put(s, 49, -20);
  Put(s, 50, 30);
  Put16(s, 51, 45);
  Put(s, 53, 2);  // 75 us
  Put(s, 54, -15);
  Put(s, 55, 2);
  Put(s, 56, 1);
  for (int i = 0; i < 4; ++i) {
    Put(s, 59 + i, (const int[]){10, 20, 30, 40}[i]);
    Put(s, 63 + i, (const int[]){10, 20, 30, 1}[i]);
  }
  Put(s, 77, 22);
  Put16(s, 78, 53001);
  Put(s, 80, 0x01);  // audio backup on
  Put(s, 81, 90);
  Put(s, 82, 20);
  Put(s, 83, -45);
  Put(s, 84, input);
  Put(s, 85, (input + 1) % 3);
  Put(s, 86, conform ? (input + 2) % 3 : 0);
  Put(s, 96, 10);
  Put(s, 97, 60);
  Put(s, 98, -30);

  static const char* factory[] = {"CLASSIC", "POP",     "ROCK",   "NEWS TALK", "JAZZ",
                                  "DANCE",   "COUNTRY", "HOT AC", "URBAN",     "SOFT"};
  static const char* users[] = {"MORNING SHOW", "DRIVE TIME", "LATE NIGHT", "SPORTS",
                                "CHART HITS",   "OLDIES",     "TALK LIVE",  "WEEKEND"};
  for (int e = 1; e <= 10; ++e) d.Presets[e] = FactoryPreset(e, e - 1, factory[e - 1], mpx);
  for (int e = 11; e <= 18; ++e) d.Presets[e] = FactoryPreset(e + 20, e - 1, users[e - 11], mpx);
  // The modified preset exists (bit 7) and is on air.
  d.Presets[19] = FactoryPreset(41, 0x93, "LIVE EVENT", mpx);
  d.Presets[0] = d.Presets[19];
  d.Presets[0][2] = 18;

  // The RDS flag block carries the station ID and, on MPX models, the flag byte.
  if (d.Flags.size() == TSimDevice::kFlagsSize) {
    if (mpx) d.Flags[2] = s[2];
    d.Flags.replace(5, 16, s.mid(5, 16));
    d.Flags[d.Flags.size() - 1] = static_cast<char>(BlockSum(
        reinterpret_cast<const uint8_t*>(d.Flags.constData()), static_cast<int>(d.Flags.size())));
  }
}
