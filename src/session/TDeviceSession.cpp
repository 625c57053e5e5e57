#include "TDeviceSession.h"

#include <algorithm>

#include "HexUtils.h"
#include "MeterRecord.h"
#include "RdsBlocks.h"
#include "TDecoder.h"
#include "TDialogs.h"
#include "TMycomm.h"
#include "TPresetManager.h"
#include "TProcPoller.h"
#include "TProcTransfer.h"
#include "TRdsTransfer.h"
#include "TRelayMeterTap.h"
#include "TRuntime.h"
#include "T_Utils.h"
#include "blk_comm.h"
#include "u_comm.h"
#include "u_serial_enum.h"
#include "uploader.h"

namespace {
constexpr int kOpenWaitMs = 5000;
// The device takes this long after the port opens before it answers.
constexpr int kSettleMs = 500;

bool Ask(const QString& text) {
  return TDialogs::Current().MessageDlg(text, TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
}
}  // namespace

TDeviceSession::TDeviceSession(std::unique_ptr<TSerialTransport> serial,
                               std::unique_ptr<TNetTransport> net, QObject* parent)
    : QObject(parent) {
  FComm = std::make_unique<TMycomm>();
  if (serial) FComm->SetSerialTransport(std::move(serial));
  if (net) FComm->SetNetTransport(std::move(net));

  FGetter = std::make_unique<TGetter>();
  FGetter->OnGetStart = [this](int t, int) { GetStarted(t); };
  FGetter->OnGetEnd = [this](int t, bool r) { GetEnded(t, r); };
  FGetter->Onabort = [this](bool& can) { ConfirmAbort(can); };

  FCommunicator = std::make_unique<TCommunicator>();
  FCommunicator->OnError = [this] { CommError(); };
  FCommunicator->OnRetry = [this] {
    if (FComm->Active()) SetStatusText(QStringLiteral("Retry"));
  };
  FCommunicator->OnAbort = [this](bool& can) { ConfirmAbort(can); };

  FDecoder = std::make_unique<TDecoder>(*FComm, *FGetter);
  FDecoder->PortStateChanged = [this](int, int state) { PortStateChanged(state); };
  FComm->OnChangeState = FDecoder->PortStateChanged;
  FDecoder->InstallRxFlagHandler();
  FComm->SetMonitorEvents(ceRxFlag);
  FComm->SetEventChar('>');  // every reply line ends with it

  TTransferHost& host = *this;  // a private base: only the session hands it out
  FProcTransfer = std::make_unique<TProcTransfer>(Link(), ProcData, host);
  FRdsTransfer = std::make_unique<TRdsTransfer>(Link(), RdsModel, host);
  FPresets = std::make_unique<TPresetManager>(*FProcTransfer, *FComm);
  RegisterHandlers();
}

// Every reply the program reads has its handler here or in a transfer.
void TDeviceSession::RegisterHandlers() {
  FDecoder->RegisterHandler(rcRead, itInfo, [this](const TReplyLine& l) { InfoReceived(l.line); });
  FDecoder->RegisterHandler(rcCommand, itPasscode,
                            [this](const TReplyLine& l) { PasscodeAnswer(l.line); });
  FDecoder->RegisterHandler(rcRead, itMeters,
                            [this](const TReplyLine& l) { MeterReceived(l.line, l.DataStart()); });
  FRdsTransfer->RegisterHandlers();
  FProcTransfer->RegisterHandlers();
}

TDeviceSession::~TDeviceSession() {
  // Nothing may call back into a half-destroyed session.
  FPoller.reset();
  FComm->OnChangeState = nullptr;
  FComm->OnRxFlag = nullptr;
  FComm->Close();
}

TDeviceLink TDeviceSession::Link() {
  return {*FComm, *FCommunicator, *FGetter, *FDecoder};
}

// ---------------------------------------------------------------------------
// Connection

bool TDeviceSession::Connect(const TSessionConnection& c) {
  // Every setting is applied, so what is stored afterwards is what was asked.
  SetConnectionSettings(c);
  if (c.Kind == TSessionConnection::Serial) FComm->SetSocketProto(protoUDP);
  FComm->Open();
  // An open that has already failed (refused, no such port) ends the wait; a
  // peer that stays silent gets the whole time.
  auto settled = [&] { return FComm->Active() || !FComm->LastError().isEmpty(); };
  bool done = settled();
  WaitForFlagPolling(TRuntime::Current(), kOpenWaitMs, done, [&] { done = settled(); });
  if (!FComm->Active()) {
    FConnectError = FComm->LastError().isEmpty() ? QStringLiteral("no answer") : FComm->LastError();
    SetStatusText(CannotConnectText(c, FConnectError));
    return false;
  }
  FConnectError.clear();
  PumpDelay(kSettleMs);
  // An exporter's relay that already serves a client says so in one line,
  // then closes: show its words, not a silent device.
  if (const QString busy = RelayRefusal(FComm->FirstReceived()); !busy.isEmpty()) {
    FComm->Close();
    FConnectError = busy;
    SetStatusText(CannotConnectText(c, busy));
    return false;
  }
  return true;
}

QString TDeviceSession::RelayRefusal(const QByteArray& received) {
  static const QByteArray kMark = "LUMOTUNE-RELAY: ";
  if (!received.startsWith(kMark)) return QString();
  const int end = received.indexOf('\n');
  return QString::fromUtf8(received.mid(kMark.size(), end < 0 ? -1 : end - kMark.size())).trimmed();
}

QString TDeviceSession::CannotConnectText(const TSessionConnection& c, const QString& reason) {
  QString target;
  if (c.Kind != TSessionConnection::Serial)
    target = QStringLiteral("%1:%2").arg(c.Host).arg(c.Port);
  else if (!c.SerialPath.isEmpty())
    target = c.SerialPath;
  else
    target = QStringLiteral("COM%1").arg(c.SerialPortNum);
  return QStringLiteral("Cannot connect to %1: %2").arg(target, reason);
}

QString TDeviceSession::ClosedByDeviceText() {
  return QStringLiteral("Connection closed by the device");
}

TSessionConnection TDeviceSession::ConnectionSettings() const {
  TSessionConnection c;
  c.Kind = !FComm->CommOnIp()                 ? TSessionConnection::Serial
           : FComm->SocketProto() == protoTCP ? TSessionConnection::Tcp
                                              : TSessionConnection::Udp;
  c.SerialPortNum = FComm->PortNum();
  c.SerialPath = FComm->DevicePath();
  c.Host = FComm->SocketAddress();
  c.Port = FComm->SocketPort();
  return c;
}

void TDeviceSession::SetConnectionSettings(const TSessionConnection& c) {
  FComm->Close();
  FComm->SetSocketAddress(c.Host);
  FComm->SetSocketPort(c.Port);
  FComm->SetCommOnIp(c.Kind != TSessionConnection::Serial);
  if (c.Kind != TSessionConnection::Serial)
    FComm->SetSocketProto(c.Kind == TSessionConnection::Tcp ? protoTCP : protoUDP);
  if (c.SerialPath.isEmpty())
    FComm->SetPortNum(c.SerialPortNum);
  else
    FComm->SetDevicePath(c.SerialPath);
}

void TDeviceSession::ClosePort() {
  FComm->Close();
}

// ---------------------------------------------------------------------------
// How the port delivers what arrives; raw bytes

void TDeviceSession::PrepareLineRead() {
  FDecoder->StartLineRead();
}

void TDeviceSession::SetLineMode(bool on) {
  FDecoder->SetLineEventMode(on);
}

void TDeviceSession::SetRawCharMode() {
  FComm->SetMonitorEvents(ceRxChar);
}

void TDeviceSession::AttachUploader(ClUploader& uploader) {
  uploader.MyComm = FComm.get();
}

namespace {
TTransport* ActiveTransport(const TMycomm& comm) {
  return comm.CommOnIp() ? static_cast<TTransport*>(comm.NetTransport())
                         : static_cast<TTransport*>(comm.SerialTransport());
}
}  // namespace

void TDeviceSession::WriteRaw(const QByteArray& bytes) {
  if (TTransport* t = ActiveTransport(*FComm)) t->Send(bytes);
}

void TDeviceSession::SetRawReceiver(std::function<void(const QByteArray&)> receiver,
                                    std::function<void(const QByteArray&)> onMeterRecord) {
  TTransport* t = ActiveTransport(*FComm);
  if (!t) return;
  FRawTap.reset();
  if (!receiver) {
    if (FRawTransport) FRawTransport->OnData = std::move(FPortReceiver);
    FRawTransport = nullptr;
    FPortReceiver = nullptr;
    return;
  }
  if (!FRawTransport) {
    FRawTransport = t;
    FPortReceiver = std::move(t->OnData);
  }
  if (onMeterRecord) {
    FRawTap = std::make_unique<TRelayMeterTap>(std::move(onMeterRecord));
    // The receiver comes last: it may end raw mode, and with it this closure.
    FRawTransport->OnData = [this, receiver = std::move(receiver)](const QByteArray& chunk) {
      if (FRawTap) FRawTap->Feed(chunk);
      receiver(chunk);
    };
  } else {
    FRawTransport->OnData = std::move(receiver);
  }
}

int TDeviceSession::KeepAliveMs() {
  return TProcPoller::kKeepAliveTicks * TProcPoller::kIntervalMs;
}

QStringList TDeviceSession::SerialPorts(const QString& separator) {
  return EnumSerialPorts(separator);
}

void TDeviceSession::PurgeReceived() {
  FComm->PurgeRead();
}

void TDeviceSession::SendMeterRequest() {
  FComm->WriteText(TProcPoller::MeterPollFrame());
}

void TDeviceSession::Disconnect() {
  SetGotInfo(false);
  FComm->Close();
}

bool TDeviceSession::Connected() const {
  return FComm->Active();
}

bool TDeviceSession::CheckPortOpen() {
  if (FComm->Active()) return true;
  TDialogs::Current().MessageDlg(QStringLiteral("Communication port is closed"), TDlgKind::Error,
                                 mbOK);
  return false;
}

void TDeviceSession::PortStateChanged(int newState) {
  if (newState == psConnected) {
    Q_EMIT connectionChanged(true);
    return;
  }
  ResetDeviceView();
  Q_EMIT connectionChanged(false);
  // Empty pages after a device hung up must not look like a fault of ours.
  // The read or write that was waiting ends on its own at once (its waits
  // watch the port); its steps do not overwrite this.
  if (newState == psClosed && (FComm->ClosedByPeer() || FComm->LinkLost()))
    SetStatusText(ClosedByDeviceText());
}

bool TDeviceSession::LinkLost() const {
  return FComm->LinkLost();
}

// ---------------------------------------------------------------------------
// Reads and writes across the device

QString TDeviceSession::ReadAllQuestion() {
  return QStringLiteral("Read all parameters ?\r\nAll not saved data will be lost");
}

QString TDeviceSession::StationIdQuestion() {
  return QStringLiteral("Update Station ID ?");
}

TReadCoderResult TDeviceSession::ReadCoder(bool byUser) {
  if (!CheckPortOpen()) return TReadCoderResult::Cancelled;
  if (byUser) {
    if (!Ask(ReadAllQuestion())) return TReadCoderResult::Cancelled;
    RdsModel.RdsCleanup();
  } else {
    ResetDeviceView();
  }
  SetControlsEnabled(false);
  SetLastGetFailed(false);
  // A stale confirmation from an earlier abort must not end this read.
  SetCanAbort(false);
  ReadInfo();

  auto giveUp = [this](TReadCoderResult why) {
    SetCanAbort(false);
    ResetDeviceView();
    SetControlsEnabled(true);
    return why;
  };
  if (CanAbort()) return giveUp(TReadCoderResult::Aborted);
  if (LastGetFailed()) {
    TDialogs::Current().MessageDlg(QStringLiteral("Communication error getting info"),
                                   TDlgKind::Error, mbOK);
    return giveUp(TReadCoderResult::Failed);
  }
  if (IdentityRefused() && GotInfo()) return TReadCoderResult::Refused;

  if (HasRdsGenerator() && !FRdsTransfer->ReadAllRds())
    return giveUp(CanAbort() ? TReadCoderResult::Aborted : TReadCoderResult::Failed);
  bool processorOk = true;
  if (HasProcessor()) {
    processorOk = FProcTransfer->ReadProcessor();
    if (CanAbort()) return giveUp(TReadCoderResult::Aborted);
  }
  ShowAfList(0);
  SetControlsEnabled(true);
  if (!processorOk) return TReadCoderResult::ProcessorFailed;
  FPresets->AfterRead();
  return TReadCoderResult::Done;
}

bool TDeviceSession::GetInfo() {
  if (!CheckPortOpen()) return false;
  PrepareLineRead();
  SetControlsEnabled(false);
  ReadInfo();
  const bool ok = !FLastGetFailed;
  SetControlsEnabled(true);
  return ok;
}

TIdentifyResult TDeviceSession::Identify() {
  if (!CheckPortOpen()) return TIdentifyResult::PortClosed;
  // Since the last login someone else may have written the encoder.
  FRdsKnown = {};
  ClearPasscodeRefused();
  ClearIdentified();
  PrepareLineRead();
  SetLastGetFailed(false);
  ReadInfo();
  if (FPasscodeRefused) return TIdentifyResult::PasscodeRefused;
  if (FLastGetFailed || !FIdentified) return TIdentifyResult::NoAnswer;
  if (FInfoAction == 1) return TIdentifyResult::Unsupported;
  return TIdentifyResult::Accepted;
}

bool TDeviceSession::UpdateStationId(const QString& stationId) {
  if (!CheckPortOpen()) return false;
  if (!Ask(StationIdQuestion())) return false;
  TProcSetup& setup = ProcData.SetupRecord;
  SetSetupStationId(setup, stationId);
  return FProcTransfer->WriteProcData(itSetup, 5, setup, 16);
}

// ---------------------------------------------------------------------------
// Processor and RDS verbs: each hands its exchange to the manager that owns it.

bool TDeviceSession::ReadProcessor() {
  const bool ok = FProcTransfer->ReadProcessor();
  if (ok) FPresets->AfterRead();
  return ok;
}

bool TDeviceSession::ReadSetup() {
  return FProcTransfer->ReadProcSetup();
}

bool TDeviceSession::SendSetup(const TProcSetup& setup) {
  return FProcTransfer->WriteProcData(itSetup, 0, setup, kSetupSize);
}

bool TDeviceSession::FollowSetup() {
  return FPresets->FollowSetup();
}

void TDeviceSession::TakeProcessorRead() {
  // The selected audio input, where the setup's field table has it.
  static const int kSetupInput =
      FindField(SetupFields(), QStringLiteral("CurrentAudioInput"))->Offset;
  FPresets->AfterRead();
  if (FPresets->CurrentInput() == TPresetManager::kNoInput)
    FPresets->SetCurrentInput(ProcData.SetupRecord.Bytes[kSetupInput]);
}

TPresetManager::TActivate TDeviceSession::ActivatePreset(int listIndex) {
  return FPresets->Activate(listIndex);
}

TPresetManager::TUpdate TDeviceSession::SendOnAir(const TProcPreset& p, bool force,
                                                  const QString& reachedBefore) {
  return FPresets->SendOnAir(p, force, reachedBefore);
}

bool TDeviceSession::LoadToOnAir(const TProcPreset& p) {
  return FPresets->LoadToOnAir(p);
}

bool TDeviceSession::StorePreset(int userSlot) {
  return FPresets->StoreOnAir(userSlot);
}

const QString& TDeviceSession::StoreError() const {
  return FPresets->StoreError();
}

int TDeviceSession::TakePresetPack(const QList<TProcPreset>& pack) {
  return FPresets->LoadPack(pack);
}

TPresetManager::TActivate TDeviceSession::PutSetupSelectionOnAir(int* listIndex) {
  FPresets->AfterRead();
  FPresets->Forget();
  const int sel = ProcData.SetupRecord.Bytes[FPresets->SelectionOffset()];
  if (listIndex) *listIndex = sel;
  if (sel >= FPresets->ListCount()) return TPresetManager::TActivate::Unchanged;
  return FPresets->Activate(sel);
}

const TProcTransfer::TLostWrite& TDeviceSession::LostProcWrite() const {
  return FProcTransfer->LostWrite();
}

bool TDeviceSession::ReadRdsItem(int itemType) {
  return FRdsTransfer->RdsRead(itemType);
}

void TDeviceSession::RdsPageCommand(int buttonTag, int pageTag) {
  FRdsTransfer->PageButtonClick(buttonTag, pageTag);
}

bool TDeviceSession::ProgramCoder() {
  return FRdsTransfer->ProgramCoder();
}

TReadPrep TDeviceSession::PrepareRead(int type) {
  if (type == itInfo) return {true, QStringLiteral("Reading Infos"), 1};
  if (FSingleRead >= 0)  // one entry: the rest of the table stays as it is
    return {true,
            QStringLiteral("Reading %1 %2")
                .arg(type == itPs ? QStringLiteral("PS") : QStringLiteral("Radiotext"))
                .arg(FSingleRead + 1),
            1};
  if (type == itPs || type == itRadioText) RdsKnown(type).fill(false);
  if (type >= itAfList && type <= itFlags) {
    const TRdsReadPrep p = PrepareRdsRead(RdsModel, type);
    return {true, p.Status, p.Pending};
  }
  return FProcTransfer->PrepareRead(type);
}

// ---------------------------------------------------------------------------
// Status and abort: the item reader's and block writer's events

void TDeviceSession::SetStatusText(const QString& text) {
  // A step that ends by clearing the status does not clear the news that
  // the line went away; a new text or a new connection does.
  FStatus = text.isEmpty() && FComm->LinkLost() ? ClosedByDeviceText() : text;
  Q_EMIT statusTextChanged(FStatus);
}

void TDeviceSession::SetProgress(int percent) {
  FProgress = percent;
  Q_EMIT progressChanged(percent);
}

void TDeviceSession::SetControlsEnabled(bool on) {
  FControlsEnabled = on;
  Q_EMIT controlsEnabledChanged(on);
}

void TDeviceSession::WriteStarted() {
  FDecoder->SetLineEventMode(false);
  StopPolling();
  SetControlsEnabled(false);
}

void TDeviceSession::WriteEnded() {
  SetProgress(0);
  SetStatusText(QString());
  StartPolling();
  FDecoder->SetLineEventMode(true);
  SetControlsEnabled(true);
}

void TDeviceSession::GetStarted(int itemType) {
  StopPolling();
  FLastGetFailed = false;
  PrepareLineRead();
  SetControlsEnabled(false);
  Q_EMIT readStarted(itemType);
  const TReadPrep prep = PrepareRead(itemType);
  // A read on a line that is gone ends at once; it names no step.
  if (prep.Known && FComm->Active()) {
    SetStatusText(prep.Status);
    FDecoder->SetPendingItems(prep.Pending);
  }
  FGetter->SetCanBeAborted(true);
}

void TDeviceSession::GetEnded(int itemType, bool result) {
  FGetter->SetCanBeAborted(false);
  SetStatusText(QString());
  SetProgress(0);
  StartPolling();
  FLastGetFailed = !result;
  SetControlsEnabled(true);
  if (result && itemType == itInfo) SetGotInfo(true);
}

void TDeviceSession::Abort() {
  FCanAbort = false;
  FGetter->DoAbort();
  FCommunicator->SetAbortRq(true);
}

void TDeviceSession::ConfirmAbort(bool& canAbort) {
  if (FAbortSilently)
    canAbort = true;
  else
    canAbort = TDialogs::Current().MessageDlg(QStringLiteral("Abort operation ?"),
                                              TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
  FCanAbort = canAbort;
  FAbortSilently = false;
}

void TDeviceSession::CommError() {
  if (!FComm->Active()) return;  // the lost line is the news, not this attempt
  switch (FCommunicator->LastError()) {
    case TCommunicator::errNoReady:
      SetStatusText(QStringLiteral("Error NoAnswer"));
      break;
    case TCommunicator::errNak:
      SetStatusText(QStringLiteral("Error NAK"));
      break;
    default:
      SetStatusText(QStringLiteral("Error unknown"));
      break;
  }
}

// ---------------------------------------------------------------------------
// Identity

void TDeviceSession::ReadInfo() {
  // A new login: only a refusal of this one stops the identity below.
  FPasscodeRefused = false;
  SendLogin(-1);
  FGetter->GetItem(*FComm, QByteArray(), itInfo, 1);
}

void TDeviceSession::SetGotInfo(bool on) {
  FGotInfo = on;
  Q_EMIT gotInfoChanged(on);
}

void TDeviceSession::InfoReceived(const QByteArray& line) {
  // The identity request went out with the login; when the login was
  // refused, its answer must not bring back the device just forgotten.
  if (FPasscodeRefused) return;
  FIdentified = true;
  FInfoAction = 0;
  FIdentity = DecodeIdentityReply(line);
  std::copy_n(FIdentity.Record.Bytes.begin(), 4, FInfo.Bytes.begin());
  Q_EMIT identityReceived(FIdentity);
  if (FIdentity.Kind == TIdentityReply::OldLayout) return;
  if (FIdentity.Kind != TIdentityReply::Incompatible) FInfo = FIdentity.Record;
  if (FIdentity.Kind != TIdentityReply::Accepted) {
    Q_EMIT identityRefused(FIdentity.Kind == TIdentityReply::Incompatible
                               ? QStringLiteral("Not Compatible with this device")
                               : QStringLiteral("Firmware version not compatible."));
    ResetDeviceView();
    FInfoAction = 1;
    return;
  }
  Q_EMIT deviceIdentified();
}

TProcModel TDeviceSession::Model() const {
  TProcModel m;
  m.IsMpx = IsMpx();
  m.IsTV = IsTV();
  m.Conform32xx = Conform32xx();
  m.HasRds = HasRdsGenerator();
  return m;
}

void TDeviceSession::ResetDeviceView() {
  RdsModel.RdsCleanup();
  FRdsKnown = {};
  ProcData.Clear();
  FInfo.Clear();
  SetGotInfo(false);
  FPresets->Forget();
  FPresets->SetCurrentInput(TPresetManager::kNoInput);
  Q_EMIT deviceViewReset();
}

// ---------------------------------------------------------------------------
// Passcode

void TDeviceSession::SendLogin(int code) {
  if (FPassCode.isEmpty() || !FComm->Active()) return;
  if (code == -1) {
    bool ok = false;
    code = FPassCode.toInt(&ok);
    if (!ok) return;
  }
  FComm->WriteText(PasscodeLoginFrame(code));
}

void TDeviceSession::PollPasscode() {
  if (FComm->Active()) FComm->WriteText(PasscodePollFrame());
}

void TDeviceSession::PasscodeAnswer(const QByteArray& line) {
  FPasscodeAnswer = PasscodeAnswerData(line);
  FPasscodeAnswered = true;
  if (FPasscodeAnswer[0] == 0) {
    bool ok = false;
    const int n = FPassCode.toInt(&ok);
    FLoggedInCode = ok ? n : -1;
    return;
  }
  FComm->PurgeReadWrite();
  FPasscodeRefused = true;
  FAbortSilently = true;
  FLoggedInCode = -1;
  ResetDeviceView();
  TDialogs::Current().MessageDlg(QStringLiteral("Invalid PassCode!\r\n"), TDlgKind::Error, mbOK);
  Q_EMIT passcodeRefused();
  const bool busy = FGetter->CanBeAborted() || FCommunicator->IsSending();
  Abort();
  // Nothing was running to take the abort: a left-over silent abort would
  // cancel the user's next write without a word.
  if (!busy) FAbortSilently = false;
  // Only a running write takes the block writer's request; otherwise it
  // would ask "Abort operation ?" before the next write, long after the
  // refusal that caused it.
  if (!FCommunicator->IsSending()) FCommunicator->SetAbortRq(false);
}

int TDeviceSession::AskPasscode(const QByteArray& frame) {
  FPasscodeAnswered = false;
  if (!FComm->Active()) return kPasscodeLineLost;
  FComm->WriteText(frame);
  bool done = false;
  WaitForFlagPolling(TRuntime::Current(), kPasscodeAnswerWaitMs, done,
                     [&] { done = FPasscodeAnswered || !FComm->Active(); });
  if (!FPasscodeAnswered) return FComm->Active() ? -1 : kPasscodeLineLost;
  return FPasscodeAnswer[0] == 0 ? 0 : 1;
}

TPasscodeChangeResult TDeviceSession::ChangePasscode(int oldCode, int newCode) {
  PrepareLineRead();
  FComm->PurgeReadWrite();
  const TPasscodeChangeResult r =
      RunPasscodeChange(oldCode, newCode, [this](const QString& status, const QByteArray& f) {
        SetStatusText(status);
        return AskPasscode(f);
      });
  // The device now holds the new code and has just accepted it: the next
  // login and the keep-alive use it, not the old one.
  if (r == TPasscodeChangeResult::Changed) {
    FPassCode = QString::number(newCode).rightJustified(4, QLatin1Char('0'));
    FLoggedInCode = newCode;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Polling and meters

void TDeviceSession::StartMeterPoll(std::function<bool()> wanted) {
  MetersWanted = std::move(wanted);
  EnablePolling();
}

void TDeviceSession::EnablePolling() {
  if (FPoller) return;
  FPoller = std::make_unique<TProcPoller>(*FComm);
  FPoller->PortActive = [this] { return FComm->Active(); };
  FPoller->ProcessorPageShown = [this] { return MetersWanted && MetersWanted(); };
  FPoller->GotInfo = [this] { return FGotInfo; };
  FPoller->LoggedInCode = [this] { return FLoggedInCode; };
  FPoller->PollPasscode = [this] { PollPasscode(); };
}

void TDeviceSession::StopPolling() {
  if (FPoller) FPoller->Stop();
}

void TDeviceSession::StartPolling() {
  if (FPoller) FPoller->Start();
}

int TDeviceSession::MeterRecordSize() const {
  return ::MeterRecordSize(IsMpx(), Conform32xx());
}

void TDeviceSession::MeterReceived(const QByteArray& line, int dataStart) {
  const int n = MeterRecordSize();
  QByteArray rec(n, '\0');
  if (!HexToBytes(line, dataStart, reinterpret_cast<uint8_t*>(rec.data()), n)) return;
  // The meters and lamps first, then the source-dependent presets follow
  // the input on air.
  Q_EMIT meterReply(rec);
  const int input = static_cast<uint8_t>(rec[0]);
  const bool changed = FPresets->InputChanged(input);
  Q_EMIT inputReported(input, changed);
}

// ---------------------------------------------------------------------------
// Views

void TDeviceSession::RdsItemReceived(int type, int index) {
  if ((type == itPs || type == itRadioText) && index >= 0 && index < kRdsEntries)
    RdsKnown(type)[index] = true;
  Q_EMIT rdsItemReceived(type, index);
}

int TDeviceSession::SelectedAfList() const {
  return AfListSelection ? AfListSelection() : -1;
}

void TDeviceSession::ShowAfList(int n) {
  Q_EMIT afListShown(n);
}

void TDeviceSession::ClearPresetViews() {
  Q_EMIT presetViewsCleared();
}

void TDeviceSession::FillPresetLists() {
  Q_EMIT presetsRead();
}

void TDeviceSession::SetupToControls() {
  Q_EMIT setupRead();
}
