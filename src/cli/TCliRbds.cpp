#include "TCliRbds.h"

#include <QRegularExpression>

#include "RbdsCallLetters.h"
#include "RdsBlocks.h"
#include "TCliCommands.h"

bool IsRdsPiCommand(const TArgs& a) {
  return a.Pos.value(0) == QLatin1String("rds") && a.Pos.value(1) == QLatin1String("pi");
}

int RunRdsPi(const TArgs& a) {
  if (a.Pos.size() > 2) return Usage(QStringLiteral("rds pi: too many arguments"));
  for (const QString& f : a.Flags)
    if (f != QLatin1String("help"))
      return Usage(QStringLiteral("rds pi: --%1 does not apply").arg(f));
  if (a.Values.contains("count")) return Usage(QStringLiteral("rds pi: --count does not apply"));
  const bool call = a.Values.contains("call"), decode = a.Values.contains("decode");
  if (call == decode) return Usage(QStringLiteral("rds pi: give one of --call and --decode"));

  // Exit 2 is for what is not call letters or a PI at all; a well-formed
  // one without a counterpart is an answer (1), as a script needs to tell.
  if (call) {
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{3,4}$"));
    const QString text = a.Values["call"];
    const TRbdsPi r = RbdsPiFromCall(text);
    if (!r.Ok) {
      Err(r.Why);
      return letters.match(text).hasMatch() ? exitDevice : exitUsage;
    }
    Out(PiToText(r.Pi));
    return exitOk;
  }
  static const QRegularExpression hex(QStringLiteral("^(0[xX])?([0-9A-Fa-f]{1,4})$"));
  const QRegularExpressionMatch m = hex.match(a.Values["decode"]);
  if (!m.hasMatch())
    return Usage(QStringLiteral("rds pi: the PI must be 1 to 4 hexadecimal digits"));
  const TRbdsCall r = RbdsCallFromPi(static_cast<uint16_t>(m.captured(2).toUInt(nullptr, 16)));
  if (!r.Ok) {
    Err(r.Why);
    return exitDevice;
  }
  Out(r.Call);
  return exitOk;
}
