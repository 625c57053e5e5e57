/*
 * Turns one line of the automation input into a TInputCommand and names that command for
 * deduplication, metrics and the log. ParseInputLine drops a trailing CR, rejects lines that are
 * too long or blank, and treats a line without "=" as RadioText 1. Otherwise it matches the name
 * before the first "=" against RT, PS or PRESET with optional digits. Texts are fitted by
 * FitRdsText, and every rejection comes back as Invalid with its reason in Error.
 */
#include "TInputLine.h"

#include <QRegularExpression>

#include "RdsBlocks.h"
#include "RdsTypes.h"

QString TInputCommand::Key() const {
  // Every PRESET line gets entry 0 in its key, so a later preset replaces an earlier one; "RT3=x"
  // gives "rt 3".
  return QStringLiteral("%1 %2").arg(QLatin1String(KindName())).arg(Kind == Preset ? 0 : Entry);
}

const char* TInputCommand::KindName() const {
  switch (Kind) {
    case RadioText:
      return "rt";
    case Ps:
      return "ps";
    case Preset:
      return "preset";
    default:
      return "invalid";
  }
}

QString TInputCommand::Describe() const {
  if (Kind == Preset) return QStringLiteral("PRESET %1").arg(Entry);
  return QStringLiteral("%1 %2").arg(Kind == Ps ? "PS" : "RT").arg(Entry);
}

namespace {
TInputCommand Invalid(const QString& why) {
  TInputCommand c;
  c.Error = why;
  return c;
}
}  // namespace

TInputCommand ParseInputLine(const QByteArray& raw) {
  QByteArray line = raw;
  // Dropping the CR makes a CR-LF line end count like LF, and the length limit then applies
  // without it.
  if (line.endsWith('\r')) line.chop(1);
  if (line.size() > kMaxInputLine)
    return Invalid(QStringLiteral("line longer than %1 bytes").arg(kMaxInputLine));
  const QString text = QString::fromUtf8(line);
  const int eq = text.indexOf(QLatin1Char('='));
  TInputCommand c;
  // A blank line (a playout system's keep-alive, a trailing line end) would
  // otherwise blank RadioText 1; "RT=" clears it on purpose.
  if (text.trimmed().isEmpty()) return Invalid(QStringLiteral("empty line"));
  if (eq < 0) {  // a bare line is the song: RadioText 1
    c.Kind = TInputCommand::RadioText;
    c.Entry = 1;
    c.Text = FitRdsText(kRdsRadioText, text);
    return c;
  }
  static const QRegularExpression command(QStringLiteral("^(RT|PS|PRESET)(\\d{0,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
  // Only the first "=" splits, so "RT=a=b" sets the text "a=b"; the name is trimmed but the value
  // keeps its spaces.
  const QString name = text.left(eq).trimmed();
  const QString value = text.mid(eq + 1);
  const auto m = command.match(name);
  if (!m.hasMatch()) return Invalid(QStringLiteral("unknown command"));
  const QString word = m.captured(1).toUpper();
  if (word == QLatin1String("PRESET")) {
    // The pattern allows digits after PRESET, so "PRESET2=5" is refused here.
    if (!m.captured(2).isEmpty()) return Invalid(QStringLiteral("unknown command"));
    static const QRegularExpression number(QStringLiteral("^\\d{1,3}$"));
    const QString v = value.trimmed();
    // "PRESET= 7 " trims to "7" and is taken, while "19" or "-1" fail.
    if (!number.match(v).hasMatch() || v.toInt() > 18)
      return Invalid(QStringLiteral("preset out of range (0-18)"));
    c.Kind = TInputCommand::Preset;
    c.Entry = v.toInt();
    return c;
  }
  c.Kind = word == QLatin1String("PS") ? TInputCommand::Ps : TInputCommand::RadioText;
  // Bare "RT" means entry 1, and "RT0" parses to 0 and fails the range check below.
  c.Entry = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
  if (c.Entry < 1 || c.Entry > kRdsEntries)
    return Invalid(QStringLiteral("entry out of range (1-%1)").arg(kRdsEntries));
  c.Text = FitRdsText(c.Kind == TInputCommand::Ps ? kRdsPs : kRdsRadioText, value);
  return c;
}
