#include "RbdsCallLetters.h"

namespace {
constexpr int kKBase = 0x1000;           // KAAA
constexpr int kWBase = 0x54A8;           // WAAA, one past KZZZ
constexpr int kLastFourLetter = 0x994F;  // WZZZ

struct TThreeLetter {
  const char* call;
  uint16_t pi;
};
// The historic three-letter calls have codes of their own above WZZZ, in
// code order; codes in between are not assigned.
constexpr TThreeLetter kThreeLetter[] = {
    {"KEX", 0x9950}, {"KFH", 0x9951}, {"KFI", 0x9952}, {"KGA", 0x9953}, {"KGO", 0x9954},
    {"KGU", 0x9955}, {"KGW", 0x9956}, {"KGY", 0x9957}, {"KID", 0x9958}, {"KIT", 0x9959},
    {"KJR", 0x995A}, {"KLO", 0x995B}, {"KLZ", 0x995C}, {"KMA", 0x995D}, {"KMJ", 0x995E},
    {"KNX", 0x995F}, {"KOA", 0x9960}, {"KQV", 0x9964}, {"KSL", 0x9965}, {"KUJ", 0x9966},
    {"KVI", 0x9967}, {"KWG", 0x9968}, {"KYW", 0x996B}, {"WBZ", 0x996D}, {"WDZ", 0x996E},
    {"WEW", 0x996F}, {"WGL", 0x9971}, {"WGN", 0x9972}, {"WGR", 0x9973}, {"WHA", 0x9975},
    {"WHB", 0x9976}, {"WHK", 0x9977}, {"WHO", 0x9978}, {"WIP", 0x997A}, {"WJR", 0x997B},
    {"WKY", 0x997C}, {"WLS", 0x997D}, {"WLW", 0x997E}, {"WOC", 0x9981}, {"WOL", 0x9983},
    {"WOR", 0x9984}, {"WWJ", 0x9988}, {"WWL", 0x9989}, {"KDB", 0x9990}, {"KGB", 0x9991},
    {"KOY", 0x9992}, {"KPQ", 0x9993}, {"KSD", 0x9994}, {"KUT", 0x9995}, {"KXL", 0x9996},
    {"KXO", 0x9997}, {"WBT", 0x9999}, {"WGH", 0x999A}, {"WGY", 0x999B}, {"WHP", 0x999C},
    {"WIL", 0x999D}, {"WMC", 0x999E}, {"WMT", 0x999F}, {"WOI", 0x99A0}, {"WOW", 0x99A1},
    {"WRR", 0x99A2}, {"WSB", 0x99A3}, {"WSM", 0x99A4}, {"KBW", 0x99A5}, {"KCY", 0x99A6},
    {"KDF", 0x99A7}, {"KHQ", 0x99AA}, {"KOB", 0x99AB}, {"WIS", 0x99B3}, {"WJW", 0x99B4},
    {"WJZ", 0x99B5}, {"WRC", 0x99B9},
};

// A code with 0 as second digit (x0yz) would read as a local programme
// without AFs, so it is sent as Axyz; one ending in 00 as AF and its first
// two digits. 1000 takes both steps: A100, then AFA1.
uint16_t Moved(int raw) {
  if ((raw & 0x0F00) == 0) raw = 0xA000 | (raw & 0xF000) >> 4 | (raw & 0xFF);
  if ((raw & 0xFF) == 0) raw = 0xAF00 | raw >> 8;
  return static_cast<uint16_t>(raw);
}

// The reverse of Moved, without checking that pi is in a moved form.
int Unmoved(int pi) {
  if (pi >> 8 == 0xAF) pi = (pi & 0xFF) << 8;
  if (pi >> 12 == 0xA) pi = (pi & 0x0F00) << 4 | (pi & 0xFF);
  return pi;
}

QString Hex4(uint16_t v) {
  return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

TRbdsCall NotACall(const QString& why) {
  return {false, {}, QStringLiteral("not a call-letter PI: ") + why};
}
}  // namespace

TRbdsPi RbdsPiFromCall(const QString& text) {
  const QString call = text.trimmed().toUpper();
  if (call.isEmpty()) return {false, 0, QStringLiteral("no call letters given")};
  for (QChar c : call)
    if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
      return {false, 0, QStringLiteral("call letters are the letters A to Z only")};
  if (call[0] != QLatin1Char('K') && call[0] != QLatin1Char('W'))
    return {false, 0, QStringLiteral("call letters begin with K or W")};
  if (call.size() == 3) {
    TRbdsPi r{false, 0, QStringLiteral("%1 is not one of the three-letter calls").arg(call)};
    for (const TThreeLetter& t : kThreeLetter)
      if (call == QLatin1String(t.call)) r = {true, t.pi, {}};
    return r;
  }
  if (call.size() != 4)
    return {false, 0, QStringLiteral("call letters are three or four letters long")};
  auto letter = [&](int i) { return call[i].unicode() - 'A'; };
  const int raw = (call[0] == QLatin1Char('K') ? kKBase : kWBase) + 676 * letter(1) +
                  26 * letter(2) + letter(3);
  return {true, Moved(raw), {}};
}

TRbdsCall RbdsCallFromPi(uint16_t pi) {
  switch (pi >> 12) {
    case 0xB:
    case 0xD:
    case 0xE:
      return NotACall(QStringLiteral("a nationally or regionally linked network code"));
    case 0x0:
    case 0xC:
    case 0xF:
      return NotACall(QStringLiteral("outside the call-letter range"));
    default:
      break;
  }
  const int raw = Unmoved(pi);
  QString call;
  if (raw >= kKBase && raw <= kLastFourLetter) {
    const bool w = raw >= kWBase;
    const int n = raw - (w ? kWBase : kKBase);
    call = QLatin1Char(w ? 'W' : 'K');
    for (int d : {676, 26, 1}) call += QLatin1Char(static_cast<char>('A' + n / d % 26));
  } else {
    for (const TThreeLetter& t : kThreeLetter)
      if (t.pi == raw) call = QLatin1String(t.call);
    if (call.isEmpty())
      return NotACall(raw > kLastFourLetter && raw <= 0x99FF
                          ? QStringLiteral("no three-letter call has this code")
                          : QStringLiteral("outside the call-letter range"));
  }
  const uint16_t sent = RbdsPiFromCall(call).Pi;
  if (sent != pi) return NotACall(QStringLiteral("%1 is sent as %2").arg(call, Hex4(sent)));
  return {true, call, {}};
}

QStringList RbdsThreeLetterCalls() {
  QStringList r;
  for (const TThreeLetter& t : kThreeLetter) r << QLatin1String(t.call);
  return r;
}
