#pragma once
// A device session as a front end holds it: its transports reach the
// in-process simulated device on the virtual runtime, and the test drives it
// by its verbs alone. What reached the device is read back from the device.

#include <QList>

#include "TDeviceSession.h"
#include "TSimBench.h"
#include "TSimFactory.h"
#include "TestSupport.h"

class SessionTest : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    // Per-model data that is not the default: a mixed-up byte shows.
    LoadFactoryData(bench.Device);
  }

  static TSessionConnection Net(TSessionConnection::TKind kind, const QString& host = "127.0.0.1",
                                int port = 54000) {
    TSessionConnection c;
    c.Kind = kind;
    c.Host = host;
    c.Port = port;
    return c;
  }
  // Connected over TCP, the device's record of the traffic cleared.
  void ConnectTcp() {
    ASSERT_TRUE(session.Connect(Net(TSessionConnection::Tcp)));
    bench.Device.ClearRecord();
  }

  TSimBench bench{&rt};  // outlives the session's port
  // The session's timers take the virtual runtime.
  TRuntimeScope earlyRuntime{rt};
  TDeviceSession session{bench.MakeSerialTransport(), bench.MakeNetTransport()};
};
