#include "TIniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace {
QByteArray Trimmed(const QByteArray& b) {
  int s = 0, e = b.size();
  while (s < e && (b[s] == ' ' || b[s] == '\t')) ++s;
  while (e > s && (b[e - 1] == ' ' || b[e - 1] == '\t' || b[e - 1] == '\r')) --e;
  return b.mid(s, e - s);
}
// ASCII letters only, as qstrnicmp compares; LoadFromBytes relies on it.
bool SameName(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), a.size()) == 0;
}
}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& data, bool ownerOnly) {
  QSaveFile f(path);
  f.setDirectWriteFallback(false);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    f.cancelWriting();
    return false;
  }
  if (f.write(data) != data.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool TIniDocument::Load(const QString& path) {
  FPath = path;
  FSections.clear();
  FPreamble.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  LoadFromBytes(f.readAll());
  return true;
}

void TIniDocument::LoadFromBytes(const QByteArray& data) {
  FSections.clear();
  FPreamble.clear();
  // Names seen so far in the form SameName compares (ASCII letters folded); a
  // linear search per line would make a large file take minutes to load.
  QHash<QByteArray, int> sectionAt;
  QList<QSet<QByteArray>> keysOf;  // per section
  TSection* cur = nullptr;
  QSet<QByteArray>* curKeys = nullptr;
  const QList<QByteArray> lines = data.split('\n');
  for (const QByteArray& raw : lines) {
    QByteArray line = Trimmed(raw);
    if (line.isEmpty()) continue;
    if (line.startsWith('[')) {
      int close = line.indexOf(']');
      QByteArray name = Trimmed(line.mid(1, close < 0 ? -1 : close - 1));
      int at = sectionAt.value(name.toLower(), -1);
      if (at < 0) {
        at = static_cast<int>(FSections.size());
        FSections.append(TSection{name, {}});
        keysOf.append(QSet<QByteArray>());
        sectionAt.insert(name.toLower(), at);
      }
      cur = &FSections[at];
      curKeys = &keysOf[at];
      continue;
    }
    int eq = line.indexOf('=');
    TEntry e;
    if (line.startsWith(';') || line.startsWith('#') || eq <= 0) {
      e.isComment = true;
      e.value = line;
    } else {
      e.key = Trimmed(line.left(eq));
      e.value = Trimmed(line.mid(eq + 1));
    }
    if (!cur) {
      FPreamble.append(line);
      continue;
    }
    if (!e.isComment) {
      // A repeated key: the first one wins on read, as with the Windows reader.
      const QByteArray folded = e.key.toLower();
      if (curKeys->contains(folded)) continue;
      curKeys->insert(folded);
    }
    cur->entries.append(e);
  }
}

QByteArray TIniDocument::ToBytes() const {
  QByteArray out;
  for (const auto& p : FPreamble) out += p + "\r\n";
  bool first = true;
  for (const auto& s : FSections) {
    if (!first) out += "\r\n";
    first = false;
    out += "[" + s.name + "]\r\n";
    for (const auto& e : s.entries) {
      if (e.isComment)
        out += e.value + "\r\n";
      else
        out += e.key + "=" + e.value + "\r\n";
    }
  }
  return out;
}

bool TIniDocument::Save(const QString& path) const {
  if (path.isEmpty()) return false;
  return WriteFileAtomically(path, ToBytes(), FOwnerOnly);
}

TIniDocument::TSection* TIniDocument::FindSection(const QString& section) {
  const QByteArray name = section.toLatin1();
  for (auto& s : FSections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

const TIniDocument::TSection* TIniDocument::FindSection(const QString& section) const {
  const QByteArray name = section.toLatin1();
  for (const auto& s : FSections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

int TIniDocument::FindKey(const TSection& s, const QString& key) {
  const QByteArray name = key.toLatin1();
  for (int i = 0; i < s.entries.size(); ++i)
    if (!s.entries[i].isComment && SameName(s.entries[i].key, name)) return i;
  return -1;
}

bool TIniDocument::SectionExists(const QString& section) const {
  return FindSection(section) != nullptr;
}

bool TIniDocument::ValueExists(const QString& section, const QString& key) const {
  const TSection* s = FindSection(section);
  return s && FindKey(*s, key) >= 0;
}

QStringList TIniDocument::Sections() const {
  QStringList r;
  for (const auto& s : FSections) r << QString::fromLatin1(s.name);
  return r;
}

QStringList TIniDocument::Keys(const QString& section) const {
  QStringList r;
  if (const TSection* s = FindSection(section))
    for (const auto& e : s->entries)
      if (!e.isComment) r << QString::fromLatin1(e.key);
  return r;
}

void TIniDocument::EraseSection(const QString& section) {
  const QByteArray name = section.toLatin1();
  for (int i = 0; i < FSections.size(); ++i)
    if (SameName(FSections[i].name, name)) {
      FSections.removeAt(i);
      return;
    }
}

void TIniDocument::DeleteKey(const QString& section, const QString& key) {
  if (TSection* s = FindSection(section)) {
    int i = FindKey(*s, key);
    if (i >= 0) s->entries.removeAt(i);
  }
}

QByteArray TIniDocument::ReadBytes(const QString& section, const QString& key,
                                   const QByteArray& def) const {
  const TSection* s = FindSection(section);
  if (!s) return def;
  int i = FindKey(*s, key);
  return i < 0 ? def : s->entries[i].value;
}

QString TIniDocument::ReadString(const QString& section, const QString& key,
                                 const QString& def) const {
  if (!ValueExists(section, key)) return def;
  return QString::fromLatin1(ReadBytes(section, key));
}

int TIniDocument::ReadInteger(const QString& section, const QString& key, int def) const {
  if (!ValueExists(section, key)) return def;
  QByteArray v = ReadBytes(section, key).trimmed();
  bool ok = false;
  int r;
  if (v.startsWith("0x") || v.startsWith("0X"))
    r = static_cast<int>(v.mid(2).toLongLong(&ok, 16));
  else if (v.startsWith("-0x") || v.startsWith("-0X"))
    r = -static_cast<int>(v.mid(3).toLongLong(&ok, 16));
  else
    r = v.toInt(&ok, 10);
  return ok ? r : def;
}

bool TIniDocument::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniDocument::ReadFloat(const QString& section, const QString& key, double def) const {
  if (!ValueExists(section, key)) return def;
  bool ok = false;
  double r = ReadBytes(section, key).trimmed().toDouble(&ok);
  return ok ? r : def;
}

void TIniDocument::WriteBytes(const QString& section, const QString& key, const QByteArray& value) {
  TSection* s = FindSection(section);
  if (!s) {
    FSections.append(TSection{section.toLatin1(), {}});
    s = &FSections.last();
  }
  // Line breaks would split the entry; keep the file well-formed.
  QByteArray v = value;
  v.replace('\r', ' ').replace('\n', ' ');
  int i = FindKey(*s, key);
  if (i >= 0)
    s->entries[i].value = v;
  else
    s->entries.append(TEntry{key.toLatin1(), v, false});
}

void TIniDocument::WriteString(const QString& section, const QString& key, const QString& value) {
  WriteBytes(section, key, value.toLatin1());
}

void TIniDocument::WriteInteger(const QString& section, const QString& key, int value) {
  WriteBytes(section, key, QByteArray::number(value));
}

void TIniDocument::WriteBool(const QString& section, const QString& key, bool value) {
  WriteBytes(section, key, value ? "1" : "0");
}
