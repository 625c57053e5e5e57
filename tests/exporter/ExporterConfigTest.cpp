// Guards what the exporter watches and with which passcode: a device list
// read wrong, a passcode taken from the command line or from a file others
// can read, or one device's passcode used for another.

#include <QFile>

#include "TExporterConfig.h"
#include "TestSupport.h"

namespace {
class ExporterConfig : public TLumoTest {
 protected:
  bool Parse(const QStringList& args, TExporterConfig& c) {
    bool help = false;
    return ParseExporterArgs(args, Env, 7391, c, Why, help);
  }
  QString WriteFile(const QString& name, const QByteArray& text, QFile::Permissions perms) {
    const QString path = TempPath(name);
    WriteWholeFile(path, text);
    QFile::setPermissions(path, perms);
    return path;
  }
  QProcessEnvironment Env;
  QString Why;
};
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kWorldReadable = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;
}  // namespace

TEST_F(ExporterConfig, Targets_ParsedWithDefaultsOrRefused) {
  TExporterConfig c;
  ASSERT_TRUE(Parse({"--device", "north=tcp:10.0.0.7", "--device=south=udp:[::1]:6000", "--device",
                     "lab=serial:/dev/ttyUSB0", "--listen", "0.0.0.0:9500", "--timeout", "3000"},
                    c))
      << qPrintable(Why);
  ASSERT_EQ(c.Devices.size(), 3);
  EXPECT_EQ(c.Devices[0].Describe(), "tcp:10.0.0.7:54000");
  EXPECT_EQ(c.Devices[1].Describe(), "udp:::1:6000");
  EXPECT_EQ(c.Devices[2].Describe(), "serial:/dev/ttyUSB0");
  EXPECT_EQ(c.ListenAddress, QHostAddress(QStringLiteral("0.0.0.0")));
  EXPECT_EQ(c.ListenPort, 9500);
  EXPECT_EQ(c.SilentMs, 3000);

  TExporterConfig d;
  ASSERT_TRUE(Parse({"--device", "a=tcp:127.0.0.1:1"}, d));
  EXPECT_EQ(d.ListenAddress, QHostAddress(QHostAddress::LocalHost)) << "loopback unless told";
  EXPECT_EQ(d.ListenPort, 9433);

  const QList<QStringList> kBad = {
      {},
      {"--device", "a"},
      {"--device", "a=ftp:host"},
      {"--device", "a=tcp:"},
      {"--device", "a=tcp:host:99999"},
      {"--device", "bad name=tcp:host"},
      {"--device", "a\"}=tcp:host"},
      {"--device", "a=tcp:h1", "--device", "a=tcp:h2"},
      {"--device", "a=tcp:h", "--listen", "nowhere"},
      {"--device", "a=tcp:h", "--timeout", "5"},
      {"--device", "a=tcp:h", "--bogus"},
      {"--device", "a=tcp:h", "extra"},
      {"--device"},
  };
  for (const QStringList& args : kBad) {
    TExporterConfig e;
    Why.clear();
    EXPECT_FALSE(Parse(args, e)) << qPrintable(args.join(' '));
    EXPECT_FALSE(Why.isEmpty()) << qPrintable(args.join(' '));
  }
}

TEST_F(ExporterConfig, PassCodes_FromFileOrEnvironmentNeverCommandLine) {
  TExporterConfig c;
  EXPECT_FALSE(Parse({"--device", "a=tcp:h", "--passcode", "1234"}, c));
  EXPECT_TRUE(Why.contains("LUMOTUNE_PASSCODE")) << qPrintable(Why);

  const QString devices = WriteFile("devices",
                                    "# sites\n"
                                    "north  tcp:10.0.0.7        1111  # own code\n"
                                    "\n"
                                    "south  tcp:10.0.0.8:54001\n"
                                    "lab    serial:/dev/ttyUSB0\n",
                                    kOwnerOnly);
  Env.insert("LUMOTUNE_PASSCODE_SOUTH", "2222");
  Env.insert("LUMOTUNE_PASSCODE_NORTH", "9999");  // the file's own code wins
  Env.insert("LUMOTUNE_PASSCODE", "3333");
  TExporterConfig f;
  ASSERT_TRUE(Parse({"--devices", devices, "--device", "west-1.b=udp:h"}, f)) << qPrintable(Why);
  ASSERT_EQ(f.Devices.size(), 4);
  EXPECT_EQ(f.Devices[0].PassCode, 1111);
  EXPECT_EQ(f.Devices[1].PassCode, 2222);
  EXPECT_EQ(f.Devices[2].PassCode, 3333);
  EXPECT_EQ(PassCodeVariable("west-1.b"), "LUMOTUNE_PASSCODE_WEST_1_B");

  // A shared passcode file beats LUMOTUNE_PASSCODE; nothing at all: the factory code.
  const QString code = WriteFile("code", "4444\n", kOwnerOnly);
  TExporterConfig g;
  ASSERT_TRUE(Parse({"--device", "lab=tcp:h", "--passcode-file", code}, g)) << qPrintable(Why);
  EXPECT_EQ(g.Devices[0].PassCode, 4444);
  Env = QProcessEnvironment();
  TExporterConfig h;
  ASSERT_TRUE(Parse({"--device", "lab=tcp:h"}, h));
  EXPECT_EQ(h.Devices[0].PassCode, 7391);
}

TEST_F(ExporterConfig, SecretFilesOthersCanRead_Refused) {
  const QString sharedDevices = WriteFile("devices", "north tcp:h 1111\n", kWorldReadable);
  const QString sharedCode = WriteFile("code", "1111\n", kWorldReadable);
  const QString plainList = WriteFile("list", "north tcp:h\n", kWorldReadable);
  const QString badCode = WriteFile("bad", "12345\n", kOwnerOnly);
  TExporterConfig c;
  EXPECT_FALSE(Parse({"--devices", sharedDevices}, c));
  EXPECT_TRUE(Why.contains("chmod 600")) << qPrintable(Why);
  EXPECT_FALSE(Parse({"--device", "a=tcp:h", "--passcode-file", sharedCode}, c));
  EXPECT_TRUE(Why.contains("chmod 600")) << qPrintable(Why);
  EXPECT_FALSE(Parse({"--device", "a=tcp:h", "--passcode-file", badCode}, c));
  EXPECT_FALSE(Why.contains("12345")) << "a passcode is never echoed";
  EXPECT_FALSE(Parse({"--devices", TempPath("missing")}, c));
  Env.insert("LUMOTUNE_PASSCODE", "abcd");
  EXPECT_FALSE(Parse({"--device", "a=tcp:h"}, c));

  // A device list without passcodes may be readable by all.
  Env = QProcessEnvironment();
  TExporterConfig ok;
  EXPECT_TRUE(Parse({"--devices", plainList}, ok)) << qPrintable(Why);
}

TEST_F(ExporterConfig, Relays_OnLoopbackForTcpAndSerialOrRefusedWithReason) {
  const QString devices = WriteFile("relayed",
                                    "north tcp:10.0.0.7 1111 relay=127.0.0.1:54001\n"
                                    "lab   serial:/dev/ttyUSB0 relay=[::1]:54002\n"
                                    "south udp:10.0.1.7\n",
                                    kOwnerOnly);
  TExporterConfig c;
  ASSERT_TRUE(Parse({"--devices", devices, "--relay-idle", "90s"}, c)) << qPrintable(Why);
  ASSERT_EQ(c.Devices.size(), 3);
  EXPECT_TRUE(c.Devices[0].HasRelay);
  EXPECT_EQ(c.Devices[0].RelayPort, 54001);
  EXPECT_EQ(c.Devices[0].PassCode, 1111);
  EXPECT_EQ(c.Devices[1].RelayAddress, QHostAddress(QHostAddress::LocalHostIPv6));
  EXPECT_FALSE(c.Devices[2].HasRelay);
  EXPECT_EQ(c.RelayIdleMs, 90000);

  TExporterConfig d;
  ASSERT_TRUE(
      Parse({"--device", "a=tcp:h", "--relay", "a=0.0.0.0:7000", "--relay-beyond-loopback"}, d))
      << qPrintable(Why);
  EXPECT_EQ(d.RelayIdleMs, 15 * 60 * 1000);
  EXPECT_EQ(d.Devices[0].RelayAddress, QHostAddress(QStringLiteral("0.0.0.0")));

  const struct {
    QStringList Args;
    const char* Says;
  } kBad[] = {
      {{"--device", "a=udp:h", "--relay", "a=127.0.0.1:7000"}, "UDP"},
      {{"--device", "a=tcp:h", "--relay", "a=0.0.0.0:7000"}, "--relay-beyond-loopback"},
      {{"--device", "a=tcp:h", "--relay", "b=127.0.0.1:7000"}, "no device named"},
      {{"--device", "a=tcp:h", "--relay", "a=127.0.0.1:7000", "--relay", "a=127.0.0.1:7001"},
       "two relays"},
      {{"--device", "a=tcp:h", "--device", "b=tcp:i", "--relay", "a=127.0.0.1:7000", "--relay",
        "b=127.0.0.1:7000"},
       "same relay port"},
      {{"--device", "a=tcp:h", "--relay", "a=host.example:7000"}, "ADDRESS:PORT"},
      {{"--device", "a=tcp:h", "--relay", "a"}, "NAME=ADDRESS:PORT"},
      {{"--device", "a=tcp:h", "--relay-idle", "0"}, "--relay-idle"},
      {{"--device", "a=tcp:h", "--relay-idle", "2d"}, "--relay-idle"},
  };
  for (const auto& b : kBad) {
    TExporterConfig e;
    Why.clear();
    EXPECT_FALSE(Parse(b.Args, e)) << qPrintable(b.Args.join(' '));
    EXPECT_TRUE(Why.contains(b.Says)) << qPrintable(Why);
  }
}

TEST_F(ExporterConfig, Inputs_OnLoopbackFromOptionsOrTheDevicesFileElseRefused) {
  const QString file =
      WriteFile("devices",
                "north tcp:10.0.0.7 input=127.0.0.1:54100 rt-file=/srv/np.txt\n"
                "south tcp:10.0.0.8 2468 relay=127.0.0.1:54001 input=127.0.0.1:0\n",
                kOwnerOnly);
  TExporterConfig c;
  ASSERT_TRUE(Parse({"--devices", file, "--device", "lab=serial:/dev/ttyUSB0", "--input",
                     "lab=[::1]:54102", "--rt-file", "lab=/srv/lab.txt"},
                    c))
      << qPrintable(Why);
  ASSERT_EQ(c.Devices.size(), 3);
  EXPECT_TRUE(c.Devices[0].HasInput);
  EXPECT_EQ(c.Devices[0].InputPort, 54100);
  EXPECT_EQ(c.Devices[0].RtFile, "/srv/np.txt");
  EXPECT_EQ(c.Devices[1].PassCode, 2468);
  EXPECT_TRUE(c.Devices[1].HasRelay && c.Devices[1].HasInput);
  EXPECT_EQ(c.Devices[1].InputPort, 0);
  EXPECT_EQ(c.Devices[2].InputAddress, QHostAddress(QHostAddress::LocalHostIPv6));
  EXPECT_EQ(c.Devices[2].RtFile, "/srv/lab.txt");

  const struct {
    QStringList args;
    const char* why;
  } kBad[] = {
      {{"--device", "a=tcp:h", "--input", "a=10.0.0.1:54100"}, "no login"},
      {{"--device", "a=tcp:h", "--input", "b=127.0.0.1:1"}, "no device named"},
      {{"--device", "a=tcp:h", "--input", "a=127.0.0.1:1", "--input", "a=127.0.0.1:2"},
       "two inputs"},
      {{"--device", "a=tcp:h", "--device", "b=tcp:h", "--input", "a=127.0.0.1:7", "--input",
        "b=127.0.0.1:7"},
       "same input port"},
      {{"--device", "a=tcp:h", "--input", "a"}, "NAME=ADDRESS:PORT"},
      {{"--device", "a=tcp:h", "--rt-file", "a="}, "one rt-file"},
  };
  for (const auto& b : kBad) {
    TExporterConfig x;
    EXPECT_FALSE(Parse(b.args, x)) << b.args.join(' ').toStdString();
    EXPECT_TRUE(Why.contains(b.why)) << Why.toStdString();
  }
  // Beyond loopback only when asked for.
  TExporterConfig open;
  EXPECT_TRUE(
      Parse({"--device", "a=tcp:h", "--input", "a=0.0.0.0:54100", "--input-beyond-loopback"}, open))
      << qPrintable(Why);
}
