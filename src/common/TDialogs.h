#pragma once
// Every modal message and file dialog goes through this seam, so tests can
// script the answers and compare the exact texts shown.

#include <QString>
#include <QStringList>

enum class TDlgKind { Warning, Error, Information, Confirmation };

// Buttons (combinable) and answers.
enum TDlgButton : int { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8 };
enum TDlgResult : int { mrNone = 0, mrOk = 1, mrYes = 2, mrNo = 4, mrCancel = 8 };

struct TFileDialogOptions {
  QString Title;
  QString Filter;      // Qt filter text, e.g. "RDS files (*.rds)"
  QString DefaultExt;  // without the dot
  QString InitialDir;
  QString FileName;  // proposed name
};

// A dialog on the files of one kind: "<kind> Files (*.<ext>)", ext the default.
TFileDialogOptions FileOptionsFor(const QString& title, const QString& kind, const QString& ext);
// A chosen name without a suffix gets ext's.
QString WithDefaultSuffix(const QString& path, const QString& ext);

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // Returns one of TDlgResult. defaultButton 0 means the first button.
  virtual int MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton = 0,
                         const QString& title = QString()) = 0;
  // Empty result: cancelled.
  virtual QString OpenFileName(const TFileDialogOptions& opt) = 0;
  virtual QString SaveFileName(const TFileDialogOptions& opt) = 0;

  static TDialogs& Current();
  static void SetCurrent(TDialogs* d);
};

// Records every dialog and answers from a script. A dialog that was not
// expected is recorded in Unexpected() (tests fail on it) and answered with
// its default.
class TScriptedDialogs : public TDialogs {
 public:
  struct TShown {
    TDlgKind kind;
    QString text;
    int buttons;
  };

  // The next dialog whose text equals text (any text when empty) gets answer.
  void Expect(const QString& text, int answer);
  void ExpectFile(const QString& path);  // next open/save dialog returns path
  // Answers for any dialog with this exact text, any number of times.
  void Always(const QString& text, int answer);

  int MessageDlg(const QString& text, TDlgKind kind, int buttons, int defaultButton = 0,
                 const QString& title = QString()) override;
  QString OpenFileName(const TFileDialogOptions& opt) override;
  QString SaveFileName(const TFileDialogOptions& opt) override;

  const QList<TShown>& Shown() const { return FShown; }
  QStringList Texts() const;
  const QStringList& Unexpected() const { return FUnexpected; }
  // Expectations that were never used.
  QStringList Unused() const;
  void Clear();

 private:
  struct TExp {
    QString text;
    int answer;
  };
  QList<TExp> FQueue;
  QList<TExp> FAlways;
  QStringList FFiles;
  QList<TShown> FShown;
  QStringList FUnexpected;
};
