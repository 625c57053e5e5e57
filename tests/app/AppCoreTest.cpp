// Guards the settings file and the identity rules: a first start that loses or
// garbles init.ini, or a device accepted or refused on the wrong firmware.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "HexUtils.h"
#include "TAppSecrets.h"
#include "TAppSettings.h"
#include "TDeviceInfo.h"
#include "TIniDocument.h"
#include "TSimDevice.h"
#include "TestSupport.h"

using AppSettings = TLumoTest;

// A missing init.ini gives the in-memory defaults checked here, with TCP (CommInterface 1) to the
// factory address. Loading also creates the file with a fixed set of General keys.
TEST_F(AppSettings, FirstStartWithoutFile_CreatesKeysAndDefaultPassCode) {
  const QString path = TempPath("init.ini");
  const TAppSettings s = LoadAppSettingsFile(path);
  EXPECT_EQ(s.Serialport, 1);
  EXPECT_EQ(s.IpPort, 54000);
  EXPECT_EQ(s.CommInterface, 1);
  EXPECT_EQ(s.IpAddress, "192.168.1.50");
  EXPECT_TRUE(s.AsciiSafe);
  EXPECT_EQ(s.PassCode.value_or(QString()), TAppSecrets::Current().DefaultPassCode);

  TIniDocument ini(path);
  // Each key that first start writes, with its value. ReadInteger's fallback of -1 makes a missing
  // key fail the value check as well as ValueExists.
  const struct {
    const char* key;
    int value;
  } kWritten[] = {{"BrillianceControlEnable", 0},
                  {"EnableMulticoder", 0},
                  {"EnableStereocoder", 0},
                  {"AsciiSafe", 1},
                  {"Allow_875_AF", 0},
                  {"US_PTY", 0}};
  for (const auto& k : kWritten) {
    EXPECT_TRUE(ini.ValueExists("General", k.key)) << k.key;
    EXPECT_EQ(ini.ReadInteger("General", k.key, -1), k.value) << k.key;
  }
  // The passcode is not kept as typed. It must equal PassCodeToStored of the default, in lower
  // case and eight characters long.
  const QString stored = ini.ReadString("General", "PassCode");
  EXPECT_EQ(stored, PassCodeToStored(TAppSecrets::Current().DefaultPassCode));
  EXPECT_EQ(stored, stored.toLower());
  EXPECT_EQ(stored.size(), 8);
  // Nothing but the listed keys: the connection keys wait for a save.
  EXPECT_FALSE(ini.ValueExists("General", "IpPort"));
}

// Key lookup ignores case, so the lower-case enablestereocoder counts as present and loading must
// not append a second entry. Counting "tereocoder" catches a second entry in either spelling, and
// the existing line keeps its own text.
TEST_F(AppSettings, LowerCaseKeyCountsAsPresent_NotWrittenAgain) {
  const QString path = TempPath("init.ini");
  ASSERT_TRUE(
      WriteWholeFile(path, "[General]\r\nenablestereocoder=1\r\nBrillianceControlEnable=1\r\n"));
  const TAppSettings s = LoadAppSettingsFile(path);
  EXPECT_TRUE(s.BrillianceEnabled);
  const QByteArray text = ReadWholeFile(path);
  EXPECT_EQ(text.count("tereocoder"), 1) << text.constData();
  EXPECT_TRUE(text.contains("enablestereocoder=1"));
}

TEST_F(AppSettings, CommInterfaceOutOfRange_TakenAsSerial) {
  const struct {
    const char* value;
    int expected;
  } kCases[] = {{"7", 0}, {"2", 2}, {"1", 1}, {"-1", -1}, {"x", 0}};
  // 1 and 2 come back as given, and so does -1. The out-of-range 7 and the non-number x both
  // become 0, the serial interface.
  for (const auto& c : kCases) {
    const QString path = TempPath(QStringLiteral("ci%1.ini").arg(c.value));
    WriteWholeFile(path, QByteArray("[General]\r\nCommInterface=") + c.value + "\r\n");
    EXPECT_EQ(LoadAppSettingsFile(path).CommInterface, c.expected) << c.value;
  }
}

// A first start offers TCP to the device's factory address; a file that
// holds a connection keeps it, serial included.
TEST_F(AppSettings, ConnectionAtStart_TcpToFactoryAddressUnlessTheFileHoldsOne) {
  const QString factory = QStringLiteral("192.168.1.50");
  // Each case holds the file text and the interface and address that loading must yield. Only
  // PassCode and US_PTY still gives TCP, while a saved Serialport or IpAddress without an
  // interface key gives 0. A blank or spaces-only address falls back to the factory address.
  const struct {
    const char* name;
    QByteArray file;  // empty: no file
    int interface;
    QString address;
  } kCases[] = {
      {"no file", {}, 1, factory},
      {"first start ended before a save", "[General]\r\nUS_PTY=0\r\nPassCode=0badc0de\r\n", 1,
       factory},
      {"serial port saved, no interface key", "[General]\r\nSerialport=3\r\n", 0, factory},
      {"address alone", "[General]\r\nIpAddress=10.1.2.3\r\n", 0, "10.1.2.3"},
      {"serial saved with an empty address", "[General]\r\nCommInterface=0\r\nIpAddress=\r\n", 0,
       factory},
      {"TCP without an address", "[General]\r\nCommInterface=1\r\nIpAddress= \r\n", 1, factory},
      {"UDP saved", "[General]\r\nCommInterface=2\r\nIpAddress=10.20.0.7\r\n", 2, "10.20.0.7"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // &c - kCases is the case's index, so each case loads its own file (0.ini, 1.ini and so on).
    // The no-file case writes nothing and leaves its path absent.
    const QString path = TempPath(QStringLiteral("%1.ini").arg(&c - kCases));
    if (!c.file.isEmpty()) {
      ASSERT_TRUE(WriteWholeFile(path, c.file));
    }
    const TAppSettings s = LoadAppSettingsFile(path);
    EXPECT_EQ(s.CommInterface, c.interface);
    EXPECT_EQ(s.IpAddress, c.address);
    // The defaults are shown, not written: only a connect saves a connection.
    TIniDocument ini(path);
    // After loading, a key may be in the file only if the case's own text held it. So loading
    // never adds CommInterface or IpAddress.
    for (const char* key : {"CommInterface", "IpAddress"})
      EXPECT_TRUE(c.file.contains(key) || !ini.ValueExists("General", key)) << key;
  }
  EXPECT_EQ(FactoryDeviceAddress(), factory);
}

TEST_F(AppSettings, StoredPassCodeForms_DecodeToFieldText) {
  const QString def = TAppSecrets::Current().DefaultPassCode;
  const struct {
    QString stored;
    std::optional<QString> expected;
  } kCases[] = {
      {PassCodeToStored("1234"), QString("1234")},
      {PassCodeToStored("12"), QString("12")},    // kept as decrypted, not padded
      {PassCodeToStored("abcd"), def},            // no number
      {QStringLiteral("zz11"), def},              // not hex at all
      {PassCodeToStored("12345"), std::nullopt},  // out of range: field keeps its text
  };
  // Decoding returns the field text. A stored number comes back as written, "12" unpadded. Text
  // with no number, or not hex at all, gives the default passcode, and "12345" gives nullopt.
  for (const auto& c : kCases)
    EXPECT_EQ(PassCodeFromStored(c.stored), c.expected) << c.stored.toStdString();
  // The five-digit code still encodes, to ten characters, so the nullopt above comes from decoding
  // and not from a failed encode.
  EXPECT_EQ(PassCodeToStored("12345").size(), 10);
}

TEST_F(AppSettings, SaveAndStore_KeepOtherEntries) {
  const QString path = TempPath("init.ini");
  WriteWholeFile(path, "[General]\r\nUS_PTY=1\r\n[Other]\r\nx=y\r\n");
  // Fields as read back below: address, port, interface, serial port, then WindowPos H and V.
  TSavedConnection c{"10.0.0.7", 54001, 1, 4, 12, 34};
  ASSERT_TRUE(SaveAppSettingsFile(path, c));
  ASSERT_TRUE(StorePassCodeFile(path, "0042"));
  TIniDocument ini(path);
  EXPECT_EQ(ini.ReadString("General", "IpAddress"), "10.0.0.7");
  EXPECT_EQ(ini.ReadInteger("General", "IpPort", 0), 54001);
  EXPECT_EQ(ini.ReadInteger("General", "CommInterface", 0), 1);
  EXPECT_EQ(ini.ReadInteger("General", "Serialport", 0), 4);
  EXPECT_EQ(ini.ReadInteger("WindowPos", "H", 0), 12);
  EXPECT_EQ(ini.ReadInteger("WindowPos", "V", 0), 34);
  EXPECT_EQ(ini.ReadString("Other", "x"), "y");
  // The passcode keeps its leading zeros through store and decode. The unrelated [Other] entry
  // survives both writes.
  EXPECT_EQ(PassCodeFromStored(ini.ReadString("General", "PassCode")), QString("0042"));
}

// init.ini holds the stored passcode: whichever writer touches it leaves it
// readable by its owner only, also over a file that was world-readable.
TEST_F(AppSettings, EveryWriter_LeavesTheFileOwnerOnly) {
  const QString path = TempPath("init.ini");
  struct {
    const char* name;
    std::function<void()> write;
  } const writers[] = {
      {"first start creates it", [&] { LoadAppSettingsFile(path); }},
      {"connection saved", [&] { ASSERT_TRUE(SaveAppSettingsFile(path, TSavedConnection{})); }},
      {"passcode stored", [&] { ASSERT_TRUE(StorePassCodeFile(path, "1234")); }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // The mode is loosened to 0644 before each writer whenever the file exists. So each writer
    // must set 0600 itself and cannot rely on the mode an earlier writer left.
    if (QFile::exists(path)) ::chmod(QFile::encodeName(path).constData(), 0644);
    w.write();
    EXPECT_EQ(FileMode(path), 0600);
  }
}

TEST_F(AppSettings, SaveThatFails_KeepsThePreviousFile) {
  const QByteArray before = "[General]\r\nIpAddress=10.1.1.1\r\nPassCode=0badc0de\r\n";
  // SaveFailures yields one prepared failure per case, each over a file holding before. Both
  // writers must return false, and the earlier content must remain.
  for (const TSaveFailure& f : SaveFailures(TempDir(), "init.ini", before)) {
    EXPECT_FALSE(SaveAppSettingsFile(f.path, TSavedConnection{"10.9.9.9", 1, 1, 1, 0, 0}));
    EXPECT_FALSE(StorePassCodeFile(f.path, "4321"));
    ExpectPreviousKept(f);
  }
}

TEST_F(AppSettings, UnreadableFile_NotOverwritten) {
  const QString path = TempPath("init.ini");
  WriteWholeFile(path, "[General]\r\nIpAddress=10.1.1.1\r\nMine=keep\r\n");
  QFile::setPermissions(path, QFileDevice::WriteOwner);  // unreadable
  // A user who can still open a write-only file cannot make it unreadable, so the test is skipped
  // for such a user.
  if (QFile(path).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as a user who reads anything";
  // Loading an unreadable file must not replace it with defaults, and the save after it must
  // refuse.
  LoadAppSettingsFile(path);
  EXPECT_FALSE(SaveAppSettingsFile(path, TSavedConnection{}));
  // Read access comes back first, only so that the content check can open the file.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_TRUE(ReadWholeFile(path).contains("Mine=keep"));
}

// Where init.ini goes: a build folder keeps it beside the program, an installed
// copy (even one root can write into) sends it to the user's folder.
TEST_F(AppSettings, IniPlace_BuildFolderBesideInstalledCopyInUserFolder) {
  const QString cfg = TempPath("home/.config");
  const QString build = TempPath("build/src/app");
  const QString usrBin = TempPath("root/usr/bin");
  QDir().mkpath(build);
  QDir().mkpath(usrBin);
  QDir().mkpath(TempPath("root/usr/share/applications"));
  // The desktop entry puts usr/bin in a tree shaped like an installed copy. The build folder has
  // no such entry.
  QFile(TempPath("root/usr/share/applications/lumotune.desktop")).open(QIODevice::WriteOnly);

  EXPECT_EQ(IniPathFor(build, cfg), build + "/init.ini");
  EXPECT_EQ(IniPathFor(usrBin, cfg), cfg + "/lumotune/init.ini");
  EXPECT_FALSE(QFileInfo::exists(cfg)) << "choosing a place creates nothing";

  // A file someone put beside the installed program is still the one used.
  QFile(usrBin + "/init.ini").open(QIODevice::WriteOnly);
  // An init.ini already beside the program wins over the user folder.
  EXPECT_EQ(IniPathFor(usrBin, cfg), usrBin + "/init.ini");
}

TEST(AppVersion, Caption_TwoBlanksAndFourParts) {
  // Two blanks separate the product name from "Ver.", followed by all four version parts.
  EXPECT_EQ(MainCaption({1, 2, 3, 4}), "Lumotune  Ver. 1.2.3.4");
  const TExeVersion v = GetExeVersion();
  EXPECT_EQ(MainCaption(v), QStringLiteral("Lumotune  Ver. %1.%2.%3.%4")
                                .arg(LUMOTUNE_VERSION_MAJOR)
                                .arg(LUMOTUNE_VERSION_MINOR)
                                .arg(LUMOTUNE_VERSION_PATCH)
                                .arg(LUMOTUNE_VERSION_TWEAK));
}

namespace {
// Wraps the simulated device's identity record in a reply line, the form DecodeIdentityReply
// reads.
QByteArray InfoLine(const TSimDevice& dev) {
  return TSimDevice::ReplyLine(1, 0, 0, dev.InfoRecord());
}
}  // namespace

TEST(Identity, FirmwareVersions_AcceptedOnlyForRelease31And32) {
  const struct {
    std::array<uint8_t, 4> fw;
    int number;
    TIdentityReply::TKind kind;
  } kCases[] = {
      {{3, 1, 0, 5}, 3105, TIdentityReply::Accepted},
      {{3, 1, 0, 7}, 3107, TIdentityReply::Accepted},
      {{3, 2, 0, 0}, 3200, TIdentityReply::Accepted},
      {{3, 1, 12, 0}, 3220, TIdentityReply::Accepted},  // parts weighted, not packed
      {{3, 3, 0, 0}, 3300, TIdentityReply::BadFirmware},
      {{3, 0, 9, 9}, 3099, TIdentityReply::BadFirmware},
  };
  for (const auto& c : kCases) {
    TSimDevice dev;
    dev.Firmware = c.fw;
    const TIdentityReply r = DecodeIdentityReply(InfoLine(dev));
    EXPECT_EQ(r.Kind, c.kind) << c.number;
    // FirmwareNumber weights the four parts by 1000, 100, 10 and 1. So {3,1,12,0} gives 3000 + 100
    // + 120 = 3220 (accepted), while 3300 and 3099 are refused.
    EXPECT_EQ(r.Record.FirmwareNumber(), c.number);
  }
}

TEST(Identity, AcceptedRecord_LinesInOrderWithFixedWidths) {
  TSimDevice dev;
  dev.Product = "LUMO FM-4";
  dev.Serial = "SN-1";
  dev.McuId = 0x0B;
  dev.Firmware = {3, 2, 0, 1};
  dev.ProcFirmware = {1, 4, 2, 0};
  dev.HardwareRev = 2;
  dev.BootloaderRev = 13;
  dev.ModelFlags = 0x41;
  // The lines come in a fixed order and fixed widths: two blanks before the product, 18 blanks
  // before the serial, and the MCU Id as two upper-case hex digits.
  const TIdentityReply r = DecodeIdentityReply(InfoLine(dev));
  ASSERT_EQ(r.Kind, TIdentityReply::Accepted);
  EXPECT_EQ(r.Lines, (QStringList{"  LUMO FM-4", "System Fw:3.2.0.1", "Processor Fw:1.4.2.0",
                                  "Hardware rev:2", "Bootloader rev:13",
                                  "Serial:" + QString(18, ' ') + "SN-1", "MCU Id:0B"}));
  // ModelFlags 0x41 marks an RDS generator and an MPX model, but not a TV model.
  EXPECT_TRUE(r.Record.HasRdsGenerator());
  EXPECT_TRUE(r.Record.IsMpx());
  EXPECT_FALSE(r.Record.IsTV());
}

TEST(Identity, LayoutOtherThan3_Incompatible) {
  TSimDevice dev;
  dev.Layout = 2;
  EXPECT_EQ(DecodeIdentityReply(InfoLine(dev)).Kind, TIdentityReply::Incompatible);
}

TEST(Identity, OlderLayout_FirmwareRevisionAndProductName) {
  // A bare 50-byte record, built without TSimDevice, with the product text in its first eleven
  // bytes.
  QByteArray rec(50, '\0');
  rec.replace(0, 11, " lumo old \x01");
  rec[11] = 0x44;
  rec[12] = 0x15;
  rec[13] = 0x2E;
  rec[14] = 0x00;  // 3020100
  const TIdentityReply r = DecodeIdentityReply(TSimDevice::ReplyLine(1, 0, 0, rec));
  EXPECT_EQ(r.Kind, TIdentityReply::OldLayout);
  // The product name comes out trimmed and in upper case, without the trailing control byte.
  EXPECT_EQ(r.Lines, (QStringList{"Firmware revision:03.02.01.00", "Product name:LUMO OLD"}));
  EXPECT_FALSE(r.Record.HasProcessor());
}
