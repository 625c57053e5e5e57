#pragma once
// A Windows-style INI file held whole in memory. Section and key names match
// without regard to case; unknown sections and keys survive a rewrite; values
// are 8-bit bytes kept exactly (0xFF included). Saving goes to a temporary
// file that is renamed over the target, so a failure never truncates a file.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TIniDocument {
 public:
  TIniDocument() = default;
  explicit TIniDocument(const QString& path) { Load(path); }

  // A missing or unreadable file gives an empty document; returns false then.
  bool Load(const QString& path);
  void LoadFromBytes(const QByteArray& data);
  // Writes with CRLF line ends via temp file + rename. False on failure.
  bool Save(const QString& path) const;
  bool Save() const { return Save(FPath); }
  // A document holding a secret is written readable by its owner only (0600),
  // also when it replaces a file that others could read.
  void SetOwnerOnly(bool on) { FOwnerOnly = on; }
  QByteArray ToBytes() const;
  const QString& Path() const { return FPath; }
  void SetPath(const QString& p) { FPath = p; }

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList Sections() const;
  QStringList Keys(const QString& section) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void Clear() {
    FSections.clear();
    FSectionAt.clear();
    ForgetLastSection();
  }

  // Raw 8-bit value.
  QByteArray ReadBytes(const QString& section, const QString& key,
                       const QByteArray& def = QByteArray()) const;
  // Latin-1 view of the raw bytes (one char per byte, lossless).
  QString ReadString(const QString& section, const QString& key,
                     const QString& def = QString()) const;
  // Decimal, or "0x" hex; def when absent or not a number.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // The value as an integer (decimal or 0x hex); false when the key is
  // absent or its value is not one.
  bool IntegerValue(const QString& section, const QString& key, int& value) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  void WriteBytes(const QString& section, const QString& key, const QByteArray& value);
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

 private:
  struct TEntry {
    QByteArray key;          // as written in the file
    QByteArray value;        // raw
    bool isComment = false;  // comment or other non key=value line, kept verbatim
  };
  struct TSection {
    QByteArray name;
    QList<TEntry> entries;
    // Folded key name -> index into entries (the first entry of that name).
    QHash<QByteArray, int> keyAt;
  };
  TSection* FindSection(const QString& section);
  const TSection* FindSection(const QString& section) const;
  int SectionIndex(const QString& section) const;
  static constexpr int kNotLooked = -2;
  void ForgetLastSection() const {
    FLastSection.clear();
    FLastSectionAt = kNotLooked;
  }
  static int FindKey(const TSection& s, const QString& key);
  void Reindex();
  // The stored value, or nullptr when the key is absent.
  const QByteArray* Value(const QString& section, const QString& key) const;

  QString FPath;
  QList<TSection> FSections;
  // Folded section name -> index into FSections. Readers look names up by
  // hash, so reading a file costs the same whatever it holds besides.
  QHash<QByteArray, int> FSectionAt;
  // Readers ask for the same section hundreds of times in a row; the last
  // answer (an index or -1) is remembered by the exact name asked for until
  // a section is added or removed. A document is read by one thread at a time.
  mutable QString FLastSection;
  mutable int FLastSectionAt = kNotLooked;
  QList<QByteArray> FPreamble;  // lines before the first section
  bool FOwnerOnly = false;
};

// Writes data to path through a temporary file in the same folder. ownerOnly:
// the temporary file is made 0600 before the first byte goes into it, so the
// data is never readable by others, not even for a moment.
bool WriteFileAtomically(const QString& path, const QByteArray& data, bool ownerOnly = false);
