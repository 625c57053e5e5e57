#pragma once
// The transfers wired as the window wires them, talking to the in-process
// simulated device over TCP on the virtual runtime.

#include <QList>
#include <memory>

#include "TDecoder.h"
#include "TMycomm.h"
#include "TProcTransfer.h"
#include "TRdsModel.h"
#include "TRdsTransfer.h"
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
    // The block writer takes its timer from the runtime current now.
    communicator = std::make_unique<TCommunicator>();
    link = std::make_unique<TDeviceLink>(TDeviceLink{comm, *communicator, getter, decoder});
    decoder.InstallRxFlagHandler();
    comm.SetMonitorEvents(ceRxFlag);
    host = std::make_unique<TTestHost>(*link, model, data);
    proc = std::make_unique<TProcTransfer>(*link, data, *host);
    rds = std::make_unique<TRdsTransfer>(*link, model, *proc, *host);
    host->PrepareRead = [this](int t) { return rds->PrepareRead(t); };
    rds->RegisterHandlers();
    comm.Open();
    rt.Advance(1);
    ASSERT_TRUE(comm.Active());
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

  TSimBench bench;  // outlives comm
  TMycomm comm;
  TGetter getter;
  TDecoder decoder{comm, getter};
  std::unique_ptr<TCommunicator> communicator;
  std::unique_ptr<TDeviceLink> link;
  TRdsModel model;
  TProcessorData data;
  std::unique_ptr<TTestHost> host;
  std::unique_ptr<TProcTransfer> proc;
  std::unique_ptr<TRdsTransfer> rds;
};
