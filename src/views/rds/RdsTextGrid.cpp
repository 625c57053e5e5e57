#include "RdsTextGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>

namespace {
constexpr int kMaxDuration = 255;

// Line breaks are kept as CR LF in the cell, as the device expects them.
QString ToCell(QString editorText) {
  return editorText.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
QString FromCell(QString cell) {
  return cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The encoder pads every RadioText with blanks to its full length; the
// padding is no part of the text the user edits.
QString WithoutPadding(QString text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1) == QLatin1Char(' ')) --n;
  text.truncate(n);
  return text;
}

// The RadioText editor: several lines, at most 64 characters counted as the
// cell stores them (a line break counts two).
class TRtEditor : public QPlainTextEdit {
 public:
  TRtEditor(int maxLength, QWidget* parent) : QPlainTextEdit(parent), FMax(maxLength) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Limit(); });
    // Tab ends the edit and moves on, as in the PS grid; a tab character is
    // nothing the encoder can show.
    setTabChangesFocus(true);
  }
  // The cell's text as it stands, even when it counts more than the limit
  // (a text read back from the encoder has bare line feeds, a file may hold
  // longer texts): opening the editor must not empty the cell.
  void Load(const QString& text) {
    const QSignalBlocker block(this);
    setPlainText(text);
    FLast = toPlainText();
  }

 private:
  void Limit() {
    const QString text = toPlainText();
    // Over the limit only shortening is taken.
    if (ToCell(text).size() <= FMax || ToCell(text).size() <= ToCell(FLast).size()) {
      FLast = text;
      return;
    }
    const int pos = std::min<int>(textCursor().position(), FLast.size());
    const QSignalBlocker block(this);
    setPlainText(FLast);
    QTextCursor c = textCursor();
    c.setPosition(pos);
    setTextCursor(c);
  }
  int FMax;
  QString FLast;
};
}  // namespace

bool RdsCharValid(QChar c) {
  return c == QLatin1Char(' ') || (c.unicode() >= 33 && c.unicode() <= 122);
}

bool TAsciiKeyFilter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress || !FEnabled || !FEnabled()) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  if (k->modifiers() & Qt::ControlModifier) return false;
  const QString text = k->text();
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  if (c.unicode() < 32 || c.unicode() == 127) return false;  // control keys
  (void)watched;
  return !RdsCharValid(c);
}

TRdsTextGridModel::TRdsTextGridModel(TRdsTextTable& table, int type, QObject* parent)
    : QAbstractTableModel(parent), FTable(table), FType(type) {}

int TRdsTextGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRdsEntries;
}
int TRdsTextGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TRdsTextGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TRdsTextRow& row = FTable.Rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return index.column() == ColText ? FromCell(row.Text) : row.Duration;
    case Qt::EditRole:
      return index.column() == ColText ? row.Text : row.Duration;
    case Qt::ForegroundRole:
      return row.Modified ? QVariant(QColor(Qt::red)) : QVariant();
    default:
      return {};
  }
}

QVariant TRdsTextGridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole) {
    if (section == ColText) return FType == 2 ? QStringLiteral("PS") : QStringLiteral("RadioText");
    return FType == 2 ? QStringLiteral("Duration (secs)") : QStringLiteral("Duration (mins)");
  }
  if (o == Qt::Vertical && section >= 0 && section < kRdsEntries) {
    if (role == Qt::DisplayRole)
      return (FType == 2 ? QStringLiteral("PS") : QStringLiteral("Rt")) +
             QString::number(section + 1);
    if (role == Qt::ForegroundRole && FTable.Rows[section].Modified) return QColor(Qt::red);
  }
  return {};
}

Qt::ItemFlags TRdsTextGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TRdsTextGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  TRdsTextRow& row = FTable.Rows[index.row()];
  QString v = value.toString();
  QString& cell = index.column() == ColText ? row.Text : row.Duration;
  if (index.column() == ColText)
    v = v.left(MaxLength());
  else
    v = QString::number(std::clamp(v.toInt(), 0, kMaxDuration));
  if (v == cell) return true;
  cell = v;
  row.Modified = true;
  Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), 1));
  Q_EMIT headerDataChanged(Qt::Vertical, index.row(), index.row());
  return true;
}

void TRdsTextGridModel::Reload() {
  Q_EMIT dataChanged(index(0, 0), index(kRdsEntries - 1, 1));
  Q_EMIT headerDataChanged(Qt::Vertical, 0, kRdsEntries - 1);
}

QWidget* TRdsTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
  const int maxLength = FType == 2 ? kPsLength : kRtLength;
  QWidget* editor;
  if (index.column() == TRdsTextGridModel::ColDuration) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, kMaxDuration);
    spin->setObjectName(QStringLiteral("durationEditor"));
    return spin;
  }
  if (FType == 2) {
    auto* line = new QLineEdit(parent);
    line->setMaxLength(maxLength);
    editor = line;
  } else {
    editor = new TRtEditor(maxLength, parent);
  }
  editor->setObjectName(QStringLiteral("textEditor"));
  if (FFilter) editor->installEventFilter(FFilter);
  return editor;
}

namespace {
// What an editor showed when it was opened: an editor left unchanged writes
// nothing back, so a cell the editor cannot show exactly (an empty or too
// large duration, a text over the limit) keeps its content and its mark.
constexpr const char* kLoaded = "loadedText";

QString EditorText(QWidget* editor) {
  if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
    spin->interpretText();
    return QString::number(spin->value());
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) return text->toPlainText();
  return {};
}
}  // namespace

void TRdsTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString v = index.data(Qt::EditRole).toString();
  if (auto* spin = qobject_cast<QSpinBox*>(editor))
    spin->setValue(v.toInt());
  else if (auto* line = qobject_cast<QLineEdit*>(editor))
    line->setText(v);
  else if (auto* rt = dynamic_cast<TRtEditor*>(editor)) {
    rt->Load(WithoutPadding(FromCell(v)));
    // As in the PS editor: what is typed first replaces the text.
    rt->selectAll();
  }
  editor->setProperty(kLoaded, EditorText(editor));
}

void TRdsTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  const QString text = EditorText(editor);
  const QString loaded = editor->property(kLoaded).toString();
  if (text == loaded) return;
  const bool rt = qobject_cast<QPlainTextEdit*>(editor);
  // Blanks added at the end are padding again: the text did not change.
  if (rt && WithoutPadding(text) == loaded) return;
  model->setData(index, rt ? ToCell(text) : text);
}

void SetupTextGrid(QTableView* grid, TRdsTextGridModel* model, TAsciiKeyFilter* filter) {
  const bool ps = model->Type() == 2;
  grid->setModel(model);
  grid->setItemDelegate(new TRdsTextDelegate(model->Type(), filter, grid));
  grid->installEventFilter(filter);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Ctrl+click adds or removes single rows: a disjunct selection.
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->verticalHeader()->setFixedWidth(64);
  if (ps) {
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    grid->setFont(f);
  } else {
    grid->setWordWrap(true);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(40);
  }
  // The titles turn bold while a row is selected: the size hint is taken
  // with the bold font, so the columns are never narrower than that.
  QHeaderView* header = grid->horizontalHeader();
  grid->setColumnWidth(0, std::max(ps ? 338 : 331, header->sectionSizeHint(0)));
  grid->setColumnWidth(1, std::max(ps ? 99 : 100, header->sectionSizeHint(1)));
}
