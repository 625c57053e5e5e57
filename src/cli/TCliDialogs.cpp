#include "TCliDialogs.h"

#include <QRegularExpression>
#include <utility>

#include "TCliEnv.h"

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
    CliWriteErr(QStringLiteral("lumotune-cli: %1: %2\n").arg(tag, line));
    return buttons & mbOK ? mrOk : mrNone;
  }
  if (FYes && (buttons & mbYes)) {
    CliWriteErr(QStringLiteral("lumotune-cli: %1: %2 -> yes (--yes)\n").arg(tag, line));
    return mrYes;
  }
  FDeclined << line;
  CliWriteErr(
      QStringLiteral("lumotune-cli: %1: %2 -> no (give --yes to answer yes)\n").arg(tag, line));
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
