// Guards the exporter's automation input below its sockets to the device:
// what a playout line becomes (entry, code page, cut), that a preset line
// sends what "preset activate" sends and a bad line sends nothing, and the
// answers a client gets while the device is down, logged in or held by a
// relayed client.
#include <QFile>
#include <QTcpSocket>

#include "RdsBlocks.h"
#include "TAutomationInput.h"
#include "TInputLine.h"
#include "TSimFactory.h"
#include "XferFixture.h"

namespace {

TEST(InputLine, Lines_ParsedToTheirCommand) {
  const QString zoe = QStringLiteral("Zo\u00EB Br\u00FChl \u2013 Caf\u00E9 Noir");
  const struct {
    QByteArray line;
    TInputCommand::TKind kind;
    int entry;
    QString textOrError;
  } kCases[] = {
      {"RT=" + zoe.toUtf8(), TInputCommand::RadioText, 1, zoe},
      {"PS=NEWS", TInputCommand::Ps, 1, "NEWS"},
      {"rt7=Traffic\r", TInputCommand::RadioText, 7, "Traffic"},
      {"PS24=LONGER THAN EIGHT", TInputCommand::Ps, 24, "LONGER T"},
      {"RT=", TInputCommand::RadioText, 1, ""},  // clears it on purpose
      {"Artist - Title", TInputCommand::RadioText, 1, "Artist - Title"},
      {"PRESET=5", TInputCommand::Preset, 5, ""},
      {"PRESET= 18 ", TInputCommand::Preset, 18, ""},
      {"RT25=x", TInputCommand::Invalid, 0, "entry out of range (1-24)"},
      {"PS0=x", TInputCommand::Invalid, 0, "entry out of range (1-24)"},
      {"PRESET=19", TInputCommand::Invalid, 0, "preset out of range (0-18)"},
      {"PRESET=five", TInputCommand::Invalid, 0, "preset out of range (0-18)"},
      {"VOLUME=11", TInputCommand::Invalid, 0, "unknown command"},
      {"  ", TInputCommand::Invalid, 0, "empty line"},
      {QByteArray(1025, 'a'), TInputCommand::Invalid, 0, "line longer than 1024 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line.left(40).toStdString());
    const TInputCommand got = ParseInputLine(c.line);
    EXPECT_EQ(got.Kind, c.kind);
    if (c.kind == TInputCommand::Invalid) {
      EXPECT_EQ(got.Error, c.textOrError);
    } else {
      EXPECT_EQ(got.Entry, c.entry);
      EXPECT_EQ(got.Text, c.textOrError);
    }
  }
}

// What the code page cannot carry, and RadioText over its 64 characters.
TEST(InputLine, Texts_FoldedToTheCodePageAndCutAtABlank) {
  const QString words =
      QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running");
  const struct {
    int type;
    QString in, out;
  } kCases[] = {
      {kRdsRadioText, QStringLiteral("Zo\u00EB \u2013 \u20AC"),
       QStringLiteral("Zo\u00EB \u2013 \u20AC")},
      {kRdsRadioText, QStringLiteral("Erd\u0151s \u0141\u00F3d\u017A"),
       QStringLiteral("Erdos ?\u00F3dz")},
      {kRdsRadioText, QStringLiteral("\uFB01ne \u2713 \U0001F3B5!"), QStringLiteral("fine ? ?!")},
      {kRdsRadioText, QStringLiteral("a\tb\u0007c\u0085d"), QStringLiteral("abcd")},
      {kRdsRadioText, words + QStringLiteral(" fast"), words},  // 64 + " fast": cut at the blank
      {kRdsRadioText, QString(70, QLatin1Char('x')), QString(64, QLatin1Char('x'))},
      {kRdsPs, QStringLiteral("\u0141\u00F3d\u017A FM"), QStringLiteral("?\u00F3dz FM")},
  };
  ASSERT_EQ(words.size(), 64);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in.toStdString());
    EXPECT_EQ(FitRdsText(c.type, c.in), c.out);
  }
}

class AutomationApply : public XferTest {
 protected:
  bool Apply(const QByteArray& line, QString& error) {
    return TAutomationInput::Apply(session, ParseInputLine(line), true, error);
  }
};

TEST_F(AutomationApply, PresetLine_SameFramesAsPresetActivate) {
  QList<QByteArray> frames[2];
  for (int way = 0; way < 2; ++way) {
    LoadFactoryData(bench.Device);
    // As both front ends read it before a preset goes on air.
    ASSERT_TRUE(session.ReadProcessor());
    session.TakeProcessorRead();
    const QByteArray onAirBefore = bench.Device.Presets[0];
    TakeFrames();
    QString error;
    if (way == 0)
      EXPECT_TRUE(Apply("PRESET=5", error)) << error.toStdString();
    else
      EXPECT_EQ(session.ActivatePreset(5), TPresetManager::TActivate::Done);
    frames[way] = TakeFrames();
    EXPECT_NE(bench.Device.Presets[0], onAirBefore);
    EXPECT_EQ(uint8_t(bench.Device.Presets[0][2]), 5) << "list index 5 is on air";
  }
  EXPECT_FALSE(frames[0].isEmpty());
  EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(AutomationApply, BadLinesAndMissingParts_ErrorAndNothingSent) {
  bench.Device.ModelFlags = 0x40;  // no RDS encoder
  ASSERT_EQ(session.Identify(), TIdentifyResult::Accepted);
  TakeFrames();
  const struct {
    QByteArray line;
    QString error;
  } kCases[] = {
      {"VOLUME=11", "unknown command"},
      {"RT30=x", "entry out of range (1-24)"},
      {"PS=NEWS", "the device has no RDS encoder"},
  };
  for (const auto& c : kCases) {
    QString error;
    EXPECT_FALSE(Apply(c.line, error));
    EXPECT_EQ(error, c.error);
  }
  QString error;
  EXPECT_FALSE(TAutomationInput::Apply(session, ParseInputLine("PRESET=5"), false, error));
  EXPECT_EQ(error, QStringLiteral("the presets were not read"));
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{});
  EXPECT_TRUE(bench.Device.Blocks.isEmpty());
}

// The input's answers over a loopback socket, with the worker's part played
// by the test: the states it sets and the commands it takes.
class AutomationInputTest : public TLumoRealTimeTest {
 protected:
  void SetUp() override {
    TLumoRealTimeTest::SetUp();
    QString why;
    ASSERT_TRUE(input.Listen(QHostAddress::LocalHost, 0, why)) << why.toStdString();
    input.OnLog = [this](const QString& t) { log << t; };
    input.OnResult = [this](const TInputCommand& c, TAutomationInput::TResult r) {
      results << QStringLiteral("%1 %2").arg(c.Describe()).arg(int(r));
    };
    client.connectToHost(QHostAddress::LocalHost, input.Port());
    ASSERT_TRUE(client.waitForConnected(2000));
  }
  void Send(const QByteArray& bytes) {
    client.write(bytes);
    client.flush();
    Pump(50);
  }
  void Pump(int ms) {
    const int64_t end = qt.TickCount() + ms;
    while (qt.TickCount() < end) qt.ProcessMessages(5);
  }
  QList<QByteArray> Answers() {
    Pump(50);
    QList<QByteArray> a;
    while (client.canReadLine()) a << client.readLine().trimmed();
    return a;
  }
  // What the worker does with each command: applies it, here with result ok.
  QStringList ApplyAll(bool ok = true) {
    QStringList taken;
    while (input.HasPending()) {
      const TAutomationInput::TPending p = input.TakeNext();
      taken << p.Command.Describe();
      input.Finish(p, ok, ok ? QString() : QStringLiteral("the device did not confirm the block"));
    }
    return taken;
  }

  TAutomationInput input;
  QTcpSocket client;
  QStringList log, results;
};

TEST_F(AutomationInputTest, Answers_InTheOrderOfTheLinesWhateverTheState) {
  input.SetState(TAutomationInput::TState::Down);
  Send("RT=song\n");
  EXPECT_EQ(Answers(), QList<QByteArray>{"ERR device down"});
  EXPECT_FALSE(input.HasPending());

  input.SetState(TAutomationInput::TState::Up);
  // The first waits for the worker; the bad line behind it is answered after it.
  Send("RT=one\nVOLUME=11\nPS=NEWS\n");
  EXPECT_EQ(Answers(), QList<QByteArray>{});
  EXPECT_EQ(ApplyAll(), (QStringList{"RT 1", "PS 1"}));
  EXPECT_EQ(Answers(), (QList<QByteArray>{"OK", "ERR unknown command", "OK"}));
  EXPECT_TRUE(log.contains("input: a line refused: unknown command"))
      << log.join('\n').toStdString();

  // Lines for one entry faster than the device takes them: the latest wins.
  Send("RT=a\nRT=b\nPRESET=2\nRT=c\n");
  EXPECT_EQ(ApplyAll(), (QStringList{"PRESET 2", "RT 1"}));
  EXPECT_EQ(Answers(), (QList<QByteArray>{"SUPERSEDED", "SUPERSEDED", "OK", "OK"}));

  // A failure is answered with its reason and logged once.
  Send("RT=d\n");
  ApplyAll(false);
  EXPECT_EQ(Answers(), QList<QByteArray>{"ERR the device did not confirm the block"});
  EXPECT_EQ(log.filter("RT 1 failed").size(), 1);
}

TEST_F(AutomationInputTest, RelayedClient_QueuedThenAppliedInOrderAfterTheLogin) {
  input.SetState(TAutomationInput::TState::Up);
  Send("RT=waiting\n");  // arrived before the relay client came
  input.SetState(TAutomationInput::TState::Held);
  Send("PS=NEWS\nPRESET=5\n");
  EXPECT_EQ(Answers(), (QList<QByteArray>{"QUEUED", "QUEUED", "QUEUED"}));
  // The login after the relayed session still holds them; a failed one too.
  input.SetState(TAutomationInput::TState::Connecting);
  input.SetState(TAutomationInput::TState::Down, QStringLiteral("no reply for 2000 ms"));
  Send("RT=late\n");
  EXPECT_EQ(Answers(), QList<QByteArray>{"ERR device down"});
  EXPECT_EQ(input.PendingCount(), 3);
  input.SetState(TAutomationInput::TState::Connecting);
  input.SetState(TAutomationInput::TState::Up);
  EXPECT_EQ(ApplyAll(), (QStringList{"RT 1", "PS 1", "PRESET 5"}));
  EXPECT_EQ(Answers(), QList<QByteArray>{}) << "each line was answered once";
}

TEST_F(AutomationInputTest, OverlongLine_AnsweredErrDroppedAndTheNextLineTaken) {
  input.SetState(TAutomationInput::TState::Up);
  Send("RT=" + QByteArray(5000, 'x'));
  Send(QByteArray(3000, 'y') + "\nPS=NEXT\n");
  EXPECT_EQ(ApplyAll(), QStringList{"PS 1"});
  EXPECT_EQ(Answers(), (QList<QByteArray>{"ERR line longer than 1024 bytes", "OK"}));
}

TEST_F(AutomationInputTest, NowPlayingFile_FirstLineSentAsRadioTextWhenItChanges) {
  input.SetState(TAutomationInput::TState::Up);
  const QString path = TempPath("nowplaying.txt");
  ASSERT_TRUE(WriteWholeFile(path, "First Song\nalbum line\n"));
  input.WatchFile(path);
  ASSERT_TRUE(input.HasPending());
  TAutomationInput::TPending p = input.TakeNext();
  EXPECT_EQ(p.Command.Text, QStringLiteral("First Song"));
  input.Finish(p, true);
  // Saved the way most programs save: a new file renamed over the old one.
  ASSERT_TRUE(WriteWholeFile(path + ".new", "Second = Song\n"));
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::rename(path + ".new", path));
  const int64_t end = qt.TickCount() + 3000;
  while (!input.HasPending() && qt.TickCount() < end) qt.ProcessMessages(20);
  ASSERT_TRUE(input.HasPending());
  p = input.TakeNext();
  EXPECT_EQ(p.Command.Kind, TInputCommand::RadioText);
  EXPECT_EQ(p.Command.Text, QStringLiteral("Second = Song"));
}

TEST_F(AutomationInputTest, NowPlayingFileNotTextOrNotUtf8_NothingSentAndSaidOnce) {
  input.SetState(TAutomationInput::TState::Up);
  const struct {
    const char* name;
    QByteArray bytes;
  } kCases[] = {
      {"random bytes", QByteArray("\x8F\x01\xC3\x00\x7F\xFE song", 12)},
      {"UTF-16 with BOM", QByteArray("\xFF\xFES\0o\0n\0g\0\n\0", 12)},
      {"UTF-16 without BOM", QByteArray("S\0o\0n\0g\0 \0O\0n\0e\0\n\0", 18)},
      {"8-bit, not UTF-8", "Caf\xE9 Noir\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TAutomationInput watcher;
    QStringList said;
    watcher.OnLog = [&](const QString& t) { said << t; };
    watcher.SetState(TAutomationInput::TState::Up);
    const QString path = TempPath(QStringLiteral("np-%1.txt").arg(c.name).replace(' ', '-'));
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    watcher.WatchFile(path);
    EXPECT_FALSE(watcher.HasPending());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(path) && said[0].endsWith("nothing sent"))
        << said[0].toStdString();
    // The same file seen again is not said again; a good line then goes on air.
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    const int64_t quiet = qt.TickCount() + 300;
    while (qt.TickCount() < quiet) qt.ProcessMessages(20);
    EXPECT_EQ(said.size(), 1);
    ASSERT_TRUE(WriteWholeFile(path, "Good Song\n"));
    const int64_t end = qt.TickCount() + 3000;
    while (!watcher.HasPending() && qt.TickCount() < end) qt.ProcessMessages(20);
    ASSERT_TRUE(watcher.HasPending());
    EXPECT_EQ(watcher.TakeNext().Command.Text, QStringLiteral("Good Song"));
  }
}

}  // namespace
