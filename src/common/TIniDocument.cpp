#include "TIniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace {
QByteArrayView Trimmed(QByteArrayView b) {
  qsizetype s = 0, e = b.size();
  while (s < e && (b[s] == ' ' || b[s] == '\t')) ++s;
  while (e > s && (b[e - 1] == ' ' || b[e - 1] == '\t' || b[e - 1] == '\r')) --e;
  return b.sliced(s, e - s);
}
// Names match without regard to the case of ASCII letters (as qstrnicmp
// compares); other bytes match exactly.
QByteArray Folded(const QByteArray& name) {
  return name.toLower();
}
// The folded Latin-1 form of a name asked for, built in a buffer that is
// reused, so a lookup allocates nothing (readers ask thousands per file).
const QByteArray& FoldedLookup(const QString& name) {
  thread_local QByteArray buf;
  buf.resize(name.size());
  char* out = buf.data();
  const QChar* in = name.constData();
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t u = in[i].unicode();
    char b = u < 256 ? static_cast<char>(u) : '?';  // as QString::toLatin1
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    out[i] = b;
  }
  return buf;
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
  Clear();
  FPreamble.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  LoadFromBytes(f.readAll());
  return true;
}

void TIniDocument::LoadFromBytes(const QByteArray& data) {
  FSections.clear();
  FSectionAt.clear();
  ForgetLastSection();
  FPreamble.clear();
  TSection* cur = nullptr;
  // Line by line without copying the text first: only what is kept is copied.
  for (qsizetype from = 0; from < data.size();) {
    qsizetype end = data.indexOf('\n', from);
    if (end < 0) end = data.size();
    const QByteArrayView raw(data.constData() + from, end - from);
    from = end + 1;
    const QByteArrayView line = Trimmed(raw);
    if (line.isEmpty()) continue;
    if (line.startsWith('[')) {
      int close = line.indexOf(']');
      const QByteArray name =
          Trimmed(close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).toByteArray();
      int at = FSectionAt.value(Folded(name), -1);
      if (at < 0) {
        at = static_cast<int>(FSections.size());
        FSections.append(TSection{name, {}, {}});
        FSectionAt.insert(Folded(name), at);
      }
      cur = &FSections[at];
      continue;
    }
    int eq = line.indexOf('=');
    TEntry e;
    if (line.startsWith(';') || line.startsWith('#') || eq <= 0) {
      e.isComment = true;
      e.value = line.toByteArray();
    } else {
      e.key = Trimmed(line.first(eq)).toByteArray();
      e.value = Trimmed(line.sliced(eq + 1)).toByteArray();
    }
    if (!cur) {
      FPreamble.append(line.toByteArray());
      continue;
    }
    if (!e.isComment) {
      // A repeated key: the first one wins on read, as with the Windows reader.
      const QByteArray folded = Folded(e.key);
      if (cur->keyAt.contains(folded)) continue;
      cur->keyAt.insert(folded, static_cast<int>(cur->entries.size()));
    }
    cur->entries.append(e);
  }
}

void TIniDocument::Reindex() {
  FSectionAt.clear();
  ForgetLastSection();
  for (int i = 0; i < FSections.size(); ++i) {
    TSection& s = FSections[i];
    if (!FSectionAt.contains(Folded(s.name))) FSectionAt.insert(Folded(s.name), i);
    s.keyAt.clear();
    for (int k = 0; k < s.entries.size(); ++k)
      if (!s.entries[k].isComment && !s.keyAt.contains(Folded(s.entries[k].key)))
        s.keyAt.insert(Folded(s.entries[k].key), k);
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

int TIniDocument::SectionIndex(const QString& section) const {
  if (FLastSectionAt != kNotLooked && section == FLastSection) return FLastSectionAt;
  const int at = FSectionAt.value(FoldedLookup(section), -1);
  FLastSection = section;
  FLastSectionAt = at;
  return at;
}

TIniDocument::TSection* TIniDocument::FindSection(const QString& section) {
  const int at = SectionIndex(section);
  return at < 0 ? nullptr : &FSections[at];
}

const TIniDocument::TSection* TIniDocument::FindSection(const QString& section) const {
  const int at = SectionIndex(section);
  return at < 0 ? nullptr : &FSections[at];
}

int TIniDocument::FindKey(const TSection& s, const QString& key) {
  return s.keyAt.value(FoldedLookup(key), -1);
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
  const int at = SectionIndex(section);
  if (at < 0) return;
  FSections.removeAt(at);
  Reindex();
}

void TIniDocument::DeleteKey(const QString& section, const QString& key) {
  if (TSection* s = FindSection(section)) {
    int i = FindKey(*s, key);
    if (i < 0) return;
    s->entries.removeAt(i);
    Reindex();
  }
}

const QByteArray* TIniDocument::Value(const QString& section, const QString& key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  const int i = FindKey(*s, key);
  return i < 0 ? nullptr : &s->entries[i].value;
}

QByteArray TIniDocument::ReadBytes(const QString& section, const QString& key,
                                   const QByteArray& def) const {
  const QByteArray* v = Value(section, key);
  return v ? *v : def;
}

QString TIniDocument::ReadString(const QString& section, const QString& key,
                                 const QString& def) const {
  const QByteArray* v = Value(section, key);
  return v ? QString::fromLatin1(*v) : def;
}

int TIniDocument::ReadInteger(const QString& section, const QString& key, int def) const {
  int r = 0;
  return IntegerValue(section, key, r) ? r : def;
}

bool TIniDocument::IntegerValue(const QString& section, const QString& key, int& value) const {
  const QByteArray* found = Value(section, key);
  if (!found) return false;
  QByteArray v = found->trimmed();
  bool ok = false;
  int r;
  if (v.startsWith("0x") || v.startsWith("0X"))
    r = static_cast<int>(v.mid(2).toLongLong(&ok, 16));
  else if (v.startsWith("-0x") || v.startsWith("-0X"))
    r = -static_cast<int>(v.mid(3).toLongLong(&ok, 16));
  else
    r = v.toInt(&ok, 10);
  if (ok) value = r;
  return ok;
}

bool TIniDocument::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniDocument::ReadFloat(const QString& section, const QString& key, double def) const {
  const QByteArray* found = Value(section, key);
  if (!found) return def;
  bool ok = false;
  double r = found->trimmed().toDouble(&ok);
  return ok ? r : def;
}

void TIniDocument::WriteBytes(const QString& section, const QString& key, const QByteArray& value) {
  TSection* s = FindSection(section);
  if (!s) {
    FSections.append(TSection{section.toLatin1(), {}, {}});
    FSectionAt.insert(Folded(section.toLatin1()), static_cast<int>(FSections.size() - 1));
    ForgetLastSection();
    s = &FSections.last();
  }
  // Line breaks would split the entry; keep the file well-formed.
  QByteArray v = value;
  v.replace('\r', ' ').replace('\n', ' ');
  int i = FindKey(*s, key);
  if (i >= 0)
    s->entries[i].value = v;
  else {
    s->keyAt.insert(Folded(key.toLatin1()), static_cast<int>(s->entries.size()));
    s->entries.append(TEntry{key.toLatin1(), v, false});
  }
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
