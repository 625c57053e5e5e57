#include "TDialogs.h"

#include <QFileInfo>

namespace {
thread_local TDialogs* gDialogs = nullptr;  // per thread, like the runtime

// Used before the application installs its own: refuse everything quietly.
class TNullDialogs : public TDialogs {
 public:
  int MessageDlg(const QString&, TDlgKind, int buttons, int defaultButton,
                 const QString&) override {
    if (defaultButton) return defaultButton;
    if (buttons & mbOK) return mrOk;
    if (buttons & mbNo) return mrNo;
    return mrCancel;
  }
  QString OpenFileName(const TFileDialogOptions&) override { return {}; }
  QString SaveFileName(const TFileDialogOptions&) override { return {}; }
};

int DefaultAnswer(int buttons, int defaultButton) {
  if (defaultButton) return defaultButton;
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbNo) return mrNo;
  return mrCancel;
}
}  // namespace

TFileDialogOptions FileOptionsFor(const QString& title, const QString& kind, const QString& ext) {
  TFileDialogOptions o;
  o.Title = title;
  o.Filter = QStringLiteral("%1 Files (*.%2)").arg(kind, ext);
  o.DefaultExt = ext;
  return o;
}

QString WithDefaultSuffix(const QString& path, const QString& ext) {
  return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + ext : path;
}

TDialogs& TDialogs::Current() {
  if (!gDialogs) {
    static TNullDialogs def;
    return def;
  }
  return *gDialogs;
}

void TDialogs::SetCurrent(TDialogs* d) {
  gDialogs = d;
}

void TScriptedDialogs::Expect(const QString& text, int answer) {
  FQueue.append({text, answer});
}
void TScriptedDialogs::ExpectFile(const QString& path) {
  FFiles.append(path);
}
void TScriptedDialogs::Always(const QString& text, int answer) {
  FAlways.append({text, answer});
}

int TScriptedDialogs::MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton,
                                 const QString&) {
  FShown.append({kind, text, buttons});
  if (!FQueue.isEmpty() && (FQueue.front().text.isEmpty() || FQueue.front().text == text)) {
    return FQueue.takeFirst().answer;
  }
  for (const auto& a : FAlways)
    if (a.text == text) return a.answer;
  FUnexpected.append(text);
  return DefaultAnswer(buttons, defaultButton);
}

QString TScriptedDialogs::OpenFileName(const TFileDialogOptions& opt) {
  FShown.append({TDlgKind::Information, QStringLiteral("open:") + opt.Title, 0});
  if (FFiles.isEmpty()) {
    FUnexpected.append(QStringLiteral("open:") + opt.Title);
    return {};
  }
  return FFiles.takeFirst();
}

QString TScriptedDialogs::SaveFileName(const TFileDialogOptions& opt) {
  FShown.append({TDlgKind::Information, QStringLiteral("save:") + opt.Title, 0});
  if (FFiles.isEmpty()) {
    FUnexpected.append(QStringLiteral("save:") + opt.Title);
    return {};
  }
  return FFiles.takeFirst();
}

QStringList TScriptedDialogs::Texts() const {
  QStringList r;
  for (const auto& s : FShown) r << s.text;
  return r;
}

QStringList TScriptedDialogs::Unused() const {
  QStringList r;
  for (const auto& e : FQueue) r << e.text;
  r << FFiles;
  return r;
}

void TScriptedDialogs::Clear() {
  FQueue.clear();
  FAlways.clear();
  FFiles.clear();
  FShown.clear();
  FUnexpected.clear();
}
