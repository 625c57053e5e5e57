#pragma once
// One connected device, without widgets: the port and its transports, the
// block writer, the item reader, the reply decoder and the poll timer; the
// status and abort state with its rules; identity and passcode; the RDS model
// and the processor records; the transfers, the preset operations and
// "Read Coder". The window, the command line, the benchmarks and the tests
// are front ends: they create a session, call it and observe its signals.
//
// Where a page learns of what happens (all signals are emitted on the UI
// thread, inside the call that caused them):
//   connection state       connectionChanged(connected), gotInfoChanged(on)
//   identity read          identityReceived(reply) for every identity reply,
//                          then deviceIdentified() once the device is accepted
//                          (model flags: Model(), InfoRecord()), or
//                          identityRefused(text) for a device not supported
//   records read           presetViewsCleared() before a preset read,
//                          presetsRead() and setupRead() after a processor read
//   RDS items              rdsItemReceived(type, index), afListShown(n)
//   meter reply            meterReply(record) (MeterRecordSize() bytes), then
//                          inputReported(code, onAirChanged) after the
//                          source-dependent presets followed the input on air
//   device view reset      deviceViewReset() after the records were zeroed
//   status bar             statusTextChanged, progressChanged, controlsEnabledChanged
//   any read starting      readStarted(type)

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "ProcFields.h"
#include "TDeviceInfo.h"
#include "TPasscode.h"
#include "TRdsModel.h"
#include "TTransferHost.h"
#include "TTransport.h"
#include "u_processor.h"

class TCommunicator;
class TDecoder;
class TGetter;
class TMycomm;
class TPresetManager;
class TProcPoller;
class TProcTransfer;
class TRdsTransfer;
enum class TReadCoderResult;

// Where to connect: a serial port ("COMn" or a device path), or a host and
// port over TCP or UDP.
struct TSessionConnection {
  enum TKind { Serial, Tcp, Udp };
  TKind Kind = Serial;
  int SerialPortNum = 1;  // "COMn" when SerialPath is empty
  QString SerialPath;
  QString Host;
  int Port = 54000;
};

class TDeviceSession : public QObject, public TTransferHost {
  Q_OBJECT
 public:
  // Transports left empty take the real ones. The block writer and the poll
  // timer take their timers from the runtime current at creation.
  explicit TDeviceSession(std::unique_ptr<TSerialTransport> serial = nullptr,
                          std::unique_ptr<TNetTransport> net = nullptr, QObject* parent = nullptr);
  ~TDeviceSession() override;
  TDeviceSession(const TDeviceSession&) = delete;
  TDeviceSession& operator=(const TDeviceSession&) = delete;

  // ---- link objects ----
  TMycomm& Comm() { return *FComm; }
  TCommunicator& Communicator() { return *FCommunicator; }
  TGetter& Getter() { return *FGetter; }
  TDecoder& Decoder() { return *FDecoder; }
  TDeviceLink Link();

  // ---- records, transfers, preset operations ----
  TRdsModel RdsModel;
  TProcessorData ProcData;
  TRdsTransfer& RdsTransfer() { return *FRdsTransfer; }
  TProcTransfer& ProcTransfer() { return *FProcTransfer; }
  TPresetManager& Presets() { return *FPresets; }

  // ---- connection ----
  // Closes, configures and opens the port, waits up to 5000 ms for it, then
  // keeps the pause the device needs before the first request. False when
  // the port did not open.
  // A failed open puts its reason in the status text (CannotConnectText);
  // ConnectError() keeps the reason ("connection refused", "no answer").
  bool Connect(const TSessionConnection& c);
  const QString& ConnectError() const { return FConnectError; }
  static QString CannotConnectText(const TSessionConnection& c, const QString& reason);
  // The status text when the device ends a TCP connection.
  static QString ClosedByDeviceText();
  // Forgets the identity and closes the port.
  void Disconnect();
  bool Connected() const;
  bool CheckPortOpen() override;

  // ---- reads ----
  // "Read Coder" (see TRdsTransfer::ReadCoder); after a complete read the
  // preset operations take the on-air entry.
  TReadCoderResult ReadCoder(bool byUser);

  // ---- status and abort ----
  const QString& StatusText() const { return FStatus; }
  int Progress() const { return FProgress; }
  bool ControlsEnabled() const { return FControlsEnabled; }
  bool JustSelected() const { return FJustSelected; }
  void SetStatusText(const QString& text) override;
  void SetProgress(int percent) override;
  void SetControlsEnabled(bool on) override;
  bool LastGetFailed() const override { return FLastGetFailed; }
  void SetLastGetFailed(bool on) override { FLastGetFailed = on; }
  bool CanAbort() const override { return FCanAbort; }
  void SetCanAbort(bool on) override { FCanAbort = on; }
  void SetJustSelected(bool on) override { FJustSelected = on; }
  // The next abort question is answered yes without being shown.
  bool AbortSilently() const { return FAbortSilently; }
  void SetAbortSilently(bool on) { FAbortSilently = on; }
  // The user's abort command: stops the running read or write.
  void Abort();

  // ---- identity ----
  // Passcode login, then the read of item type 0.
  void ReadInfo() override;
  bool GotInfo() const override { return FGotInfo; }
  void SetGotInfo(bool on);
  // The identity record of an accepted device (zero otherwise).
  const TInfoRecord& InfoRecord() const { return FInfo; }
  // The last identity reply as decoded.
  const TIdentityReply& Identity() const { return FIdentity; }
  // An identity reply arrived since the last ClearIdentified().
  bool Identified() const { return FIdentified; }
  void ClearIdentified() { FIdentified = false; }
  // 1 when the last identity reply refused the device, else 0.
  int InfoAction() const { return FInfoAction; }
  // The model facts, all from the identity record.
  bool HasRdsGenerator() const override { return FInfo.HasRdsGenerator(); }
  bool HasProcessor() const override { return FInfo.HasProcessor(); }
  bool IsTV() const { return FInfo.IsTV(); }
  bool IsMpx() const { return FInfo.IsMpx(); }
  bool Conform32xx() const { return FInfo.FirmwareRelease() >= 32; }
  TProcModel Model() const;
  bool IdentityRefused() const override { return FInfoAction == 1 && FGotInfo; }
  // Forgets the device: RDS model, records, identity, preset state.
  void ResetDeviceView() override;

  // ---- passcode ----
  // The code the session logs in with, as the user typed it; an empty or
  // non-numeric text sends no login.
  void SetPassCode(const QString& text) { FPassCode = text; }
  const QString& PassCode() const { return FPassCode; }
  // Sends a login with code (-1: the session's code) when the port is open.
  void SendLogin(int code = -1);
  // The keep-alive request.
  void PollPasscode();
  // One exchange: sends frame and waits up to 4000 ms for the answer.
  // -1 no answer, 0 accepted, 1 refused.
  int AskPasscode(const QByteArray& frame);
  // The three exchanges of a change (the questions were asked before); the
  // status text tells each step. The caller keeps the new code on success.
  TPasscodeChangeResult ChangePasscode(int oldCode, int newCode);
  // The handler of a passcode answer line (rc 2, type F0).
  void PasscodeAnswer(const QByteArray& line);
  bool PasscodeAnswered() const { return FPasscodeAnswered; }
  QByteArray PasscodeAnswerBytes() const { return FPasscodeAnswer; }
  // True after a refusal until ClearPasscodeRefused().
  bool PasscodeRefused() const { return FPasscodeRefused; }
  void ClearPasscodeRefused() { FPasscodeRefused = false; }
  // The code the device accepted last; -1 after a refusal.
  int LoggedInCode() const { return FLoggedInCode; }

  // ---- polling (meter requests and the passcode keep-alive) ----
  // Creates and starts the 10 ms poll timer on first use.
  void EnablePolling();
  TProcPoller* Poller() const { return FPoller.get(); }
  // Meter requests go out only while this says so (the window: its
  // processor page is shown). Unset: never.
  std::function<bool()> MetersWanted;
  int MeterRecordSize() const;
  void StopPolling() override;
  void StartPolling() override;

  // ---- views (TTransferHost): passed on as signals ----
  // The AF list chosen in the front end's list selector; unset: none.
  std::function<int()> AfListSelection;
  void RdsItemReceived(int type, int index) override;
  int SelectedAfList() const override;
  void ShowAfList(int n) override;
  void ClearPresetViews() override;
  void FillPresetLists() override;
  void SetupToControls() override;

 Q_SIGNALS:
  void statusTextChanged(const QString& text);
  void progressChanged(int percent);
  void controlsEnabledChanged(bool on);
  void gotInfoChanged(bool on);
  void connectionChanged(bool connected);
  void readStarted(int itemType);
  void identityReceived(const TIdentityReply& reply);
  void identityRefused(const QString& text);
  void deviceIdentified();
  void deviceViewReset();
  void rdsItemReceived(int type, int index);
  void afListShown(int n);
  void presetViewsCleared();
  void presetsRead();
  void setupRead();
  void meterReply(const QByteArray& record);
  // Every meter reply: the input on air (byte 0); onAirChanged when the
  // on-air preset entry and the remembered preset followed it.
  void inputReported(int code, bool onAirChanged);

 private:
  void GetStarted(int itemType);
  void GetEnded(int itemType, bool result);
  void ConfirmAbort(bool& canAbort);
  void CommError();
  void PortStateChanged(int newState);
  void InfoReceived(const QByteArray& line);
  void MeterReceived(const QByteArray& line, int dataStart);

  std::unique_ptr<TMycomm> FComm;
  std::unique_ptr<TCommunicator> FCommunicator;
  std::unique_ptr<TGetter> FGetter;
  std::unique_ptr<TDecoder> FDecoder;
  std::unique_ptr<TProcTransfer> FProcTransfer;
  std::unique_ptr<TRdsTransfer> FRdsTransfer;
  std::unique_ptr<TPresetManager> FPresets;
  std::unique_ptr<TProcPoller> FPoller;

  QString FStatus;
  QString FConnectError;
  int FProgress = 0;
  bool FControlsEnabled = true;
  bool FLastGetFailed = false;
  bool FCanAbort = false;
  bool FJustSelected = false;
  bool FAbortSilently = false;

  TInfoRecord FInfo;
  TIdentityReply FIdentity;
  bool FGotInfo = false;
  bool FIdentified = false;
  int FInfoAction = 0;

  QString FPassCode;
  bool FPasscodeAnswered = false;
  bool FPasscodeRefused = false;
  QByteArray FPasscodeAnswer{2, '\0'};
  int FLoggedInCode = 0;
};
