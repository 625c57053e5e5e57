#pragma once
// One connected device, without widgets: the port and its transports, the
// block writer, the item reader, the reply decoder and the poll timer; the
// status and abort state with its rules; identity and passcode; the RDS model
// and the processor records; the transfers, the preset operations, "Read
// Coder", "Get Info" and the station ID update. The link objects are its own:
// the window, the command line, the exporter, the benchmarks and the tests are
// front ends that create a session, call its verbs and observe its signals.
//
// Where a page learns of what happens (all signals are emitted on the UI
// thread, inside the call that caused them):
//   connection state       connectionChanged(connected), gotInfoChanged(on)
//   identity read          identityReceived(reply) for every identity reply,
//                          then deviceIdentified() once the device is accepted
//                          (model flags: Model(), InfoRecord()), or
//                          identityRefused(text) for a device not supported
//   login refused          passcodeRefused() after "Invalid PassCode!" was shown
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
#include <array>
#include <functional>
#include <memory>

#include "ProcFields.h"
#include "TDeviceInfo.h"
#include "TPasscode.h"
#include "TPresetManager.h"
#include "TProcTransfer.h"
#include "TRdsModel.h"
#include "TTransferHost.h"
#include "TTransport.h"
#include "u_processor.h"

class ClUploader;
class TCommunicator;
class TDecoder;
class TGetter;
class TMycomm;
class TProcPoller;
class TRdsTransfer;
class TRelayMeterTap;

enum class TReadCoderResult {
  Done,             // everything the device has was read
  Cancelled,        // port closed or the question answered No; nothing read
  Failed,           // a read failed (its dialog was shown); device view reset
  Aborted,          // the user aborted; device view reset, no dialog
  Refused,          // the identity refused the device; the window closes
  ProcessorFailed,  // RDS read, but presets or setup did not arrive (no dialog)
};

// How a login and identity read without dialogs ended (Identify).
enum class TIdentifyResult {
  Accepted,         // the device answered and is supported
  PortClosed,       // the port was not open
  PasscodeRefused,  // the device refused the passcode
  NoAnswer,         // no identity reply, or the read failed
  Unsupported,      // the identity reply refused the device (InfoAction 1)
};

// How a write of one PS or RadioText entry ended (WriteRdsEntry).
struct TRdsEntryResult {
  bool Written = false;    // the device took the block (ACK)
  bool Confirmed = false;  // the device holds the entry as written (read back, or the ACK)
  QString Held;            // the text the read-back found
  int HeldDuration = -1;   // and its duration
  QString Error;           // why not, in a few words
};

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

// The transfers report through TTransferHost; the base is private, so only
// the session hands itself to them (front ends call the session's verbs).
class TDeviceSession : public QObject, private TTransferHost {
  Q_OBJECT
 public:
  // Transports left empty take the real ones. The block writer and the poll
  // timer take their timers from the runtime current at creation.
  explicit TDeviceSession(std::unique_ptr<TSerialTransport> serial = nullptr,
                          std::unique_ptr<TNetTransport> net = nullptr, QObject* parent = nullptr);
  ~TDeviceSession() override;
  TDeviceSession(const TDeviceSession&) = delete;
  TDeviceSession& operator=(const TDeviceSession&) = delete;

  // ---- records ----
  TRdsModel RdsModel;
  TProcessorData ProcData;

  // ---- processor: presets and setup ----
  // "read": presets, then setup, then the preset lists and the setup shown;
  // after a complete read the preset operations take the table as the
  // device's. True when both arrived.
  bool ReadProcessor();
  // The setup alone. True when it arrived.
  bool ReadSetup();
  // Writes the whole setup record; a failure was already shown.
  bool SendSetup(const TProcSetup& setup);
  // After a setup write: the preset on air follows the selection byte
  // (nothing is sent). True when entry 0 and the remembered index changed.
  bool FollowSetup();
  // What a view does after a processor read: the table is the device's, and
  // until a meter reply names the input on air, the setup's selected input
  // stands for it.
  void TakeProcessorRead();
  // The preset operations (TPresetManager): put list index a on air, send a
  // preset as the on-air preset, "Load preset to OnAir", store the on-air
  // preset into a user slot (checked by reading back), take a preset pack
  // into the table without sending.
  TPresetManager::TActivate ActivatePreset(int listIndex);
  TPresetManager::TUpdate SendOnAir(const TProcPreset& p, bool force,
                                    const QString& reachedBefore = QString());
  bool LoadToOnAir(const TProcPreset& p);
  bool StorePreset(int userSlot);
  const QString& StoreError() const;
  int TakePresetPack(const QList<TProcPreset>& pack);
  // After a whole-setup write (which keeps an edited on-air preset): the
  // list index the setup selects is put on air by its single-byte write.
  // *listIndex tells which; Unchanged when it is outside the list.
  TPresetManager::TActivate PutSetupSelectionOnAir(int* listIndex = nullptr);
  // What the preset list shows and which preset is on air, read-only; the
  // device is driven through the verbs above.
  const TPresetManager& PresetState() const { return *FPresets; }
  // The last processor write the line went away under.
  const TProcTransfer::TLostWrite& LostProcWrite() const;

  // ---- RDS ----
  // One RDS item type read into the model. True when it arrived.
  bool ReadRdsItem(int itemType);
  // "Read", "Write", "Write Modified" (buttonTag 0, 1, 2) of the RDS page
  // with pageTag.
  void RdsPageCommand(int buttonTag, int pageTag);
  // "Program Coder": the whole RDS model written item by item.
  bool ProgramCoder();
  // One PS or RadioText entry (itemType kRdsPs or kRdsRadioText, index
  // 0..23) written as one block: text as the entry holds it (FitRdsText),
  // duration < 0 keeps the entry's own, which is read first when the session
  // has not seen it since the last login. readBack: the entry is read again
  // and compared; without it the device's ACK confirms.
  TRdsEntryResult WriteRdsEntry(int itemType, int index, const QString& text, int duration,
                                bool readBack);
  // One PS or RadioText entry read into the model. True when it arrived.
  bool ReadRdsEntry(int itemType, int index);

  // ---- connection ----
  // Closes, configures and opens the port, waits up to 5000 ms for it, then
  // keeps the pause the device needs before the first request. False when
  // the port did not open.
  // A failed open puts its reason in the status text (CannotConnectText);
  // ConnectError() keeps the reason ("connection refused", "no answer").
  bool Connect(const TSessionConnection& c);
  const QString& ConnectError() const { return FConnectError; }
  static QString CannotConnectText(const TSessionConnection& c, const QString& reason);
  // The status text when the line goes away by itself: the device ends the
  // TCP connection, the connection breaks, the serial port is lost. It stays
  // until a new text or a new connection replaces it.
  static QString ClosedByDeviceText();
  // The line went away by itself and has not been opened again.
  bool LinkLost() const;
  // Forgets the identity and closes the port.
  void Disconnect();
  // What an exporter's relay said when it refused the connection (its line
  // "LUMOTUNE-RELAY: text"), else empty.
  static QString RelayRefusal(const QByteArray& received);
  bool Connected() const;
  bool CheckPortOpen() override;
  // The port's settings as they stand: what Connect applied last, or what
  // SetConnectionSettings stored (Kind Udp or Tcp only while the port is on IP).
  TSessionConnection ConnectionSettings() const;
  // Closes the port and stores the settings for the next open, without
  // opening. The protocol of a serial connection stays as it was.
  void SetConnectionSettings(const TSessionConnection& c);
  // Closes the port; the device state goes with it only through the port's
  // state change (Disconnect forgets the identity first).
  void ClosePort();

  // ---- how the port delivers what arrives ----
  // Before a read: replies by line through the decoder, nothing left over
  // from an earlier exchange.
  void PrepareLineRead();
  // Replies by line (on) or every character for the bootloader (off); a
  // serial port is reopened to take the change, unseen by the owner.
  void SetLineMode(bool on);
  // Every character, for the bootloader, without reopening a serial port.
  void SetRawCharMode();
  // The bootloader client and the update run talk through the session's port.
  void AttachUploader(ClUploader& uploader);

  // ---- raw bytes (a relayed client's session) ----
  // Straight to the transport under the port, unframed.
  void WriteRaw(const QByteArray& bytes);
  // Everything the transport receives goes to receiver instead of the port
  // until SetRawReceiver(nullptr) gives it back. onMeterRecord, when given,
  // gets the record of each meter reply found in those bytes (a relayed
  // client's own meter polls), so meters can follow a session we only pass on.
  void SetRawReceiver(std::function<void(const QByteArray&)> receiver,
                      std::function<void(const QByteArray&)> onMeterRecord = nullptr);
  // How often the login is kept alive while nothing else is sent.
  static int KeepAliveMs();
  // "COMn" + separator + friendly name of each serial port present and free.
  static QStringList SerialPorts(const QString& separator);
  // Drops what was received and not yet read.
  void PurgeReceived();
  // One meter request, as the poll timer sends it.
  void SendMeterRequest();

  // ---- reads ----
  // "Read Coder". byUser: asks first and resets only the RDS model; without
  // it (connect, command line) the whole device view is reset. Then the
  // identity, everything of the RDS encoder and the processor's presets and
  // setup; after a complete read the preset operations take the on-air entry.
  TReadCoderResult ReadCoder(bool byUser);
  // "Get Info": the identity read of the connection page. False when the
  // port is not open or the read failed.
  bool GetInfo() override;
  // Login and identity read from a clean start (no question, no view of the
  // earlier identity), for front ends without a window.
  TIdentifyResult Identify();
  // "Update" of the station ID: asks, stores the text in the setup record
  // and writes those 16 bytes.
  bool UpdateStationId(const QString& stationId);
  static QString ReadAllQuestion();
  static QString StationIdQuestion();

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
  // Passcode login, then the read of item type 0. When the login is refused,
  // an identity reply that still arrives is not taken.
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
  // -1 no answer, 0 accepted, 1 refused, kPasscodeLineLost the line went away.
  int AskPasscode(const QByteArray& frame);
  // The three exchanges of a change (the questions were asked before); the
  // status text tells each step. On success the session logs in with the new
  // code from then on (as four digits); the caller stores it where it keeps it.
  TPasscodeChangeResult ChangePasscode(int oldCode, int newCode);
  // The handler of a passcode answer line (rc 2, type F0).
  void PasscodeAnswer(const QByteArray& line);
  bool PasscodeAnswered() const { return FPasscodeAnswered; }
  QByteArray PasscodeAnswerBytes() const { return FPasscodeAnswer; }
  // True after a refusal until ClearPasscodeRefused() or the next ReadInfo().
  bool PasscodeRefused() const { return FPasscodeRefused; }
  void ClearPasscodeRefused() { FPasscodeRefused = false; }
  // The code the device accepted last; -1 after a refusal.
  int LoggedInCode() const { return FLoggedInCode; }

  // ---- polling (meter requests and the passcode keep-alive) ----
  // Creates and starts the 10 ms poll timer on first use.
  void EnablePolling();
  // Meter requests from the poll timer while wanted() says so, and the
  // passcode keep-alive.
  void StartMeterPoll(std::function<bool()> wanted);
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
  void passcodeRefused();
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
  // The one write bracket the transfers call (through the host interface).
  void WriteStarted() override;
  void WriteEnded() override;
  // Tests and benchmarks reach the link objects through this (tests/support).
  friend struct TSessionInternals;
  TRdsTransfer& RdsTransfer() { return *FRdsTransfer; }
  TProcTransfer& ProcTransfer() { return *FProcTransfer; }
  TPresetManager& Presets() { return *FPresets; }
  TDeviceLink Link();
  TMycomm& Comm() { return *FComm; }
  // The read start of every item type: status text and expected replies.
  TReadPrep PrepareRead(int type);
  void RegisterHandlers();
  void GetStarted(int itemType);
  void GetEnded(int itemType, bool result);
  void ConfirmAbort(bool& canAbort);
  void CommError();
  void PortStateChanged(int newState);
  void InfoReceived(const QByteArray& line);
  void MeterReceived(const QByteArray& line, int dataStart);
  std::array<bool, 24>& RdsKnown(int itemType) { return FRdsKnown[itemType == 2 ? 0 : 1]; }

  std::unique_ptr<TMycomm> FComm;
  std::unique_ptr<TCommunicator> FCommunicator;
  std::unique_ptr<TGetter> FGetter;
  std::unique_ptr<TDecoder> FDecoder;
  std::unique_ptr<TProcTransfer> FProcTransfer;
  std::unique_ptr<TRdsTransfer> FRdsTransfer;
  std::unique_ptr<TPresetManager> FPresets;
  std::unique_ptr<TProcPoller> FPoller;
  // While a raw receiver is set: its transport and the port's own receiver.
  TTransport* FRawTransport = nullptr;
  std::function<void(const QByteArray&)> FPortReceiver;
  std::unique_ptr<TRelayMeterTap> FRawTap;  // while raw, with a meter listener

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

  // The PS and RadioText entries the session has read or written since the
  // last login (their durations are the device's).
  std::array<std::array<bool, 24>, 2> FRdsKnown{};
  int FSingleRead = -1;  // the entry a one-entry read asks for, else -1

  QString FPassCode;
  bool FPasscodeAnswered = false;
  bool FPasscodeRefused = false;
  QByteArray FPasscodeAnswer{2, '\0'};
  int FLoggedInCode = 0;
};
