// Guards against a HEX image read into the wrong addresses or accepted when broken, which would put
// a bad image into the device's flash.

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "FirmwareTestUtil.h"
#include "TestSupport.h"
#include "uploader.h"

namespace {
struct TSeg {
  uint32_t address;
  uint32_t len;
};

// Copies only Address and Len of each segment, in list order, so whole segment lists can be
// compared in one EXPECT_EQ. An empty list gives an empty result, which is what "eof only" and
// "eof without checksum" expect.
QList<TSeg> Segs(const TSegmentList& l) {
  QList<TSeg> r;
  for (int i = 0; i < l.Count(); ++i) r.append({l[i].Address, l[i].Len});
  return r;
}

// Both fields must match. EXPECT_EQ on QList<TSeg> needs this to compare the elements.
bool operator==(const TSeg& a, const TSeg& b) {
  return a.address == b.address && a.len == b.len;
}

// Sits in the same namespace as TSeg, so gtest finds it by argument lookup and prints a failing
// segment as {address,len} instead of raw bytes.
void PrintTo(const TSeg& s, std::ostream* os) {
  *os << "{" << s.address << "," << s.len << "}";
}

class HexImageTest : public TLumoTest {
 protected:
  // Each test starts with a fresh uploader. The callback drops the first ten characters of every
  // report line: the "hh:mm:ss: " stamp that ReportLine_CarriesATimeStamp checks. That leaves only
  // the message in log.
  void SetUp() override {
    TLumoTest::SetUp();
    up = std::make_unique<ClUploader>();
    up->ReportLines = [this](const QString& l) { log << l.mid(10); };
  }
  // Parses text from memory rather than a file, passing an empty file name together with the
  // stream. The result is ParseHex's code as the table uses it: 1 complete, 0 no end-of-file
  // record, negative codes and phOverlap for refusals.
  int Parse(const QByteArray& text) {
    QBuffer b;
    b.setData(text);
    return up->ParseHex(QString(), true, &b);
  }
  std::unique_ptr<ClUploader> up;
  QStringList log;
};

QByteArray Rec(int type, uint16_t a, const QByteArray& d) {
  return HexRecord(type, a, d);
}
QByteArray Two(int v) {
  return QByteArray{} + char(v >> 8) + char(v & 0xFF);
}
}  // namespace

// Worked bases: "both bases add" is 0x1000<<4 + 2<<16 + 4 = 0x10000 + 0x20000 + 4 = 0x30004. In
// "linear base continues", 0xFFF0 + 16 = 0x10000 equals base 1<<16 plus offset 0, so the second
// record extends the first segment to 32 bytes. Error cases keep whatever segments were built
// before parsing stopped.
TEST_F(HexImageTest, RecordTable_ResultsSegmentsAndReport) {
  const QByteArray d16 = Pattern(16);
  QByteArray badSum = Rec(0, 0x10, d16);
  // Records end in CRLF, so size-3 is the low checksum digit. Any digit other than '0' becomes '0'
  // and '0' becomes '1', so the digit always changes and the checksum cannot match.
  badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
  struct {
    const char* name;
    QByteArray text;
    int result;
    QList<TSeg> segs;
    QString report;  // empty: no line
  } cases[] = {
      {"eof only", HexEof(), 1, {}, "0 bytes loaded in 0 segments"},
      {"adjacent records join",
       Rec(0, 0, d16) + Rec(0, 0x10, d16) + HexEof(),
       1,
       {{0, 32}},
       "32 bytes loaded in 1 segments"},
      {"gap starts a segment",
       Rec(0, 0, d16) + Rec(0, 0x100, d16) + HexEof(),
       1,
       {{0, 16}, {0x100, 16}},
       "32 bytes loaded in 2 segments"},
      {"linear base continues",
       Rec(0, 0xFFF0, d16) + Rec(4, 0, Two(1)) + Rec(0, 0, d16) + HexEof(),
       1,
       {{0xFFF0, 32}},
       "32 bytes loaded in 1 segments"},
      {"segment base 0x8000",
       Rec(2, 0, Two(0x8000)) + Rec(0, 0, d16) + HexEof(),
       1,
       {{0x80000, 16}},
       "16 bytes loaded in 1 segments"},
      {"both bases add",
       Rec(2, 0, Two(0x1000)) + Rec(4, 0, Two(2)) + Rec(0, 4, d16) + HexEof(),
       1,
       {{0x30004, 16}},
       "16 bytes loaded in 1 segments"},
      {"misshaped base ignored",
       Rec(4, 2, Two(5)) + Rec(0, 0, d16) + HexEof(),
       1,
       {{0, 16}},
       "16 bytes loaded in 1 segments"},
      {"count 0 at unexpected address",
       Rec(0, 0, d16) + Rec(0, 0x40, {}) + HexEof(),
       1,
       {{0, 16}, {0x40, 0}},
       "16 bytes loaded in 2 segments"},
      {"start segment record skipped",
       Rec(3, 0, Two(0) + Two(0x100)) + Rec(0, 0, d16) + HexEof(),
       1,
       {{0, 16}},
       "16 bytes loaded in 1 segments"},
      {"lower case digits",
       Rec(0, 0xAB, d16).toLower() + HexEof(),
       1,
       {{0xAB, 16}},
       "16 bytes loaded in 1 segments"},
      {"LF only line ends",
       QByteArray(Rec(0, 0, d16) + HexEof()).replace("\r", ""),
       1,
       {{0, 16}},
       "16 bytes loaded in 1 segments"},
      {"type 5 refused", Rec(0, 0, d16) + Rec(5, 0, Two(0) + Two(0)) + HexEof(), -2, {{0, 16}}, ""},
      {"bad checksum keeps data",
       Rec(0, 0, d16) + badSum + Rec(0, 0x20, d16) + HexEof(),
       -3,
       {{0, 32}},
       ""},
      {"no eof", Rec(0, 0, d16), 0, {{0, 16}}, ""},
      {"second line without colon", Rec(0, 0, d16) + "X" + HexEof(), -1, {{0, 16}}, ""},
      {"empty line", Rec(0, 0, d16) + "\r\n" + HexEof(), -1, {{0, 16}}, ""},
      {"non-hex digit",
       QByteArray(Rec(0, 0, d16)).replace(12, 1, "G") + HexEof(),
       -4,
       {{0, 0}},
       ""},
      {"line too short", Rec(0, 0, d16).left(30) + "\r\n" + HexEof(), -4, {{0, 0}}, ""},
      {"eof without checksum", QByteArray(":00000001\r\n"), -4, {}, ""},
      // Records that write an address twice: whichever came last would win in
      // the flash and the read-back could never match the file.
      {"record overlaps an earlier segment",
       Rec(0, 0, d16) + Rec(0, 0x100, d16) + Rec(0, 0x108, d16) + HexEof(),
       phOverlap,
       {{0, 16}, {0x100, 16}, {0x108, 16}},
       "Records overlap at address 264"},
      {"lowest overlap named, order of the text aside",
       Rec(0, 0x200, d16) + Rec(0, 0x20C, d16) + Rec(0, 0x04, d16) + Rec(0, 0, d16) + HexEof(),
       phOverlap,
       {{0x200, 16}, {0x20C, 16}, {0x04, 16}, {0, 16}},
       "Records overlap at address 4"},
      {"same address again across a base record",
       Rec(0, 0, d16) + Rec(4, 0, Two(1)) + Rec(0, 0, d16) + Rec(4, 0, Two(0)) + Rec(0, 0, d16) +
           HexEof(),
       phOverlap,
       {{0, 16}, {0x10000, 16}, {0, 16}},
       "Records overlap at address 0"},
      {"empty record inside a segment is no overlap",
       Rec(0, 0, d16) + Rec(0, 0x08, {}) + HexEof(),
       1,
       {{0, 16}, {0x08, 0}},
       "16 bytes loaded in 2 segments"},
  };
  // One uploader parses every case. The expected lists hold only the current case's segments, so
  // each ParseHex call must start from an empty list. log is cleared by hand because it is a
  // fixture member.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(Parse(c.text), c.result);
    EXPECT_EQ(Segs(up->SegmentList), c.segs);
    EXPECT_EQ(log, c.report.isEmpty() ? QStringList{} : QStringList{c.report});
  }
}

// The first piece runs from 0x1FF00 to 0x201BC, across the 0x20000 boundary, yet it stays one
// segment. ByteSize is 700 + 333 = 1033.
TEST_F(HexImageTest, SegmentData_FollowsTheRecords) {
  const QByteArray a = Pattern(700, 1), b = Pattern(333, 2);
  ASSERT_EQ(Parse(HexImage(0x1FF00, a) + HexImage(0x40000, b, 32) + HexEof()), 1);
  ASSERT_EQ(up->SegmentList.Count(), 2);
  EXPECT_EQ(up->SegmentList[0].DataBuf, a);
  EXPECT_EQ(up->SegmentList[1].DataBuf, b);
  EXPECT_EQ(up->SegmentList.ByteSize(), 1033u);
}

// Replaces the stripping callback to see the raw line. The ten characters SetUp removes are the
// two-digit hour, minute and second fields plus ": ".
TEST_F(HexImageTest, ReportLine_CarriesATimeStamp) {
  QStringList raw;
  up->ReportLines = [&](const QString& l) { raw << l; };
  Parse(HexEof());
  ASSERT_EQ(raw.size(), 1);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: 0 bytes loaded in 0 segments$"))
          .match(raw[0])
          .hasMatch())
      << raw[0].toStdString();
}

// Data only goes to a segment opened by AddSegment; before one exists it is dropped. After Clear
// there is again no current segment, so the three bytes are dropped rather than appended to a
// forgotten segment. Len 5 is 3 + 2.
TEST(SegmentListTest, ClearForgetsTheCurrentSegment) {
  TSegmentList l;
  const uint8_t d[3] = {1, 2, 3};
  l.AddDataToCurrentSegment(d, 3);  // no segment yet: ignored
  EXPECT_EQ(l.Count(), 0);
  l.AddSegment(10);
  l.AddDataToCurrentSegment(d, 3);
  l.AddDataToCurrentSegment(d, 2);
  EXPECT_EQ(l[0].Len, 5u);
  EXPECT_EQ(l.ByteSize(), 5u);
  l.Clear();
  l.AddDataToCurrentSegment(d, 3);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.ByteSize(), 0u);
}

// ---- files made by srec_cat and objcopy from binaries ----

namespace {
// Feeds the parser files written by srec_cat and objcopy from known binaries, so its reading is
// checked against independent writers. Tests are skipped when a tool is absent.
class HexToolTest : public HexImageTest {
 protected:
  // Runs tool; false (with the reason in FError) when it is missing or fails.
  bool Run(const QString& tool, const QStringList& args) {
    // Searches PATH. An empty result means the tool cannot be found, which RUN_OR_SKIP turns into
    // a skip instead of a failure.
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
      FError = tool + " is not installed";
      return false;
    }
    QProcess p;
    // Bin returns bare names such as "a.bin". Running the tool in TempDir makes those relative
    // names, and output names like "out.hex", resolve to the same files TempPath points at.
    p.setWorkingDirectory(TempDir());
    p.start(exe, args);
    // A tool that runs past 30 seconds and one that exits nonzero are both reported as failures,
    // with its stderr as the reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
      FError = tool + " failed: " + QString::fromLocal8Bit(p.readAllStandardError());
      return false;
    }
    return true;
  }
  QString Bin(const QString& name, const QByteArray& data) {
    EXPECT_TRUE(WriteWholeFile(TempPath(name), data));
    return name;
  }
  // Reads the named file from disk with no stream; Parse is the in-memory counterpart.
  int ParseFile(const QString& name) { return up->ParseHex(TempPath(name), false, nullptr); }
  // The ASSERT on the count returns from this helper only, so indexing past the list is avoided
  // but the calling test goes on.
  void ExpectSegments(const QList<QPair<uint32_t, QByteArray>>& want) {
    ASSERT_EQ(up->SegmentList.Count(), want.size());
    for (int i = 0; i < want.size(); ++i) {
      EXPECT_EQ(up->SegmentList[i].Address, want[i].first) << i;
      EXPECT_EQ(up->SegmentList[i].DataBuf, want[i].second) << i;
    }
  }
  QString FError;
};

// A macro rather than a method so that GTEST_SKIP and FAIL return from the test body itself. The
// suffix test matches the text set when findExecutable finds nothing; any other failure fails the
// test.
#define RUN_OR_SKIP(tool, ...)                                                  \
  do {                                                                          \
    if (!Run(tool, __VA_ARGS__)) {                                              \
      if (FError.endsWith("not installed")) GTEST_SKIP() << qPrintable(FError); \
      FAIL() << qPrintable(FError);                                             \
    }                                                                           \
  } while (0)
}  // namespace

TEST_F(HexToolTest, SrecCat_LinearSegmentedAndShortRecords_MatchTheBinaries) {
  // Three pieces with holes; the last crosses a 64 KiB boundary above 64 KiB.
  const QByteArray a = Pattern(1000, 1), b = Pattern(500, 2), c = Pattern(0x300, 3);
  // The three pieces total 1000 + 500 + 768 = 2268 bytes, as the report line expects. The last
  // spans 0x1FF00 to 0x20200.
  const QStringList in = {Bin("a.bin", a), "-binary", "-offset", "0",
                          Bin("b.bin", b), "-binary", "-offset", "0x3000",
                          Bin("c.bin", c), "-binary", "-offset", "0x1FF00"};
  const QList<QPair<uint32_t, QByteArray>> want = {{0, a}, {0x3000, b}, {0x1FF00, c}};
  struct {
    const char* name;
    QStringList extra;
    // ":02000004" begins an extended linear address record and ":02000002" an extended segment
    // address record, per Intel HEX; ":10" is a record with 16 data bytes.
    const char* mustHave;  // a record marker the option produces
  } cases[] = {
      {"default", {}, ":02000004"},
      {"address-length 3", {"-address-length=3"}, ":02000002"},
      {"16-byte records", {"-output-block-size=16"}, ":10"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RUN_OR_SKIP("srec_cat", in + QStringList{"-o", "out.hex", "-intel"} + k.extra);
    const QByteArray text = ReadWholeFile(TempPath("out.hex"));
    EXPECT_TRUE(text.contains(k.mustHave));
    if (k.extra.contains("-output-block-size=16")) {
      for (const QByteArray& line : text.split('\n')) {
        // Offset 7 is the record type, after ':', the two count digits and the four address
        // digits. Only data records (type 00) are held to the 16-byte limit.
        if (line.startsWith(":") && line.mid(7, 2) == "00") {
          EXPECT_LE(line.mid(1, 2).toInt(nullptr, 16), 16);
        }
      }
    }
    log.clear();
    EXPECT_EQ(ParseFile("out.hex"), 1);
    ExpectSegments(want);
    EXPECT_EQ(log, QStringList{"2268 bytes loaded in 3 segments"});
  }
}

// 0x1F000 + 5000 = 0x20388, so the image crosses the 0x20000 boundary and needs a second extended
// address record.
TEST_F(HexToolTest, Objcopy_BinaryAbove64K_MatchesTheBinary) {
  const QByteArray a = Pattern(5000, 4);
  RUN_OR_SKIP("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x1F000",
                          Bin("a.bin", a), "out.hex"});
  EXPECT_EQ(ParseFile("out.hex"), 1);
  ExpectSegments({{0x1F000, a}});
}

// Both tools write a start linear address record (type 05) for the start address. The parser
// refuses it with -2, as in "type 5 refused", and writes no report line.
TEST_F(HexToolTest, StartAddressAbove1MiB_RefusedAsRecordType) {
  const QByteArray a = Pattern(64, 5);
  RUN_OR_SKIP("objcopy", {"-I", "binary", "-O", "ihex", "--set-start", "0x100000", Bin("a.bin", a),
                          "obj.hex"});
  RUN_OR_SKIP("srec_cat", {"a.bin", "-binary", "-execution-start-address=0x100000", "-o",
                           "srec.hex", "-intel"});
  for (const char* f : {"obj.hex", "srec.hex"}) {
    SCOPED_TRACE(f);
    // Makes sure the tool really wrote the type 05 record, so a -2 below is due to that record.
    ASSERT_TRUE(ReadWholeFile(TempPath(f)).contains(":04000005"))
        << ReadWholeFile(TempPath(f)).constData();
    log.clear();
    EXPECT_EQ(ParseFile(f), -2);
    EXPECT_TRUE(log.isEmpty());
  }
}
