#include "TFileVerdict.h"

#include <QFile>
#include <QFileInfo>

#include "TIniDocument.h"

namespace {
using K = TFileVerdict::TKind;

bool LooksUtf16(const QByteArray& b) {
  if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) return true;
  // Text of the Latin range in UTF-16 without a byte-order mark: every other
  // byte is NUL, all on the same side; a binary file has its NULs anywhere.
  const int n = std::min<int>(b.size(), 64) & ~1;
  int even = 0, odd = 0;
  for (int i = 0; i < n; ++i)
    if (b[i] == '\0') (i % 2 ? odd : even)++;
  const int half = n / 2;
  const auto most = [half](int k) { return k * 10 >= half * 9; };
  const auto few = [half](int k) { return k * 10 <= half; };
  return half >= 2 && ((most(odd) && few(even)) || (most(even) && few(odd)));
}

QString LastLine(const QByteArray& b) {
  const int from = b.lastIndexOf('\n') + 1;
  QByteArray line = b.mid(from);
  if (line.size() > 40) line = line.left(37) + "...";
  return QString::fromLatin1(line);
}
}  // namespace

QString NotTextProblem(const QString& name, const QString& kind, const QByteArray& bytes) {
  if (bytes.trimmed().isEmpty()) return QStringLiteral("%1 is empty, so not %2").arg(name, kind);
  if (LooksUtf16(bytes))
    return QStringLiteral("%1 is UTF-16 text, not %2 (those are 8-bit text)").arg(name, kind);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto u = static_cast<uint8_t>(bytes[i]);
    if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7F)
      return QStringLiteral("%1 is not a text file (byte 0x%2 at offset %3), so not %4")
          .arg(name)
          .arg(u, 2, 16, QLatin1Char('0'))
          .arg(i)
          .arg(kind);
  }
  return {};
}

TFileVerdict IniTextVerdict(const QString& name, const QString& kind, const QByteArray& bytes,
                            TIniDocument& ini) {
  const QString notText = NotTextProblem(name, kind, bytes);
  if (!notText.isEmpty()) return TFileVerdict::Refuse(K::NotText, notText);
  // Every line this program writes ends with CR LF; a last line without an
  // end is what an interrupted copy leaves, its value possibly cut.
  if (!bytes.endsWith('\n') && !bytes.endsWith('\r'))
    return TFileVerdict::Refuse(
        K::CutShort, QStringLiteral("%1 is cut short: its last line \"%2\" has no line end")
                         .arg(name, LastLine(bytes)));
  ini.LoadFromBytes(bytes);
  return {};
}

TFileVerdict LoadIniText(const QString& path, const QString& kind, TIniDocument& ini) {
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    return TFileVerdict::Refuse(K::Unreadable, QStringLiteral("cannot read %1").arg(path));
  const TFileVerdict v = IniTextVerdict(path, kind, f.readAll(), ini);
  if (v.Readable()) ini.SetPath(path);
  return v;
}

QString SomeKeys(const QStringList& keys, int shown) {
  QStringList s = keys.mid(0, shown);
  if (keys.size() > shown) s << QStringLiteral("...");
  return s.join(QStringLiteral(", "));
}
