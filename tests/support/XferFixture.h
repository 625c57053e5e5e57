#pragma once
// A device session talking to the in-process simulated device over TCP on
// the virtual runtime; the names below are the session's parts.

#include <QList>
#include <memory>

#include "RdsBlocks.h"
#include "TDecoder.h"
#include "TMycomm.h"
#include "TProcTransfer.h"
#include "TRdsModel.h"
#include "TRdsTransfer.h"
#include "TSessionInternals.h"
#include "TSimBench.h"
#include "TTestHost.h"
#include "TestSupport.h"
#include "blk_comm.h"
#include "u_comm.h"

class XferTest : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    bench.Attach(comm);
    comm.SetCommOnIp(true);
    comm.SetSocketProto(protoTCP);
    comm.SetSocketAddress("127.0.0.1");
    comm.SetSocketPort(54000);
    comm.Open();
    rt.Advance(1);
    ASSERT_TRUE(comm.Active());
    host->Views.clear();  // the reset on the way to connected
  }

  // Entries and records that differ from the factory's, so a read that takes
  // the wrong entry or skips one shows.
  void PutVariedData() {
    bench.Device.Ps[3] = TSimDevice::PsBlock("NEWS ", 12);
    QByteArray rt(TSimDevice::kRtSize, '\0');
    rt.replace(0, 5, "Hello");
    rt[64] = 3;
    bench.Device.Rt[0] = rt;
    bench.Device.Af[1] = QByteArray("\xE2\x69\x01", 3) + QByteArray(23, char(kAfEmpty)) + '\0';
    bench.Device.Flags =
        QByteArray("\x12\x00\x25\x0B\x06STATION 1       ", 21) + QByteArray(17, '\0');
    for (int i = 0; i < 20; ++i) bench.Device.Presets[i][3] = char('A' + i);
    bench.Device.Setup[0] = char(0x5A);  // not interpreted, kept
    bench.Device.Setup[129] = char(0xC3);
  }

  // Frames the device received since the last call.
  QList<QByteArray> TakeFrames() {
    QList<QByteArray> f = bench.Device.Frames;
    bench.Device.ClearRecord();
    return f;
  }
  static QByteArray Hex2(int v) {
    return QByteArray::number(v, 16).toUpper().rightJustified(2, '0');
  }
  // Read frames "01" + type + index for index 0..count-1.
  static QList<QByteArray> Reads(int type, int count) {
    QList<QByteArray> r;
    for (int i = 0; i < count; ++i) r << "01" + Hex2(type) + Hex2(i);
    return r;
  }
  static QList<QByteArray> Writes(int type, int count) {
    QList<QByteArray> r;
    for (int i = 0; i < count; ++i) r << "02" + Hex2(type) + Hex2(i);
    return r;
  }

  TSimBench bench;  // outlives the session's port
  // The session's block writer and timers take the virtual runtime.
  TRuntimeScope earlyRuntime{rt};
  TTestHost session;
  TTestHost* host = &session;
  // The session's parts under the names the tests use.
  TMycomm& comm = TSessionInternals::Comm(session);
  TRdsModel& model = session.RdsModel;
  TProcessorData& data = session.ProcData;
  TProcTransfer* proc = &TSessionInternals::ProcTransfer(session);
  TRdsTransfer* rds = &TSessionInternals::RdsTransfer(session);
  TDecoder& decoder = TSessionInternals::Decoder(session);
};
