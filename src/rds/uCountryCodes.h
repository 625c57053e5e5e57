#pragma once
// The built-in country table that helps compose the PI code, and the two
// rewrites of the PI text made by the country and coverage lists.

#include <QList>
#include <QString>

struct TCountryRecord {
  const char* name;
  int piDigit;  // 1..F; 0 for the blank record
};

struct TCountryEntry {
  QString name;  // trimmed
  int piDigit;
};

constexpr int kCountryCount = 240;

// The 240 records in table order, record 0 blank.
const TCountryRecord* CountryTable();
// The country list as shown: trimmed names sorted alphabetically, blank first.
QList<TCountryEntry> SortedCountryList();

// Keys the PI field accepts: backspace and hex digits of either case.
bool PiKeyAllowed(QChar c);
// A country replaces the first digit (an empty text becomes that digit).
QString PiWithCountry(const QString& pi, int piDigit);
// A coverage area becomes the second digit; an empty text starts with the
// selected country's digit.
QString PiWithCoverage(const QString& pi, int coverage, int countryDigit);
