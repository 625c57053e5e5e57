#pragma once
// One device session of the command line: the same link objects, transfers
// and records the window owns, with a transfer host that keeps its state as
// values and reports through the dialog seam instead of widgets.

#include <QString>
#include <memory>

#include "TBasicTransferHost.h"
#include "TDecoder.h"
#include "TDeviceInfo.h"
#include "TMycomm.h"
#include "TPresetManager.h"
#include "TProcTransfer.h"
#include "TRdsModel.h"
#include "TRdsTransfer.h"
#include "blk_comm.h"
#include "u_comm.h"

class TProcPoller;

struct TCliConnection {
  enum TKind { None, Serial, Tcp, Udp };
  TKind Kind = None;
  QString SerialPort;  // "COMn" or a device path
  QString Host;
  int Port = 54000;
  int PassCode = 7391;
  QString Describe() const;  // "TCP 127.0.0.1:54000", "serial /dev/ttyUSB0"
};

// The link objects are built before the host that wires their events.
class TCliLinkObjects {
 protected:
  TMycomm FComm;
  TCommunicator FCommunicator;
  TGetter FGetter;
  TDecoder FDecoder{FComm, FGetter};
};

class TCliDevice : private TCliLinkObjects, public TBasicTransferHost {
 public:
  TCliDevice();
  ~TCliDevice() override;

  // Opens the port and waits up to 5000 ms for it. False with Error() set.
  bool Open(const TCliConnection& c);
  // Login and identity read. False with Error() set: no answer, passcode
  // refused, or (unless allowUnsupported) a device this program refuses.
  bool Identify(bool allowUnsupported = false);
  // Identity, then everything the device holds ("Read Coder" without a
  // question). False with Error() set.
  bool ReadAll();
  // What failed last, one line, for the user.
  const QString& Error() const { return FError; }
  void SetError(const QString& e) { FError = e; }

  // One passcode exchange: sends frame, waits up to 4000 ms. -1 no answer,
  // 0 accepted, 1 refused.
  int AskPasscode(const QByteArray& frame);

  // Starts the meter poll of the window (every 21st tick of 10 ms);
  // onRecord gets each reply's record bytes (26 or 30).
  void StartMeters(std::function<void(const QByteArray&)> onRecord);
  void StopMeters();
  int MeterRecordSize() const;

  TMycomm& Comm() { return FComm; }
  TDeviceLink Link() { return {FComm, FCommunicator, FGetter, FDecoder}; }
  TProcModel Model() const;
  const TIdentityReply& Identity() const { return FIdentity; }
  bool Identified() const { return FIdentified; }

  TRdsModel Rds;
  TProcessorData Proc;
  TProcTransfer ProcXfer;
  TRdsTransfer RdsXfer;
  TPresetManager Presets;

  // TTransferHost
  void ReadInfo() override;
  bool HasRdsGenerator() const override { return FInfo.HasRdsGenerator(); }
  bool HasProcessor() const override { return FInfo.HasProcessor(); }
  bool IdentityRefused() const override { return FRefused; }
  void ResetDeviceView() override;

 private:
  void InfoReceived(const QByteArray& line);
  void PasscodeAnswer(const QByteArray& line);

  TCliConnection FConn;
  TInfoRecord FInfo;
  TIdentityReply FIdentity;
  bool FIdentified = false;  // an identity reply arrived
  bool FRefused = false;
  bool FPasscodeRefused = false;
  bool FPasscodeAnswered = false;
  QByteArray FPasscodeAnswer{2, '\0'};
  int FLoggedInCode = 0;
  QString FError;
  std::unique_ptr<TProcPoller> FPoller;
};
