#pragma once
// One base fixture for all tests: a temporary folder per test, the virtual
// runtime made current, and scripted dialogs that fail the test on any
// dialog it did not expect.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "TDialogs.h"
#include "TQtRuntime.h"
#include "TRuntime.h"
#include "TVirtualRuntime.h"

class TLumoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString TempPath(const QString& name) const { return FTemp->filePath(name); }
  QString TempDir() const { return FTemp->path(); }
  // Real time elapsed since SetUp, in ms.
  qint64 RealElapsedMs() const;

  TVirtualRuntime rt;
  TScriptedDialogs dialogs;

 private:
  std::unique_ptr<QTemporaryDir> FTemp;
  std::unique_ptr<TRuntimeScope> FScope;
  qint64 FStartNs = 0;
};

// The same with the real clock and Qt's event loop current, for integration
// tests over real sockets and pseudo-terminals.
class TLumoRealTimeTest : public TLumoTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  TQtRuntime qt;

 private:
  std::unique_ptr<TRuntimeScope> FRealTime;
};

QByteArray ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const QByteArray& data);
QString TestDataPath(const QString& rel);
// The permission bits of a file (e.g. 0600); -1 when it does not exist.
int FileMode(const QString& path);

// A place where saving fileName must fail, for checking that a writer leaves
// what was there before untouched. Folder: a folder stands where the file
// should be (fails for root too). ReadOnly: the previous file in a folder
// nobody may write to; not made when running as root, who writes anyway.
struct TSaveFailure {
  QString name;
  QString path;         // where the writer is told to save
  QByteArray previous;  // what the file held before (empty for the folder)
};
QList<TSaveFailure> SaveFailures(const QString& tempDir, const QString& fileName,
                                 const QByteArray& previous);
// After the failed save: the previous content (or folder) is still there and
// no temporary file is left behind; the folder is writable again afterwards.
void ExpectPreviousKept(const TSaveFailure& f);

// Files that are no file of any kind this program reads: random bytes, an
// empty file, and UTF-16 text (with and without a byte-order mark) of an INI
// file that would otherwise look right. Each comes with what it is.
struct TForeignFile {
  const char* what;
  QByteArray bytes;
};
QList<TForeignFile> ForeignFiles(const QByteArray& asText);
// The first half of a file, as an interrupted copy leaves it.
QByteArray FirstHalf(const QByteArray& bytes);
