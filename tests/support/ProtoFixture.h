#pragma once
// The tool's port wired to a scripted device on the virtual runtime.

#include <memory>

#include "TInProcTransport.h"
#include "TMycomm.h"
#include "TScriptPeer.h"
#include "TestSupport.h"

class TProtoTest : public TLumoTest {
 protected:
  // Opens the port in serial (false) or network (true) mode on the peer.
  void OpenPort(bool network) {
    // The peer is attached only after the old transport is gone, since a
    // link unhooks its peer when it is destroyed.
    FNetwork = network;
    if (network) {
      auto t = std::make_unique<TInProcNetTransport>();
      net = t.get();
      comm.SetNetTransport(std::move(t));
      net->Link().SetPeer(&peer);
      comm.SetCommOnIp(true);
      comm.Connect();
    } else {
      auto t = std::make_unique<TInProcSerialTransport>();
      serial = t.get();
      comm.SetSerialTransport(std::move(t));
      serial->Link().SetPeer(&peer);
      comm.SetCommOnIp(false);
      comm.Open();
    }
    rt.RunUntilIdle(10);
  }
  QList<QByteArray> Writes() const {
    TInProcLink* link =
        FNetwork ? (net ? &net->Link() : nullptr) : (serial ? &serial->Link() : nullptr);
    return link ? link->Writes : QList<QByteArray>{};
  }

  TScriptPeer peer;  // outlives the port, which unhooks itself from it
  TMycomm comm{std::unique_ptr<TSerialTransport>(), std::unique_ptr<TNetTransport>()};
  TInProcSerialTransport* serial = nullptr;
  TInProcNetTransport* net = nullptr;

 private:
  bool FNetwork = false;
};
