/*
 * Edits one RDS alternative-frequency list as a grid of frequency and name rows. TAfGridModel
 * keeps the shown texts in FFreq and FName and writes changes into FModel.AfLists[FList]. Grid row
 * r (1-based) maps to Codes[r] and FreqNames[r-1]; Codes[0] holds the value derived from the entry
 * count. FList stays negative until ShowList picks a list, and editing is refused until then.
 * Remove, insert and sort rearrange the texts and let GridToAfList rewrite the whole list;
 * BuildBList regenerates it in method B order. TAfDelegate and TAfFreqEdit supply the cell
 * editors.
 */
#include "AfGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <cmath>

#include "Rounding.h"
#include "TDialogs.h"
#include "TRdsModel.h"

namespace {
constexpr int kMaxName = 255;
constexpr int kBNameLength = 25;
constexpr int kMaxAlternatives = 12;

QString FreqText(double mhz) {
  return QLocale().toString(mhz, 'f', 1);
}
void Inform(const QString& text, TDlgKind kind = TDlgKind::Information) {
  TDialogs::Current().MessageDlg(text, kind, mbOK);
}
}  // namespace

// Trims, then swaps the other separator for the locale's decimal point. With a "," locale "98.5"
// becomes "98,5", and with a "." locale "98,5" becomes "98.5". An empty clipboard gives an empty
// text, which the paste handler ignores.
QString AfPasteText(const QString& clipboard) {
  if (clipboard.isEmpty()) return {};
  QString t = clipboard.trimmed();
  const QString point = QLocale().decimalPoint();
  if (point == QLatin1String("."))
    t.replace(QLatin1Char(','), QLatin1Char('.'));
  else if (point == QLatin1String(","))
    t.replace(QLatin1Char('.'), QLatin1Char(','));
  return t;
}

TAfGridModel::TAfGridModel(TRdsModel& model, QObject* parent)
    : QAbstractTableModel(parent), FModel(model) {}

int TAfGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kAfFreqs;
}
int TAfGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TAfGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  // index.row() is 0-based here, so it addresses FFreq/FName directly for grid row row+1.
  return index.column() == ColFreq ? FFreq[index.row()] : FName[index.row()];
}

QVariant TAfGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Horizontal)
    return section == ColFreq ? QStringLiteral("Freq") : QStringLiteral("Info");
  return QStringLiteral("AF %1").arg(section + 1);
}

Qt::ItemFlags TAfGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // CanEdit takes the 1-based grid row.
  if (FList >= 0 && CanEdit(index.row() + 1)) f |= Qt::ItemIsEditable;
  return f;
}

QString TAfGridModel::RangeWarning(double minFreq) {
  return QStringLiteral("Warning! Frequency is not in %1 - 107.9 range").arg(FreqText(minFreq));
}
QString TAfGridModel::ListFullText() {
  return QStringLiteral("List full");
}
QString TAfGridModel::NoFrequenciesText() {
  return QStringLiteral(
      "No frequencies found, or missing frequencies at the beginning of the list.\r\nPut the main "
      "tuning frequency on AF1 and, on AF2 to AF13 maximum,\r\nall alternate frequencies.\r\nThen, "
      "press 'Build B list', the AF B-mode list will be generated.");
}
QString TAfGridModel::NoAlternativesText() {
  return QStringLiteral("No alternative frequencies found.");
}
QString TAfGridModel::TooManyText() {
  return QStringLiteral(
      "Too many frequencies in list.\r\nThere must be 12 alternatives maximum with one main tuning "
      "frequency\r\nfor a total of 13 items.");
}

bool TAfGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || FList < 0) return false;
  const int r = index.row() + 1;
  if (!CanEdit(r)) return false;
  TAfList& list = FModel.AfLists[FList];
  const QString v = value.toString();
  if (index.column() == ColName) {
    // Stored and shown text are both cut to kMaxName characters, so they stay equal.
    list.FreqNames[r - 1] = v.left(kMaxName);
    FName[r - 1] = list.FreqNames[r - 1];
    Q_EMIT dataChanged(index, index);
    return true;
  }
  // An empty frequency is refused, and the cell keeps its previous value.
  if (v.trimmed().isEmpty()) return false;
  // Not-a-number is told apart from the code -1 (87.4 MHz), which is a
  // frequency out of range and gets the warning.
  bool number = false;
  const int code = FreqToAfCode(v, &number);
  if (!number) return false;
  if (!FModel.IsValidAfCode(code)) {
    Inform(RangeWarning(FModel.MinAfFrequency()), TDlgKind::Warning);
    return false;
  }
  // The cell then shows AfCodeText of the stored code rather than the typed text.
  list.Codes[r] = static_cast<uint8_t>(code);
  FFreq[r - 1] = AfCodeText(code);
  Q_EMIT dataChanged(index, index);
  return true;
}

void TAfGridModel::SetCell(int row, const QString& freq, const QString& name) {
  FFreq[row - 1] = freq;
  FName[row - 1] = name;
}

void TAfGridModel::Changed() {
  Q_EMIT dataChanged(index(0, 0), index(kAfFreqs - 1, 1));
}

void TAfGridModel::ShowList(int n) {
  if (n < 0 || n >= kRdsEntries) return;
  FList = n;
  const TAfList& list = FModel.AfLists[n];
  for (int r = 1; r <= kAfFreqs; ++r) {
    const int code = list.Codes[r];
    // Codes above kAfMaxCode count as unused and show as empty rows.
    if (code > kAfMaxCode)
      SetCell(r, QString(), QString());
    else
      SetCell(r, AfCodeText(code), list.FreqNames[r - 1]);
  }
  Changed();
}

void TAfGridModel::GridToAfList(int n) {
  if (n < 0 || n >= kRdsEntries) return;
  TAfList& list = FModel.AfLists[n];
  for (int r = 1; r <= kAfFreqs; ++r) {
    // Each row with text is re-encoded from that text. An empty row clears its name in the grid as
    // well, so a name without a frequency does not survive.
    if (!FFreq[r - 1].isEmpty()) {
      list.Codes[r] = static_cast<uint8_t>(FreqToAfCode(FFreq[r - 1]));
      list.FreqNames[r - 1] = FName[r - 1].left(kMaxName);
    } else {
      FName[r - 1].clear();
      list.Codes[r] = kAfEmpty;
      list.FreqNames[r - 1].clear();
    }
  }
  Changed();
}

void TAfGridModel::RemoveAf(int row) {
  if (FList < 0 || row < 1 || row > kAfFreqs) return;
  // Each row below moves up by one and the last row is emptied. For example, removing row 3 moves
  // row 4 to 3, row 5 to 4, and so on.
  for (int r = row; r < kAfFreqs; ++r) SetCell(r, FFreq[r], FName[r]);
  SetCell(kAfFreqs, QString(), QString());
  GridToAfList(FList);
}

void TAfGridModel::Insert(int row) {
  if (FList < 0 || row < 1 || row > kAfFreqs) return;
  // Inserting needs a frequency in the row above, except at row 1.
  if (row > 1 && FFreq[row - 2].isEmpty()) return;
  if (std::all_of(FFreq.begin(), FFreq.end(), [](const QString& s) { return !s.isEmpty(); })) {
    Inform(ListFullText());
    return;
  }
  // Rows from row downward move down one, the last row's content drops off, and row gets a
  // placeholder entry.
  for (int r = kAfFreqs; r > row; --r) SetCell(r, FFreq[r - 2], FName[r - 2]);
  SetCell(row, QStringLiteral("98"), QStringLiteral("NewFreq"));
  GridToAfList(FList);
}

void TAfGridModel::Sort() {
  if (FList < 0) return;
  struct TRow {
    QString freq, name;
    bool empty;
    double mhz;
  };
  std::array<TRow, kAfFreqs> rows;
  for (int i = 0; i < kAfFreqs; ++i) {
    bool ok = false;
    // Texts that do not parse in the current locale are sorted with the empty rows.
    const double mhz = QLocale().toDouble(FFreq[i], &ok);
    rows[i] = {FFreq[i], FName[i], FFreq[i].isEmpty() || !ok, mhz};
  }
  // Filled rows come first in ascending MHz; empty and unparsed rows go last. The stable sort
  // keeps the order among equal rows, including their original texts.
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
    if (a.empty != b.empty) return b.empty;
    return !a.empty && a.mhz < b.mhz;
  });
  for (int i = 0; i < kAfFreqs; ++i) SetCell(i + 1, rows[i].freq, rows[i].name);
  GridToAfList(FList);
}

void TAfGridModel::BuildBList() {
  // Row 1 must hold the main frequency; a leading empty row, or an all-empty grid, gives the
  // error.
  int first = 0;
  while (first < kAfFreqs && FFreq[first].isEmpty()) ++first;
  if (first != 0) {
    Inform(NoFrequenciesText(), TDlgKind::Error);
    return;
  }
  if (FList < 0) return;

  struct TEntry {
    float mhz;
    QString name;
  };
  const float main = static_cast<float>(QLocale().toDouble(FFreq[0]));
  QList<TEntry> alts;
  // Alternatives are taken from row 2 on. Rows equal to the main frequency or to one already taken
  // are skipped, so the first name seen is kept.
  for (int i = 1; i < kAfFreqs; ++i) {
    if (FFreq[i].isEmpty()) continue;
    const float f = static_cast<float>(QLocale().toDouble(FFreq[i]));
    if (f == main || std::any_of(alts.begin(), alts.end(), [f](auto& a) { return a.mhz == f; }))
      continue;
    alts.append({f, FName[i]});
  }
  if (alts.isEmpty()) {
    Inform(NoAlternativesText());
    return;
  }
  if (alts.size() > kMaxAlternatives) {
    Inform(TooManyText());
    return;
  }
  std::stable_sort(alts.begin(), alts.end(), [](const TEntry& a, const TEntry& b) {
    // Compares the difference rounded to 0.1 MHz: 98.0 against 98.1 gives -1, so 98.0 comes first.
    // Differences under 0.05 round to 0, count as equal and keep their order.
    return std::lround((a.mhz - b.mhz) * 10) < 0;
  });

  // Method B: the main frequency alone, then one pair per alternative, the
  // lower frequency first.
  const QString mainName = QStringLiteral("Main Freq");
  // For example, main 98.0 with alternatives 97.5 and 99.1 gives 98.0, 97.5, 98.0, 98.0, 99.1: one
  // entry plus two per alternative.
  QList<TEntry> seq{{main, mainName}};
  for (const TEntry& a : alts) {
    if (main <= a.mhz)
      seq << TEntry{main, mainName} << a;
    else
      seq << a << TEntry{main, mainName};
  }

  TAfList& list = FModel.AfLists[FList];
  for (int r = 1; r <= kAfFreqs; ++r) {
    if (r <= seq.size()) {
      const TEntry& e = seq[r - 1];
      SetCell(r, FreqText(e.mhz), e.name);
      // Code = MHz×10 rounded half to even, minus 875; for example, 98.0 gives 980 - 875 = 105.
      list.Codes[r] = static_cast<uint8_t>(RoundHalfEven(e.mhz * 10.0) - 875);
      // In method B, names are cut to kBNameLength characters.
      list.FreqNames[r - 1] = e.name.left(kBNameLength);
    } else {
      SetCell(r, QString(), QString());
      list.Codes[r] = kAfEmpty;
      list.FreqNames[r - 1].clear();
    }
  }
  // For example, five entries store kAfCountBase + 5.
  list.Codes[0] = static_cast<uint8_t>(kAfCountBase + seq.size());
  Changed();
}

// Empties the shown rows only; no AF list is written.
void TAfGridModel::Clear() {
  for (int r = 1; r <= kAfFreqs; ++r) SetCell(r, QString(), QString());
  Changed();
}

void TAfFreqEdit::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Paste)) {
    const QString t = AfPasteText(QApplication::clipboard()->text());
    if (!t.isEmpty()) insert(t);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

QWidget* TAfDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                   const QModelIndex& index) const {
  if (index.column() == TAfGridModel::ColFreq) {
    auto* e = new TAfFreqEdit(parent);
    // Five characters are enough for a text such as "107.9".
    e->setMaxLength(5);
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    // Accepts digits with at most one locale decimal point; the point is escaped because "." is a
    // regular-expression wildcard.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d*(%1\\d*)?$").arg(point)), e));
    e->setObjectName(QStringLiteral("freqEditor"));
    return e;
  }
  auto* e = new QLineEdit(parent);
  e->setMaxLength(20);
  e->setObjectName(QStringLiteral("nameEditor"));
  return e;
}

namespace {
// The text an editor opened with; an editor left unchanged writes nothing
// back, so a name longer than the editor's 20 characters (from a file) is not
// cut by merely opening it. A paste has none: it is always checked.
constexpr const char* kLoaded = "loadedText";
}  // namespace

void TAfDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return;
  // A pending paste, even an empty one, fills the next editor once and is then reset.
  if (!FPending.isNull()) {
    // Bypasses the validator so that what was pasted is what gets checked.
    e->setValidator(nullptr);
    e->setText(FPending);
    // With no loaded text, setModelData always commits a paste.
    e->setProperty(kLoaded, QVariant());
    FPending = QString();
    return;
  }
  e->setText(index.data(Qt::EditRole).toString());
  e->setProperty(kLoaded, e->text());
}

void TAfDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                               const QModelIndex& index) const {
  // The range warning takes the focus from the editor, which would commit
  // the same value a second time.
  if (FCommitting) return;
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return;
  const QVariant loaded = e->property(kLoaded);
  if (loaded.isValid() && loaded.toString() == e->text()) return;
  FCommitting = true;
  model->setData(index, e->text());
  FCommitting = false;
}
