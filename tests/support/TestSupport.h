#pragma once
// One base fixture for all tests: a temporary folder per test, the virtual
// runtime made current, and scripted dialogs that fail the test on any
// dialog it did not expect.

#include <gtest/gtest.h>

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
