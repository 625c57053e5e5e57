// Guards against a firmware package being misread: wrong entries programmed, data left scrambled,
// or a broken file read past its end.

#include <QFile>

#include "FirmwareTestUtil.h"
#include "TestSupport.h"
#include "u_filepacker.h"

namespace {
// The text the packer shows when an entry is flagged compressed. dialogs.Expect matches it
// exactly.
const QString kCompressed =
    QStringLiteral("Pgm file is compressed. Cannot decompress it in this software version.");

class PackerTest : public TLumoTest {
 protected:
  // Every call overwrites the same job.pgm, so a later LoadJob reads only the newest package.
  QString Write(const QByteArray& bytes) {
    const QString p = TempPath(QStringLiteral("job.pgm"));
    EXPECT_TRUE(WriteWholeFile(p, bytes));
    return p;
  }
  // One packer serves all loads of a test, which lets tests see what a later LoadJob clears or
  // keeps.
  TPacker packer;
};

// 40 bytes of one character at address 0 plus an end-of-file record. A different character per
// entry shows which entry ended up where.
QByteArray Text(char c) {
  return HexImage(0, QByteArray(40, c)) + HexEof();
}
}  // namespace

// Entries keep file order and their own targets. Each entry's stream is at position 0 after
// loading, so reading starts at the entry's first byte.
TEST_F(PackerTest, ThreeEntries_ReadInFileOrderWithHeaders) {
  QList<TPkgEntry> e(3);
  e[0].Data = Text('a');
  e[1].Data = Text('b');
  e[1].Target = tgSubsys;
  e[1].Firmware = "2.10";
  e[2].Data = Text('c');
  e[2].Target = tgDSP;
  packer.LoadJob(Write(MakePackage(e)));
  ASSERT_EQ(packer.JobList().size(), 3u);
  EXPECT_EQ(packer.JobsInfo().FilesCount, 3u);
  EXPECT_EQ(FieldText(packer.JobsInfo().ProductName), "LUMO FM-4");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(packer.JobList()[i]->Data(), e[i].Data);
    EXPECT_EQ(packer.JobList()[i]->Header().FileTarget, e[i].Target);
    EXPECT_EQ(packer.JobList()[i]->Stream().pos(), 0);
  }
  EXPECT_EQ(FieldText(packer.JobList()[1]->Header().FirmwareRevision), "2.10");
  EXPECT_FALSE(packer.Truncated());
}

// Header strings are compared up to the first NUL, so bytes after it never matter. Case does
// matter: "<pgmfile>" refuses the second entry, leaving one job.
TEST_F(PackerTest, HeaderTextAfterNul_IsIgnoredButCaseMatters) {
  QList<TPkgEntry> e(2);
  e[0].Data = Text('a');
  e[0].HeaderString = QByteArray("<PgmFile>\0\x7Fgarbage!", 19);
  e[1].Data = Text('b');
  e[1].HeaderString = "<pgmfile>";
  TPkgMain m;
  m.HeaderString = QByteArray("<PgmContainerFile>\0junk", 23);
  packer.LoadJob(Write(MakePackage(e, m)));
  ASSERT_EQ(packer.JobList().size(), 1u);
  EXPECT_EQ(packer.JobList()[0]->Data(), e[0].Data);

  TPkgMain lower;
  lower.HeaderString = "<pgmcontainerfile>";
  packer.LoadJob(Write(MakePackage(e, lower)));
  EXPECT_TRUE(packer.JobList().empty());
  // A refused main header still leaves its fields in JobsInfo, so FilesCount reads 2 though no
  // entry was taken.
  EXPECT_EQ(packer.JobsInfo().FilesCount, 2u);  // the 64 bytes read are kept
}

// Each bad main header empties a list that held one entry just before. JobsInfo keeps the refused
// header's fields, as its HeaderRevision shows.
TEST_F(PackerTest, MainHeaderRefusals_LeaveAnEmptyList) {
  QList<TPkgEntry> e(1);
  e[0].Data = Text('a');
  TPkgMain badId, badRev, none;
  badId.HeaderID = 10001;
  badRev.HeaderRevision = 2;
  none.FilesCount = 0;
  for (const TPkgMain& m : {badId, badRev, none}) {
    packer.LoadJob(Write(MakePackage(e)));
    ASSERT_EQ(packer.JobList().size(), 1u);
    packer.LoadJob(Write(MakePackage(e, m)));
    EXPECT_TRUE(packer.JobList().empty());
    EXPECT_EQ(packer.JobsInfo().HeaderRevision, m.HeaderRevision);
  }
  // A missing file changes nothing.
  packer.LoadJob(Write(MakePackage(e)));
  packer.LoadJob(TempPath(QStringLiteral("missing.pgm")));
  EXPECT_EQ(packer.JobList().size(), 1u);
}

TEST_F(PackerTest, BadSecondHeaderID_ThirdPassReadsFromSecondEntrysData) {
  QList<TPkgEntry> e(3);
  e[0].Data = Text('a');
  e[1].HeaderID = 9999;
  // The second entry's data starts with a well-formed entry header of its own,
  // which the third pass must pick up right after the refused 60 bytes.
  TPkgEntry inner;
  inner.Data = Text('z');
  inner.Target = tgDSP;
  // Removing the main header of a one-entry package leaves an entry header followed by its data.
  // The second entry's data therefore begins with a valid header for 'z'.
  e[1].Data = MakePackage({inner}).mid(sizeof(TMainHeader));
  e[2].Data = Text('c');
  packer.LoadJob(Write(MakePackage(e)));
  // FilesCount 3 allows three header reads and the refused one uses one of them. The outer third
  // entry 'c' is never reached, so two jobs remain: 'a' and 'z'.
  ASSERT_EQ(packer.JobList().size(), 2u);
  EXPECT_EQ(packer.JobList()[0]->Data(), e[0].Data);
  EXPECT_EQ(packer.JobList()[1]->Data(), inner.Data);
  EXPECT_EQ(packer.JobList()[1]->Header().FileTarget, tgDSP);
}

TEST_F(PackerTest, ScrambledEntry_IsRestoredAcrossTheIndexWrap) {
  QList<TPkgEntry> e(1);
  e[0].Data = Pattern(300, 5);
  e[0].Flags = kPgmFlagScrambled;
  const QByteArray file = MakePackage(e);
  const QByteArray stored = file.mid(sizeof(TMainHeader) + sizeof(TFileHeader));
  ASSERT_EQ(stored.size(), 300);
  // The stored byte is the data byte XOR the low byte of its index. At 255 the key is 255, at 256
  // it wraps to 0, and at 299 it is 43.
  for (int i : {0, 1, 255, 256, 299})
    EXPECT_EQ(uint8_t(stored[i]), uint8_t(e[0].Data[i] ^ (i & 0xFF))) << i;
  packer.LoadJob(Write(file));
  ASSERT_EQ(packer.JobList().size(), 1u);
  EXPECT_EQ(packer.JobList()[0]->Data(), e[0].Data);
}

// One compressed entry empties the whole list, including the first entry already read, and the
// warning appears once.
TEST_F(PackerTest, CompressedSecondEntry_OneWarningAndEmptyList) {
  QList<TPkgEntry> e(3);
  e[0].Data = Text('a');
  e[1].Data = Text('b');
  e[1].Flags = kPgmFlagCompressed;
  e[2].Data = Text('c');
  dialogs.Expect(kCompressed, mrOk);
  packer.LoadJob(Write(MakePackage(e)));
  EXPECT_TRUE(packer.JobList().empty());
  EXPECT_EQ(dialogs.Texts(), QStringList{kCompressed});
}

TEST_F(PackerTest, TruncatedFile_KeepsCompletedEntriesAndReadsNoFurther) {
  QList<TPkgEntry> e(3);
  e[0].Data = Text('a');
  e[1].Data = Text('b');
  e[2].Data = Text('c');
  const QByteArray full = MakePackage(e);
  // End of the first entry: main header, one entry header and its 40-byte HEX text. The cuts below
  // are measured from there.
  const int firstEnd = sizeof(TMainHeader) + sizeof(TFileHeader) + e[0].Data.size();
  struct {
    int cut;
    size_t entries;
  } cases[] = {
      {firstEnd + 30, 1},                             // inside the second header
      {firstEnd + int(sizeof(TFileHeader)) + 10, 1},  // inside the second entry's data
      {firstEnd, 1},                                  // clean end, one entry short
      {int(full.size()) - 1, 2},                      // last byte missing
      {40, 0},                                        // inside the main header
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    packer.LoadJob(Write(full.left(c.cut)));
    EXPECT_EQ(packer.JobList().size(), c.entries);
    EXPECT_TRUE(packer.Truncated());
  }
  // A length far beyond the file is not taken at its word.
  QByteArray huge = full.left(firstEnd + sizeof(TFileHeader)) + "xyz";
  // Writes the second entry's length in place in the file image, claiming about 4 GiB when only
  // three data bytes follow. The first entry is still kept and the load is marked truncated.
  reinterpret_cast<TFileHeader*>(huge.data() + firstEnd)->FileLength = 0xFFFFFFF0u;
  packer.LoadJob(Write(huge));
  EXPECT_EQ(packer.JobList().size(), 1u);
  EXPECT_TRUE(packer.Truncated());
}

// Target codes 0, 1 and 2 have names; any other code, 7 here, gives "Unknown".
TEST(PackerStatic, StringOfTarget_NamesAndUnknown) {
  EXPECT_EQ(TPacker::StringOfTarget(0), "Cpu");
  EXPECT_EQ(TPacker::StringOfTarget(1), "Subsys");
  EXPECT_EQ(TPacker::StringOfTarget(2), "Dsp");
  EXPECT_EQ(TPacker::StringOfTarget(7), "Unknown");
}
