#include "u_filepacker.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "TDialogs.h"

QString FieldText(const char* field, int size) {
  int n = 0;
  while (n < size && field[n] != 0) ++n;
  return QString::fromLatin1(field, n);
}

TProgramStreams::TProgramStreams() {
  FStream.open(QIODevice::ReadWrite);
}

void TProgramStreams::SetData(QByteArray data) {
  FStream.close();
  FStream.setData(std::move(data));
  FStream.open(QIODevice::ReadWrite);
}

void TPacker::ClearJobs() {
  FJobList.clear();
}

QString TPacker::StringOfTarget(int ftype) {
  switch (ftype) {
    case tgCPU:
      return QStringLiteral("Cpu");
    case tgSubsys:
      return QStringLiteral("Subsys");
    case tgDSP:
      return QStringLiteral("Dsp");
    default:
      return QStringLiteral("Unknown");
  }
}

void TPacker::Unscramble(QByteArray& data) {
  char* p = data.data();
  for (qsizetype i = 0; i < data.size(); ++i) p[i] = static_cast<char>(p[i] ^ (i & 0xFF));
}

void TPacker::Unscramble(QBuffer& stream) {
  Unscramble(stream.buffer());
  stream.seek(0);
}

void TPacker::LoadJob(const QString& filename) {
  if (!QFileInfo::exists(filename)) return;
  ClearJobs();
  FTruncated = false;

  QFile f(filename);
  if (!f.open(QIODevice::ReadOnly)) {
    // Nothing usable was read: report an empty package rather than stale counts.
    FMainHeader = TMainHeader{};
    return;
  }
  LoadJob(f);
}

void TPacker::LoadJob(QIODevice& f) {
  ClearJobs();
  FTruncated = false;
  FMainHeader = TMainHeader{};
  const QByteArray head = f.read(sizeof(TMainHeader));
  std::memcpy(&FMainHeader, head.constData(), head.size());
  FTruncated = head.size() < static_cast<int>(sizeof(TMainHeader));
  if (FTruncated || FieldText(FMainHeader.HeaderString) != QLatin1String("<PgmContainerFile>") ||
      FMainHeader.HeaderID != kPgmHeaderID || FMainHeader.HeaderRevision != kPgmHeaderRevision)
    return;

  uint32_t pass = 0;
  for (; pass < FMainHeader.FilesCount && !f.atEnd(); ++pass) {
    auto entry = std::make_unique<TProgramStreams>();
    const QByteArray hb = f.read(sizeof(TFileHeader));
    // A header cut short by the end of the file ends reading.
    if (hb.size() < static_cast<int>(sizeof(TFileHeader))) {
      FTruncated = true;
      break;
    }
    std::memcpy(&entry->Header(), hb.constData(), sizeof(TFileHeader));
    const TFileHeader& h = entry->Header();
    // A refused header's data is not skipped: the next header follows these 60 bytes.
    if (FieldText(h.HeaderString) != QLatin1String("<PgmFile>") || h.HeaderID != kPgmHeaderID)
      continue;

    // Read only what is there; a claimed length is never reserved up front.
    const qint64 avail = f.size() - f.pos();
    const qint64 want = h.FileLength;
    QByteArray data = f.read(qMin(want, qMax<qint64>(avail, 0)));
    if (data.size() < want) {  // truncated entry: keep the ones completed before
      FTruncated = true;
      break;
    }

    if (h.Flags & kPgmFlagCompressed) {
      TDialogs::Current().MessageDlg(
          QStringLiteral("Pgm file is compressed. Cannot decompress it in this software version."),
          TDlgKind::Warning, mbOK);
      ClearJobs();
      return;
    }
    entry->SetData(std::move(data));
    if (h.Flags & kPgmFlagScrambled) Unscramble(entry->Stream());
    FJobList.push_back(std::move(entry));
  }
  // Fewer entries than the main header announces.
  if (pass < FMainHeader.FilesCount) FTruncated = true;
}
