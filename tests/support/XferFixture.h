#pragma once
// A device session talking to the in-process simulated device over TCP on
// the virtual runtime; the names below are the session's parts.

#include <QList>
#include <memory>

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
