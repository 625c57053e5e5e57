// Guards against item reads that give up too early, never give up, skip an
// item, or report success for a read the user aborted.

#include <QStringList>

#include "HexUtils.h"
#include "ProtoFixture.h"
#include "TDecoder.h"
#include "blk_frame.h"
#include "u_comm.h"

namespace {
QByteArray Hex2(int v) {
  const uint8_t b = static_cast<uint8_t>(v);
  return BytesToHex(&b, 1);
}
QByteArray ReadFrame(int type, int index) {
  return FrameCommand("01" + Hex2(type) + Hex2(index));
}
}  // namespace

class ItemRequest : public TProtoTest {
 protected:
  void SetUp() override {
    TProtoTest::SetUp();
    OpenPort(false);
    decoder.InstallRxFlagHandler();
    comm.SetEventChar('>');
    getter.OnGetStart = [this](int type, int n) {
      events << QString("start %1 %2").arg(type).arg(n);
      getter.SetCanBeAborted(true);
    };
    getter.OnError = [this](int type, bool r) {
      events << QString("error %1 %2").arg(type).arg(r);
    };
    getter.OnGetEnd = [this](int type, bool r) {
      events << QString("end %1 %2").arg(type).arg(r);
      getter.SetCanBeAborted(false);
    };
  }
  // The device answers every read of `type` with a 13-byte item after 40 ms.
  TScriptPeer::TRule& Answer(int type, int index) {
    return peer.On(ReadFrame(type, index), MakeReplyLine(1, type, index, QByteArray(26, '4')), 40);
  }

  TGetter getter;
  TDecoder decoder{comm, getter};
  QStringList events;
};

TEST_F(ItemRequest, Item3AnsweredOnSecondTry_ReadGoesOnAndSucceeds) {
  for (int i = 0; i < 24; ++i) {
    if (i == 3)
      Answer(2, i).Skip(1);
    else
      Answer(2, i);
  }
  getter.GetItem(comm, {}, 2, 24);

  EXPECT_EQ(events.join(" | "), "start 2 24 | end 2 1");
  for (int i = 0; i < 24; ++i) EXPECT_EQ(peer.Count(ReadFrame(2, i)), i == 3 ? 2 : 1) << i;
  EXPECT_LT(peer.TimesOf(ReadFrame(2, 3)).first(), peer.TimesOf(ReadFrame(2, 4)).first());
}

TEST_F(ItemRequest, Item0NeverAnswered_FiveTriesThenErrorAndNoItem1) {
  getter.GetItem(comm, {}, 1, 24);

  const QList<int64_t> t = peer.TimesOf(ReadFrame(1, 0));
  ASSERT_EQ(t.size(), 5);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(t[i] - t[i - 1], 2050) << i;  // wait + sleep
  EXPECT_EQ(peer.Count(ReadFrame(1, 1)), 0);
  EXPECT_EQ(events.join(" | "), "start 1 24 | error 1 0 | end 1 0");
  EXPECT_LT(RealElapsedMs(), 1000);
}

TEST_F(ItemRequest, FreeFormRead_AcceptsOnlyItsTypeWithAnyIndex) {
  const QByteArray frame = FrameCommand("010C00000034");
  const struct {
    const char* name;
    int replyType, replyIndex;
    bool ok;
    int commands;
  } cases[] = {
      {"type 0C, index 5", 0x0C, 0x05, true, 1},
      {"type 0C, index FF", 0x0C, 0xFF, true, 1},
      {"type 0B only", 0x0B, 0x00, false, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    peer.Reset();
    events.clear();
    peer.On(frame, MakeReplyLine(1, k.replyType, k.replyIndex, QByteArray(104, '0')), 40);
    getter.GetItem(comm,
                   "0C"
                   "0000"
                   "0034",
                   0x0C, 0);
    EXPECT_EQ(peer.Count(frame), k.commands);
    EXPECT_EQ(events.last(), QString("end 12 %1").arg(k.ok));
  }
}

TEST_F(ItemRequest, AbortConfirmedDuringItem5_ReadEndsAfterItem5WithFalse) {
  int asked = 0;
  getter.Onabort = [&](bool& can) {
    ++asked;
    can = true;
  };
  for (int i = 0; i < 24; ++i) {
    if (i != 5) {
      Answer(3, i);
      continue;
    }
    // The user clicks "Abort" while item 5 is awaited; item 5 still arrives.
    Answer(3, 5).Then([this] { rt.Post(20, [this] { getter.DoAbort(); }); });
  }
  getter.GetItem(comm, {}, 3, 24);

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(events.join(" | "), "start 3 24 | error 3 0 | end 3 0");
  EXPECT_EQ(peer.Count(ReadFrame(3, 5)), 1);
  EXPECT_EQ(peer.Count(ReadFrame(3, 6)), 0);
}

TEST_F(ItemRequest, AbortWhileNotAbortable_AsksNothing) {
  int asked = 0;
  getter.Onabort = [&](bool& can) {
    ++asked;
    can = true;
  };
  getter.DoAbort();
  EXPECT_EQ(asked, 0);
  Answer(4, 0);
  getter.GetItem(comm, {}, 4, 1);
  EXPECT_EQ(events.last(), "end 4 1");
}

// A reply refused for its checksum costs the time until the line is quiet,
// not the whole 2 s wait; the tries and the commands sent stay the same.
TEST_F(ItemRequest, RefusedReply_RepeatedOnceTheLineIsQuiet) {
  auto bad = [](int index) {
    QByteArray l = MakeReplyLine(1, 2, index, QByteArray(26, '4'));
    l[l.size() - 2] = l[l.size() - 2] == '0' ? '1' : '0';
    return l;
  };
  const QByteArray good = MakeReplyLine(1, 2, 0, QByteArray(26, '4'));
  const struct {
    const char* name;
    int badReplies;  // answers refused before a good one (5: never good)
    int followUpMs;  // a good line this long after the refused one (0: none)
    bool ok;
    int commands;
    int gapMs;  // between commands
  } kCases[] = {
      {"one refused, then good", 1, 0, true, 2, 40 + TGetter::kQuietMs + 50},
      {"always refused: five tries as before", 5, 0, false, 5, 40 + TGetter::kQuietMs + 50},
      {"refused, the good line follows within the quiet time", 1, 60, true, 1, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    peer.Reset();
    events.clear();
    int asked = 0;
    peer.On(ReadFrame(2, 0), {}).Then([&] {
      if (++asked > k.badReplies) return peer.Send(good, 40);
      peer.Send(bad(0), 40);
      if (k.followUpMs > 0) peer.Send(good, 40 + k.followUpMs);
    });
    getter.GetItem(comm, {}, 2, 1);

    EXPECT_EQ(events.last(), QString("end 2 %1").arg(k.ok));
    const QList<int64_t> t = peer.TimesOf(ReadFrame(2, 0));
    ASSERT_EQ(t.size(), k.commands);
    for (int i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], k.gapMs) << i;
  }
}

// Bytes still arriving after a refused line keep the command back until the
// line is quiet (a serial line at 9600 baud brings a byte per millisecond).
TEST_F(ItemRequest, RefusedReplyThenTrickle_WaitsForQuiet) {
  QByteArray l = MakeReplyLine(1, 2, 0, QByteArray(26, '4'));
  l[l.size() - 2] = l[l.size() - 2] == '0' ? '1' : '0';
  int asked = 0;
  peer.On(ReadFrame(2, 0), {}).Then([&] {
    if (++asked > 1) return peer.Send(MakeReplyLine(1, 2, 0, QByteArray(26, '4')), 40);
    peer.Send(l, 40);
    // The same refused line once more, slowly: a piece every 60 ms.
    for (int i = 0; i < 5; ++i) peer.Send(l.mid(i * 8, i == 4 ? -1 : 8), 40 + 60 * (i + 1));
  });
  getter.GetItem(comm, {}, 2, 1);
  const QList<int64_t> t = peer.TimesOf(ReadFrame(2, 0));
  ASSERT_EQ(t.size(), 2);
  EXPECT_GE(t[1] - t[0], 40 + 300 + TGetter::kQuietMs);
  EXPECT_LT(t[1] - t[0], 2000);
  EXPECT_EQ(events.last(), "end 2 1");
}
