// Guards settings and data files: keys found whatever their case, nothing lost, 8-bit bytes kept.
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "TIniDocument.h"
#include "TestSupport.h"

class IniDocumentTest : public TLumoTest {};

TEST_F(IniDocumentTest, Read_CaseInsensitiveKeysAndSections) {
  TIniDocument ini;
  ini.LoadFromBytes("[general]\r\nenablestereocoder=1\r\nIpPort = 54000 \r\nHexy=0x1F\r\n");
  EXPECT_TRUE(ini.ValueExists("General", "EnableStereocoder"));
  EXPECT_EQ(ini.ReadInteger("GENERAL", "ipport", 0), 54000);
  EXPECT_EQ(ini.ReadInteger("General", "Hexy", 0), 31);
  EXPECT_EQ(ini.ReadInteger("General", "Missing", 7), 7);
  EXPECT_TRUE(ini.ReadBool("General", "EnableStereocoder", false));
}

TEST_F(IniDocumentTest, Read_NotANumberGivesDefault) {
  TIniDocument ini;
  ini.LoadFromBytes("[A]\nx=12abc\ny=\n");
  EXPECT_EQ(ini.ReadInteger("A", "x", -1), -1);
  EXPECT_EQ(ini.ReadInteger("A", "y", 5), 5);
  EXPECT_EQ(ini.ReadString("A", "y", "d"), QString(""));
}

TEST_F(IniDocumentTest, Write_KeepsUnknownKeysCommentsAndSpelling) {
  TIniDocument ini;
  ini.LoadFromBytes("; kept\n[General]\nSerialPort=3\nFuture=abc\n[Other]\nk=v\n");
  ini.WriteInteger("general", "serialport", 4);
  ini.WriteInteger("General", "IpPort", 54000);
  ini.WriteString("New", "Key", "x");
  EXPECT_EQ(ini.ToBytes(),
            QByteArray("; kept\r\n[General]\r\nSerialPort=4\r\nFuture=abc\r\nIpPort=54000\r\n\r\n"
                       "[Other]\r\nk=v\r\n\r\n[New]\r\nKey=x\r\n"));
}

TEST_F(IniDocumentTest, SaveLoad_EightBitBytesSurvive) {
  QByteArray value(
      "\xFF\xFF"
      "ABC\xE9\x80",
      7);
  TIniDocument ini;
  ini.WriteBytes("RDS", "PS_1", value);
  ASSERT_TRUE(ini.Save(TempPath("a.rds")));
  TIniDocument back(TempPath("a.rds"));
  EXPECT_EQ(back.ReadBytes("rds", "ps_1"), value);
  EXPECT_EQ(back.ReadString("RDS", "PS_1").size(), 7);
}

TEST_F(IniDocumentTest, Save_FailureLeavesOldFileWhole) {
  const QString path = TempPath("init.ini");
  ASSERT_TRUE(WriteWholeFile(path, "[General]\r\nIpPort=1\r\n"));
  TIniDocument ini(path);
  ini.WriteInteger("General", "IpPort", 2);
  // A folder where the file should be: the save fails, nothing is half-written.
  EXPECT_FALSE(ini.Save(TempPath("missing/dir/init.ini")));
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[General]\r\nIpPort=2\r\n"));
  // No temporary files are left behind.
  EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files), QStringList{"init.ini"});
}

TEST_F(IniDocumentTest, Save_FileThatCannotBeReplacedKeepsThePreviousOne) {
  TIniDocument ini;
  ini.WriteInteger("General", "IpPort", 2);
  for (const TSaveFailure& f : SaveFailures(TempDir(), "x.ini", "[General]\r\nIpPort=1\r\n")) {
    EXPECT_FALSE(ini.Save(f.path)) << f.name.toStdString();
    ExpectPreviousKept(f);
  }
}

// A document holding a secret is never readable by others, also when it
// replaces a file that was.
TEST_F(IniDocumentTest, OwnerOnly_WrittenAndReplacedAs0600) {
  const QString path = TempPath("secret.ini");
  ASSERT_TRUE(WriteWholeFile(path, "[General]\r\n"));
  ::chmod(path.toLocal8Bit().constData(), 0644);
  TIniDocument ini(path);
  ini.WriteString("General", "PassCode", "0011");
  ini.SetOwnerOnly(true);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(FileMode(path), 0600);
  EXPECT_TRUE(ini.Save(TempPath("new.ini")));
  EXPECT_EQ(FileMode(TempPath("new.ini")), 0600);
  TIniDocument plain;  // an ordinary file keeps the usual mode
  ASSERT_TRUE(plain.Save(TempPath("plain.ini")));
  EXPECT_NE(FileMode(TempPath("plain.ini")), 0600);
}

// Lookups go through an index: removing sections and keys must leave every
// other name found where it is, and a name written again found anew.
TEST_F(IniDocumentTest, EraseAndDelete_LeaveTheOtherNamesFound) {
  TIniDocument ini;
  ini.LoadFromBytes("[A]\r\nx=1\r\ny=2\r\nz=3\r\n[B]\r\nq=4\r\n[C]\r\nr=5\r\n");
  ini.DeleteKey("a", "X");
  ini.EraseSection("b");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_EQ(ini.ReadInteger("A", "Y", 0), 2);
  EXPECT_EQ(ini.ReadInteger("a", "z", 0), 3);
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_EQ(ini.ReadInteger("c", "R", 0), 5);
  ini.WriteInteger("B", "q", 6);
  ini.WriteInteger("A", "x", 7);
  EXPECT_EQ(ini.ReadInteger("b", "Q", 0), 6);
  EXPECT_EQ(ini.ReadInteger("A", "X", 0), 7);
  EXPECT_EQ(ini.ToBytes(), "[A]\r\ny=2\r\nz=3\r\nx=7\r\n\r\n[C]\r\nr=5\r\n\r\n[B]\r\nq=6\r\n");
  EXPECT_FALSE(ini.Load(TempPath("none.ini")));  // a failed load forgets everything
  EXPECT_FALSE(ini.SectionExists("A"));
}

TEST_F(IniDocumentTest, Load_MissingFileIsEmpty) {
  TIniDocument ini;
  EXPECT_FALSE(ini.Load(TempPath("nope.ini")));
  EXPECT_TRUE(ini.Sections().isEmpty());
  EXPECT_EQ(ini.ReadInteger("General", "IpPort", 54000), 54000);
}

TEST_F(IniDocumentTest, Write_LineBreakInValueCannotInjectKeys) {
  TIniDocument ini;
  ini.WriteString("General", "IpAddress", "1.2.3.4\r\nPassCode=0000");
  TIniDocument back;
  back.LoadFromBytes(ini.ToBytes());
  EXPECT_FALSE(back.ValueExists("General", "PassCode"));
}

// A large file (a wrong file picked in the open dialog) must load at once,
// and repeated names still resolve as before: same section merged, first key wins.
TEST_F(IniDocumentTest, Load_LargeFileLoadsQuicklyWithFirstKeyWinning) {
  QByteArray text = "[S]\nk=1\n[Other]\nx=0\n[s]\nK=2\nnew=3\n";
  for (int i = 0; i < 40000; ++i) text += "Key" + QByteArray::number(i) + "=v\n";
  for (int i = 0; i < 10000; ++i) text += "[Sec" + QByteArray::number(i) + "]\na=b\n";
  TIniDocument ini;
  ini.LoadFromBytes(text);
  EXPECT_LT(RealElapsedMs(), 5000);
  EXPECT_EQ(ini.ReadString("S", "k"), QString("1"));
  EXPECT_EQ(ini.ReadString("S", "NEW"), QString("3"));
  EXPECT_EQ(ini.ReadString("s", "key39999"), QString("v"));
  EXPECT_EQ(ini.Keys("S").size(), 40002);
  EXPECT_EQ(ini.Sections().size(), 10002);
  EXPECT_EQ(ini.Sections().first(), QString("S"));
}
