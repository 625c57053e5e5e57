// Guards against corrupted reply lines reaching the item handlers, answers
// tied to the wrong read, and answers lost when several arrive together.

#include <QStringList>

#include "ProtoFixture.h"
#include "TDecoder.h"
#include "blk_frame.h"
#include "u_comm.h"

namespace {
QByteArray SumOf(const QByteArray& text) {
  static const char digits[] = "0123456789ABCDEF";
  const int x = XorChecksum(text);
  return QByteArray(1, digits[x >> 4]) + digits[x & 15];
}
QByteArray WithChecksum(const QByteArray& body) {
  return body + SumOf(body) + ">";
}
QByteArray IdentityLine() {
  QByteArray data;
  for (int i = 0; i < 100; ++i) data += "0123456789"[i % 10];
  return MakeReplyLine(1, 0x00, 0x00, data);
}
const QByteArray kMeterLine = MakeReplyLine(1, 0x0B, 0xFF, QByteArray(52, '1'));
const QByteArray kPasscodeLine = MakeReplyLine(2, 0xF0, -1, "0102");
}  // namespace

class Decoder : public TProtoTest {
 protected:
  void SetUp() override {
    TProtoTest::SetUp();
    const struct {
      int rc, type;
      const char* name;
    } handlers[] = {{1, 0x00, "info"},  {1, 0x01, "af"},     {1, 0x02, "ps"},
                    {1, 0x04, "flags"}, {1, 0x0B, "meters"}, {2, 0xF0, "passcode"}};
    for (const auto& h : handlers) {
      const QString name = h.name;
      decoder.RegisterHandler(h.rc, h.type, [this, name](const TReplyLine& r) {
        calls << QString("%1 %2").arg(name).arg(r.index);
      });
    }
    decoder.SetPendingItems(5);
  }
  void Await(int type, int index, bool status) {
    getter.SetItemGetType(type);
    getter.SetItemGetNumber(index);
    getter.SetItemGetStatus(status);
  }

  TGetter getter;
  TDecoder decoder{comm, getter};
  QStringList calls;
};

TEST_F(Decoder, ReplyLines_CheckedTiedToReadAndDispatched) {
  QByteArray changed = IdentityLine();
  changed[20] = changed[20] == '9' ? '8' : '9';
  const QByteArray body = "<010000" + QByteArray(100, '0');
  const struct {
    const char* name;
    QByteArray line;
    int waitType, waitIndex;
    bool statusBefore;
    const char* calls;  // handlers reached, "name index"
    int pending;
    bool statusAfter;
  } cases[] = {
      {"identity line", IdentityLine(), 0, 0, false, "info 0", 4, true},
      {"one data digit changed", changed, 0, 0, false, "", 5, false},
      {"checksum without <", body + SumOf(body.mid(1)) + ">", 0, 0, false, "", 5, false},
      // "<", rc, type, checksum, ">": no index, so the waiting read is untouched.
      {"header-only line", WithChecksum("<0101"), 1, 0, true, "af -1", 4, true},
      {"header-only line, read not answered", WithChecksum("<0101"), 1, 0, false, "af -1", 4,
       false},
      {"other type than awaited", MakeReplyLine(1, 0x02, 0, QByteArray(26, '4')), 1, 0, true,
       "ps 0", 4, false},
      {"other index than awaited", MakeReplyLine(1, 0x02, 7, QByteArray(26, '4')), 2, 6, true,
       "ps 7", 4, false},
      {"any index accepted", MakeReplyLine(1, 0x0C, 0x33, QByteArray(104, '0')), 0x0C, -1, false,
       "", 4, true},
      {"rc 2 type 04 ignored", MakeReplyLine(2, 0x04, -1, "0102"), 4, 0, false, "", 5, false},
      {"passcode answer", kPasscodeLine, 4, 0, false, "passcode -1", 5, false},
      {"rc 3 ignored", MakeReplyLine(3, 0x00, 0, "00"), 0, 0, false, "", 5, false},
      {"index not hex", WithChecksum("<0100G0" + QByteArray(8, '0')), 0, 0, false, "", 5, false},
      {"type not hex", WithChecksum("<01X000" + QByteArray(8, '0')), 0, 0, false, "", 5, false},
      {"checksum not hex", IdentityLine().chopped(3) + "ZZ>", 0, 0, false, "", 5, false},
      {"no closing >", IdentityLine().chopped(1), 0, 0, false, "", 5, false},
      {"junk before <", "x" + IdentityLine(), 0, 0, false, "", 5, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    decoder.SetPendingItems(5);
    Await(k.waitType, k.waitIndex, k.statusBefore);
    decoder.Decode(k.line);
    EXPECT_EQ(calls.join(", "), k.calls);
    EXPECT_EQ(decoder.PendingItems(), k.pending);
    EXPECT_EQ(getter.ItemGetStatus(), k.statusAfter);
  }
}

TEST_F(Decoder, SeveralLinesInOneRead_EachCheckedAndHandledAlone) {
  QByteArray badMeter = kMeterLine;
  badMeter[10] = badMeter[10] == '1' ? '2' : '1';
  const struct {
    const char* name;
    QByteArray text;
    const char* calls;
    int pending;
  } cases[] = {
      {"meter and passcode", kMeterLine + kPasscodeLine, "meters 255, passcode -1", 4},
      {"bad meter line dropped alone", badMeter + kPasscodeLine, "passcode -1", 5},
      {"bad line between good ones", kPasscodeLine + "<0102>" + kMeterLine,
       "passcode -1, meters 255", 4},
      {"unfinished rest dropped", kMeterLine + kPasscodeLine.left(6), "meters 255", 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    decoder.SetPendingItems(5);
    decoder.Decode(k.text);
    EXPECT_EQ(calls.join(", "), k.calls);
    EXPECT_EQ(decoder.PendingItems(), k.pending);
  }
}

TEST_F(Decoder, AnswersArrivedInCharacterMode_BothDecodedAtNextLineEvent) {
  OpenPort(false);
  decoder.InstallRxFlagHandler();
  comm.SetEventChar('>');
  decoder.SetLineEventMode(false);
  peer.Send(kMeterLine);
  rt.RunUntilIdle(10);
  EXPECT_TRUE(calls.isEmpty());  // nothing is decoded during block transfers

  decoder.SetLineEventMode(true);
  peer.Send(kPasscodeLine);
  rt.RunUntilIdle(10);
  EXPECT_EQ(calls.join(", "), "meters 255, passcode -1");
}

TEST_F(Decoder, FloodedReadBuffer_EverythingDiscardedThenDecodingResumes) {
  OpenPort(false);
  decoder.InstallRxFlagHandler();
  comm.SetEventChar('>');
  peer.Send(QByteArray(3000, '0'));
  peer.Send(IdentityLine());
  rt.RunUntilIdle(10);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(comm.ReadBufUsed(), 0);
  EXPECT_EQ(decoder.PendingItems(), 5);

  peer.Send(IdentityLine());
  rt.RunUntilIdle(10);
  EXPECT_EQ(calls.join(", "), "info 0");
}

TEST_F(Decoder, OverflowGuard_LimitIsSeventyPercentOfReadBuffer) {
  OpenPort(false);
  decoder.SetLineEventMode(false);  // bytes stay in the port unread
  for (int waiting : {2867, 2868}) {
    SCOPED_TRACE(waiting);
    calls.clear();
    comm.PurgeRead();
    peer.Send(QByteArray(waiting, '0'));
    rt.RunUntilIdle(10);
    ASSERT_EQ(comm.ReadBufUsed(), waiting);
    decoder.Decode(IdentityLine());
    const bool over = waiting > 2867;
    EXPECT_EQ(calls.join(", "), over ? "" : "info 0");
    EXPECT_EQ(comm.ReadBufUsed(), over ? 0 : waiting);
  }
}

TEST_F(Decoder, LineEventModeSwitch_SerialReopensQuietlyAndReinstallsStateHandler) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "serial");
    OpenPort(network);
    QStringList states;
    decoder.PortStateChanged = [&](int o, int n) { states << QString("%1>%2").arg(o).arg(n); };
    comm.OnChangeState = decoder.PortStateChanged;
    const int opens = serial ? serial->OpenCount : 0;

    decoder.SetLineEventMode(false);
    EXPECT_EQ(comm.MonitorEvents(), ceRxChar);
    EXPECT_TRUE(comm.Active());
    decoder.SetLineEventMode(false);  // already there: nothing happens
    decoder.SetLineEventMode(true);
    EXPECT_EQ(comm.MonitorEvents(), ceRxFlag);
    EXPECT_TRUE(comm.Active());
    EXPECT_TRUE(states.isEmpty()) << states.join(' ').toStdString();
    if (network) {
      EXPECT_EQ(net->CloseCount, 0);
    } else {
      EXPECT_EQ(serial->OpenCount, opens + 2);
    }

    ASSERT_TRUE(comm.OnChangeState);
    comm.OnChangeState(psConnected, psClosed);
    EXPECT_EQ(states.size(), 1);
    comm.OnChangeState = nullptr;
    decoder.PortStateChanged = nullptr;
  }
}
