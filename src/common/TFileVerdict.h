#pragma once
// What a file reader found before anything is taken from a file: whether the
// file is one of its kind, and if not, why, in words that name the file. The
// readers return it and the callers decide (a question, a message, exit 2);
// nothing reaches a device from a file that was refused.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TIniDocument;

struct TFileVerdict {
  enum class TKind : uint8_t {
    Ok,
    Unreadable,    // missing or not readable
    NotText,       // empty, binary, UTF-16
    NotOfKind,     // text, but not a file of the kind asked for
    CutShort,      // ends inside a line, or lacks keys its kind always holds
    BadValue,      // a value that is not a number or outside its field
    OtherRelease,  // a real file of its kind, written for another release
  };
  TKind Kind = TKind::Ok;
  QString Why;          // one sentence naming the file; empty when Ok
  QStringList Taken;    // keys the reader takes from the file ("Section/Key")
  QStringList Lacking;  // keys of its kind the file does not hold

  // Ok, or another release that the caller may still accept after asking.
  bool Readable() const { return Kind == TKind::Ok || Kind == TKind::OtherRelease; }
  bool Refused() const { return !Readable(); }

  static TFileVerdict Refuse(TKind kind, const QString& why) { return {kind, why, {}, {}}; }
};

// Reads path into ini when it can be an INI text written by this program or
// by hand: not empty, no NUL or other control bytes (a UTF-16 or binary file),
// and ending with a line end (a file cut inside a line is refused). kind is
// the article and noun for messages ("an RDS file").
TFileVerdict LoadIniText(const QString& path, const QString& kind, TIniDocument& ini);
TFileVerdict IniTextVerdict(const QString& name, const QString& kind, const QByteArray& bytes,
                            TIniDocument& ini);

// Why bytes are not a text file, or empty when they are one: empty, UTF-16,
// or holding NUL or other control bytes (a binary file). name and kind as
// for LoadIniText.
QString NotTextProblem(const QString& name, const QString& kind, const QByteArray& bytes);

// The first few keys of a list, for a message.
QString SomeKeys(const QStringList& keys, int shown = 4);
