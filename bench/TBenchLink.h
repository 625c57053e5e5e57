#pragma once
// What the link benchmarks share: lumotune-sim started over loopback TCP or
// a pseudo-terminal (optionally throttled to a baud rate), and a TMycomm to
// it whose real transports count the bytes each way and the frames sent, so
// a run can be set against its floor (prescribed pauses + bytes on the wire).

#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <utility>

#include "TMycomm.h"
#include "TQtTransports.h"
#include "TRuntime.h"
#include "TSimProcess.h"

template <class Base, class Inner>
class TCounting : public Base {
 public:
  explicit TCounting(std::unique_ptr<Inner> in) : FIn(std::move(in)) {
    FIn->OnData = [this](const QByteArray& d) {
      Rx += d.size();
      if (this->OnData) this->OnData(d);
    };
    FIn->OnStateChange = [this](int o, int n) {
      if (this->OnStateChange) this->OnStateChange(o, n);
    };
  }
  bool Open() override { return FIn->Open(); }
  void Close() override { FIn->Close(); }
  int State() const override { return FIn->State(); }
  qint64 Send(const QByteArray& d) override {
    Tx += d.size();
    Frames += d.count('[');
    return FIn->Send(d);
  }
  void DiscardOutput() override { FIn->DiscardOutput(); }
  qint64 Rx = 0, Tx = 0, Frames = 0;

 protected:
  std::unique_ptr<Inner> FIn;
};

class TCountingSerial : public TCounting<TSerialTransport, TQtSerialTransport> {
 public:
  using TCounting::TCounting;
  void SetPortName(const QString& n) override { FIn->SetPortName(n); }
  QString PortName() const override { return FIn->PortName(); }
};

class TCountingNet : public TCounting<TNetTransport, TQtNetTransport> {
 public:
  using TCounting::TCounting;
  void SetAddress(const QString& a) override { TNetTransport::SetAddress(a), FIn->SetAddress(a); }
  void SetRemotePort(int p) override { TNetTransport::SetRemotePort(p), FIn->SetRemotePort(p); }
  void SetLocalPort(int p) override { TNetTransport::SetLocalPort(p), FIn->SetLocalPort(p); }
  void SetProto(TProto p) override { TNetTransport::SetProto(p), FIn->SetProto(p); }
};

// The arguments the link benches share: "tcp [runs]" or "pty BAUD [runs]".
struct TBenchArgs {
  bool tcp = false;
  int baud = 0;
  int runs = 1;
  // False when the first argument is neither "tcp" nor "pty".
  bool Parse(const QStringList& args, int defaultRuns) {
    tcp = args.value(1) == QLatin1String("tcp");
    if (!tcp && args.value(1) != QLatin1String("pty")) return false;
    baud = tcp ? 0 : args.value(2, QStringLiteral("9600")).toInt();
    runs = std::max(1, args.value(tcp ? 2 : 3, QString::number(defaultRuns)).toInt());
    return true;
  }
};

class TBenchLink {
 public:
  explicit TBenchLink(const QString& simExe) : Sim(simExe) {}
  ~TBenchLink() {
    Comm.reset();
    Sim.Stop();
  }

  // Starts the simulator (no reply latency) and opens Comm to it; false with
  // Error set when either fails.
  bool Start(bool tcp, int baud, TCommEvents events, TRuntime& rt) {
    if (!StartSim(tcp, baud)) return false;
    auto [serial, net] = MakeTransports();
    Comm = std::make_unique<TMycomm>(std::move(serial), std::move(net));
    Comm->SetMonitorEvents(events);
    return OpenPort(*Comm, rt);
  }

  // The three steps of Start for a port someone else owns (a device
  // session): the simulator, the counting transports, the port opened.
  bool StartSim(bool tcp, int baud) {
    FTcp = tcp;
    QStringList args = {"--latency", "0"};
    args << (tcp ? QStringList{"--tcp", "0"}
                 : QStringList{"--pty", "--baud", QString::number(baud)});
    return Sim.Start(args, {Tag()}) || Fail("lumotune-sim does not start");
  }
  std::pair<std::unique_ptr<TSerialTransport>, std::unique_ptr<TNetTransport>> MakeTransports() {
    auto serial = std::make_unique<TCountingSerial>(std::make_unique<TQtSerialTransport>());
    auto net = std::make_unique<TCountingNet>(std::make_unique<TQtNetTransport>());
    FSerial = serial.get();
    FNet = net.get();
    return {std::move(serial), std::move(net)};
  }
  bool OpenPort(TMycomm& comm, TRuntime& rt) {
    if (FTcp) {
      comm.SetCommOnIp(true);
      comm.SetSocketProto(protoTCP);
      comm.SetSocketAddress(QStringLiteral("127.0.0.1"));
      comm.SetSocketPort(Sim.TcpPort());
    } else {
      comm.SetDevicePath(Sim.Announced(Tag()));
    }
    comm.Open();
    const int64_t until = rt.TickCount() + 5000;
    while (!comm.Active() && rt.TickCount() < until) rt.ProcessMessages(50);
    return comm.Active() || Fail("the link does not open");
  }

  // Where the started simulator listens: its TCP port, or its pty's path.
  int SimTcpPort() const { return Sim.TcpPort(); }
  QString SimPtyPath() const { return Sim.Announced(Tag()); }

  // Bytes on the wire both ways, and command frames sent, so far.
  qint64 Bytes() const { return TxBytes() + RxBytes(); }
  qint64 TxBytes() const { return FSerial->Tx + FNet->Tx; }
  qint64 RxBytes() const { return FSerial->Rx + FNet->Rx; }
  qint64 Frames() const { return FSerial->Frames + FNet->Frames; }

  TSimProcess Sim;
  std::unique_ptr<TMycomm> Comm;
  QString Error;

 private:
  bool Fail(const char* why) {
    Error = QString::fromLatin1(why);
    return false;
  }
  QString Tag() const { return FTcp ? QStringLiteral("TCP") : QStringLiteral("PTY"); }
  bool FTcp = true;
  TCountingSerial* FSerial = nullptr;
  TCountingNet* FNet = nullptr;
};
