/*
 * Backs the RDS value types with their helpers: modified-mark bookkeeping for the PS and RadioText
 * tables, programme-type names taken from one of two parallel 32-entry tables, and conversion
 * between typed frequencies and AF codes. FreqToAfCode and AfCodeText both use the default
 * QLocale, so text made by AfCodeText parses back to its own code in the same locale.
 */
#include "RdsTypes.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "Rounding.h"

namespace {
// clang-format off
const char* const kEuPty[kPtyCount] = {
  "Not classified", "News", "Current affairs", "Information", "Sport", "Education",
  "Drama", "Culture", "Science", "Varied", "Pop", "Rock", "Easy listening",
  "Light classics", "Serious classics", "Other music", "Weather", "Finance",
  "Children s programs", "Social affairs", "Religion", "Phone in", "Travel",
  "Leisure", "Jazz music", "Country music", "National music", "Oldies music",
  "Folk music", "Documentary", "Alarm test", "Alarm"};
const char* const kUsPty[kPtyCount] = {
  "Not Classified", "News", "Information", "Sports", "Talk Call", "Rock",
  "Classic Rock", "Adult Hits", "Soft Rock", "Top 40", "Country", "Oldies", "Soft",
  "Nostalgia", "Jazz", "Classical", "Rhythm and Blues", "Soft R&B",
  "Foreign Language", "Religious Music", "Religious Talk", "Personality", "Public",
  "College", "24-Unassigned", "25-Unassigned", "26-Unassigned", "27-Unassigned",
  "28-Unassigned", "Weather", "Emergency Test", "Emergency"};
// clang-format on
}  // namespace

// A count above kRdsEntries is capped at the table size; zero or a negative count clears nothing.
void TRdsTextTable::ClearRowModified(int n) {
  for (int i = 0; i < n && i < kRdsEntries; ++i) Rows[i].Modified = false;
}

bool TRdsTextTable::AnyModified() const {
  for (const auto& r : Rows)
    if (r.Modified) return true;
  return false;
}

void TRdsTextTable::Reset() {
  Rows.fill(TRdsTextRow());
}

QString PtyName(int index, bool usPty) {
  // An index outside 0..31 yields an empty string instead of reading past either table.
  if (index < 0 || index >= kPtyCount) return {};
  return QLatin1String(usPty ? kUsPty[index] : kEuPty[index]);
}

QStringList PtyItems(bool usPty) {
  QStringList r;
  for (int i = 0; i < kPtyCount; ++i)
    r << QStringLiteral("%1: %2").arg(i, 2, 10, QLatin1Char('0')).arg(PtyName(i, usPty));
  return r;
}

// Example: "100.0" gives 1000 - 875 = 125, while "1e9" is clamped to 1e5 and gives 1000000 - 875 =
// 999125, which no valid-code check accepts.
int FreqToAfCode(const QString& text, bool* isNumber) {
  bool ok = false;
  const double mhz = QLocale().toDouble(text.trimmed(), &ok);
  ok = ok && std::isfinite(mhz);
  if (isNumber) *isNumber = ok;
  if (!ok) return -1;
  // Far outside any band the code stays out of range without overflowing.
  return RoundHalfEven(std::clamp(mhz, -1e5, 1e5) * 10) - 875;
}

QString AfCodeText(int code) {
  if (code < 0 || code > kAfMaxCode) return {};
  return QLocale().toString((code + 875) / 10.0, 'f', 1);
}
