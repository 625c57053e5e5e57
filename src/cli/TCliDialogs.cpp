#include "TCliDialogs.h"

#include <QRegularExpression>
#include <cstdio>
#include <utility>

QString TCliDialogs::OneLine(const QString& text) {
  QStringList parts =
      text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
  for (QString& p : parts) p = p.trimmed();
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" / "));
}

int TCliDialogs::MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton,
                            const QString& title) {
  (void)defaultButton;
  (void)title;
  const QString line = OneLine(text);
  FShown << line;
  const bool question = buttons & (mbYes | mbNo);
  const char* tag = kind == TDlgKind::Error         ? "error"
                    : kind == TDlgKind::Warning     ? "warning"
                    : kind == TDlgKind::Information ? "info"
                                                    : "question";
  if (!question) {
    std::fprintf(stderr, "lumotune-cli: %s: %s\n", tag, qPrintable(line));
    return buttons & mbOK ? mrOk : mrNone;
  }
  if (FYes && (buttons & mbYes)) {
    std::fprintf(stderr, "lumotune-cli: %s: %s -> yes (--yes)\n", tag, qPrintable(line));
    return mrYes;
  }
  FDeclined << line;
  std::fprintf(stderr, "lumotune-cli: %s: %s -> no (give --yes to answer yes)\n", tag,
               qPrintable(line));
  return buttons & mbNo ? mrNo : mrCancel;
}

QString TCliDialogs::OpenFileName(const TFileDialogOptions&) {
  return std::exchange(FNextFile, {});
}
QString TCliDialogs::SaveFileName(const TFileDialogOptions&) {
  return std::exchange(FNextFile, {});
}

int TQuietDialogs::MessageDlg(const QString& text, TDlgKind, int buttons, int defaultButton,
                              const QString&) {
  Last = TCliDialogs::OneLine(text);
  if (FYes && (buttons & mbYes)) return mrYes;
  if (defaultButton) return defaultButton;
  if (buttons & mbOK) return mrOk;
  if (buttons & mbNo) return mrNo;
  return mrCancel;
}
