#pragma once
// The command line's arguments: help texts, the option parser, the
// connection and passcode taken from the options, and the output helpers the
// commands share.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "TCliConnection.h"

// The overview and each command's own help (by command name).
extern const char* const kMainHelp;
const QMap<QString, QString>& CommandHelp();

struct TArgs {
  QStringList Pos;
  QMap<QString, QString> Values;
  QSet<QString> Flags;
  bool Has(const QString& f) const { return Flags.contains(f); }
};

// Thrown for bad usage; the command line reports it with exit code 2.
struct TUsageError {
  QString Why;
};

// A line of data on stdout; a message on stderr.
void Out(const QString& s);
void Err(const QString& s);
// Reports bad usage; returns exitUsage.
int Usage(const QString& why);

// Options and positional arguments; throws TUsageError.
TArgs Parse(const QStringList& args);
// A decimal number from lo to hi (no sign, no blanks).
bool ParseInt(const QString& s, int lo, int hi, int& v);
// The connection and passcode the options give; throws TUsageError.
TCliConnection ConnectionFrom(const TArgs& a);
