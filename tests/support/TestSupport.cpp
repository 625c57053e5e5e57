#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>

void TLumoTest::SetUp() {
  FStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  FTemp = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(FTemp->isValid());
  FScope = std::make_unique<TRuntimeScope>(rt);
  TDialogs::SetCurrent(&dialogs);
}

void TLumoTest::TearDown() {
  EXPECT_TRUE(dialogs.Unexpected().isEmpty())
      << "unexpected dialogs: " << dialogs.Unexpected().join(" | ").toStdString();
  TDialogs::SetCurrent(nullptr);
  FScope.reset();
  FTemp.reset();
}

void TLumoRealTimeTest::SetUp() {
  TLumoTest::SetUp();
  FRealTime = std::make_unique<TRuntimeScope>(qt);
}

void TLumoRealTimeTest::TearDown() {
  FRealTime.reset();
  TLumoTest::TearDown();
}

qint64 TLumoTest::RealElapsedMs() const {
  qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
  return (now - FStartNs) / 1000000;
}

QByteArray ReadWholeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool WriteWholeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(data) == data.size();
}

QString TestDataPath(const QString& rel) {
  return QStringLiteral(LUMO_TEST_DATA_DIR "/") + rel;
}
