/*
 * Implements the shared fixtures and file helpers declared in TestSupport.h. TLumoTest::SetUp
 * stamps the start time, makes a temporary folder, makes rt current and installs the scripted
 * dialogs, and TearDown undoes these in reverse after checking for unexpected dialogs.
 * TLumoRealTimeTest puts a scope for qt on top of that and removes it first. The free helpers
 * build save targets that must fail, check them afterwards, and make foreign file contents that
 * are the same in every run.
 */
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

void TLumoTest::SetUp() {
  FStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  FTemp = std::make_unique<QTemporaryDir>();
  // A fatal assertion ends SetUp here, and gtest then skips the test body.
  ASSERT_TRUE(FTemp->isValid());
  FScope = std::make_unique<TRuntimeScope>(rt);
  TDialogs::SetCurrent(&dialogs);
}

void TLumoTest::TearDown() {
  EXPECT_TRUE(dialogs.Unexpected().isEmpty())
      << "unexpected dialogs: " << dialogs.Unexpected().join(" | ").toStdString();
  TDialogs::SetCurrent(nullptr);
  // The runtime scope goes before the temporary folder, the reverse of SetUp's order.
  FScope.reset();
  FTemp.reset();
}

void TLumoRealTimeTest::SetUp() {
  TLumoTest::SetUp();
  FRealTime = std::make_unique<TRuntimeScope>(qt);
}

void TLumoRealTimeTest::TearDown() {
  // Released before the base teardown, so the qt scope ends inside the rt scope made earlier.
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

QList<TSaveFailure> SaveFailures(const QString& tempDir, const QString& fileName,
                                 const QByteArray& previous) {
  QList<TSaveFailure> r;
  const QString inTheWay = tempDir + "/in-the-way";
  QDir().mkpath(inTheWay + "/" + fileName);
  r.append({QStringLiteral("a folder where the file should be"), inTheWay + "/" + fileName, {}});
  // Root ignores permission bits, so the read-only case would not fail there.
  if (::geteuid() == 0) {
    std::printf("[   NOTE   ] running as root: the read-only folder case is left out\n");
    return r;
  }
  const QString ro = tempDir + "/read-only";
  QDir().mkpath(ro);
  WriteWholeFile(ro + "/" + fileName, previous);
  // Owner read and execute only: the old file stays readable, but nothing in the folder can be
  // created or replaced.
  QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  r.append({QStringLiteral("a read-only folder"), ro + "/" + fileName, previous});
  return r;
}

void ExpectPreviousKept(const TSaveFailure& f) {
  SCOPED_TRACE(f.name.toStdString());
  const QFileInfo fi(f.path);
  // Write permission comes back first, so the checks can list the folder and the temporary folder
  // can later be removed.
  QFile::setPermissions(fi.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (f.previous.isEmpty())
    EXPECT_TRUE(fi.isDir());
  else
    EXPECT_EQ(ReadWholeFile(f.path), f.previous);
  // A writer that saves through a temporary file must leave only the target's own name behind.
  EXPECT_EQ(QDir(fi.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{fi.fileName()});
}

int FileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  return static_cast<int>(st.st_mode & 07777);
}

QList<TForeignFile> ForeignFiles(const QByteArray& asText) {
  QByteArray noise;
  uint32_t x = 0x2545F491;
  // A linear congruential generator with a fixed seed keeps the noise identical in every run; each
  // byte is the top eight bits of the state.
  for (int i = 0; i < 4096; ++i) noise.append(char((x = x * 1664525 + 1013904223) >> 24));
  const QString text = QString::fromLatin1(asText);
  QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return {{"random bytes", noise},
          {"an empty file", QByteArray()},
          {"UTF-16 with a byte-order mark", QByteArray("\xFF\xFE", 2) + utf16},
          {"UTF-16 without one", utf16}};
}

QByteArray FirstHalf(const QByteArray& bytes) {
  return bytes.left(bytes.size() / 2);
}
