// Replays saved fuzz inputs through a target without a fuzzing engine, so the
// normal test suite sees a regression on any input the fuzzers ever kept.
// Usage: <target>_replay FILE|DIR ...   (folders: every file in them, sorted)

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QFile::decodeName(argv[i]);
    QStringList files;
    if (QFileInfo(arg).isDir()) {
      for (const QString& f : QDir(arg).entryList(QDir::Files, QDir::Name))
        files << QDir(arg).filePath(f);
    } else {
      files << arg;
    }
    for (const QString& path : files) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
      }
      const QByteArray bytes = f.readAll();
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                             static_cast<size_t>(bytes.size()));
      ++runs;
    }
  }
  std::printf("%d inputs replayed\n", runs);
  // An empty corpus would make the test pass while checking nothing.
  return runs > 0 ? 0 : 1;
}
