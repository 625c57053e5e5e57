#include "TCliDevice.h"

#include <QRegularExpression>

#include "HexUtils.h"
#include "MeterRecord.h"
#include "TDialogs.h"
#include "TPasscode.h"
#include "TProcPoller.h"
#include "TRuntime.h"
#include "T_Utils.h"

QString TCliConnection::Describe() const {
  switch (Kind) {
    case Serial:
      return QStringLiteral("serial port %1").arg(SerialPort);
    case Tcp:
      return QStringLiteral("TCP %1:%2").arg(Host).arg(Port);
    case Udp:
      return QStringLiteral("UDP %1:%2").arg(Host).arg(Port);
    default:
      return QStringLiteral("no connection");
  }
}

TCliDevice::TCliDevice()
    : TBasicTransferHost({FComm, FCommunicator, FGetter, FDecoder}),
      ProcXfer({FComm, FCommunicator, FGetter, FDecoder}, Proc, *this),
      RdsXfer({FComm, FCommunicator, FGetter, FDecoder}, Rds, ProcXfer, *this),
      Presets(ProcXfer, FComm) {
  PrepareRead = [this](int type) { return RdsXfer.PrepareRead(type); };
  FDecoder.InstallRxFlagHandler();
  FComm.SetMonitorEvents(ceRxFlag);
  FComm.SetEventChar('>');
  FDecoder.PortStateChanged = [this](int, int state) {
    if (state != 5) ResetDeviceView();
  };
  FComm.OnChangeState = FDecoder.PortStateChanged;
  FDecoder.RegisterHandler(rcRead, itInfo, [this](const TReplyLine& l) { InfoReceived(l.line); });
  FDecoder.RegisterHandler(rcCommand, itPasscode,
                           [this](const TReplyLine& l) { PasscodeAnswer(l.line); });
  RdsXfer.RegisterHandlers();
}

TCliDevice::~TCliDevice() {
  FPoller.reset();
  FComm.OnChangeState = nullptr;
  FComm.Close();
}

bool TCliDevice::Open(const TCliConnection& c) {
  FConn = c;
  FComm.Close();
  if (c.Kind == TCliConnection::Serial) {
    FComm.SetCommOnIp(false);
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(c.SerialPort);
    if (m.hasMatch())
      FComm.SetPortNum(m.captured(1).toInt());
    else
      FComm.SetDevicePath(c.SerialPort);
  } else {
    FComm.SetSocketAddress(c.Host);
    FComm.SetSocketPort(c.Port);
    FComm.SetCommOnIp(true);
    FComm.SetSocketProto(c.Kind == TCliConnection::Tcp ? protoTCP : protoUDP);
  }
  FComm.Open();
  bool active = FComm.Active();
  WaitForFlagPolling(TRuntime::Current(), 5000, active, [&] { active = FComm.Active(); });
  if (!active) {
    FError = QStringLiteral("cannot open %1").arg(c.Describe());
    return false;
  }
  // The pause the window keeps between the open and the first request.
  PumpDelay(500);
  FDecoder.SetLineEventMode(true);
  return true;
}

void TCliDevice::ReadInfo() {
  if (FComm.Active()) FComm.WriteText(PasscodeLoginFrame(FConn.PassCode));
  FGetter.GetItem(FComm, QByteArray(), itInfo, 1);
}

bool TCliDevice::Identify(bool allowUnsupported) {
  if (!CheckPortOpen()) return FError = QStringLiteral("the port is closed"), false;
  FPasscodeRefused = false;
  FIdentified = false;
  FDecoder.SetLineEventMode(true);
  FComm.ReadText();
  SetLastGetFailed(false);
  ReadInfo();
  if (FPasscodeRefused) {
    FError = QStringLiteral("the device refused the passcode");
    return false;
  }
  if (LastGetFailed() || !FIdentified) {
    FError = QStringLiteral("no answer to the identity request from %1").arg(FConn.Describe());
    return false;
  }
  if (FRefused && !allowUnsupported) {
    FError = FIdentity.Kind == TIdentityReply::Incompatible
                 ? QStringLiteral("device not supported: Not Compatible with this device")
                 : QStringLiteral("device not supported: Firmware version not compatible.");
    return false;
  }
  return true;
}

bool TCliDevice::ReadAll() {
  const TReadCoderResult r = RdsXfer.ReadCoder(false);
  switch (r) {
    case TReadCoderResult::Done:
      Presets.AfterRead();
      return true;
    case TReadCoderResult::Refused:
      FError = QStringLiteral("device not supported");
      return false;
    case TReadCoderResult::ProcessorFailed:
      FError = QStringLiteral("presets or setup did not arrive from %1").arg(FConn.Describe());
      return false;
    default:
      if (FPasscodeRefused)
        FError = QStringLiteral("the device refused the passcode");
      else
        FError = QStringLiteral("reading the device over %1 failed").arg(FConn.Describe());
      return false;
  }
}

void TCliDevice::InfoReceived(const QByteArray& line) {
  FIdentified = true;
  FIdentity = DecodeIdentityReply(line);
  FRefused = FIdentity.Kind == TIdentityReply::Incompatible ||
             FIdentity.Kind == TIdentityReply::BadFirmware;
  if (FIdentity.Kind == TIdentityReply::Accepted) FInfo = FIdentity.Record;
}

void TCliDevice::PasscodeAnswer(const QByteArray& line) {
  FPasscodeAnswer = PasscodeAnswerData(line);
  FPasscodeAnswered = true;
  if (FPasscodeAnswer[0] == 0) {
    FLoggedInCode = FConn.PassCode;
    return;
  }
  FComm.PurgeReadWrite();
  FPasscodeRefused = true;
  FLoggedInCode = -1;
  ResetDeviceView();
  TDialogs::Current().MessageDlg(QStringLiteral("Invalid PassCode!\r\n"), TDlgKind::Error, mbOK);
  if (FGetter.CanBeAborted() || FCommunicator.IsSending()) {
    AbortSilently = true;
    AbortClick();
  }
}

int TCliDevice::AskPasscode(const QByteArray& frame) {
  FPasscodeAnswered = false;
  FComm.WriteText(frame);
  WaitForFlag(TRuntime::Current(), kPasscodeAnswerWaitMs, FPasscodeAnswered);
  if (!FPasscodeAnswered) return -1;
  return FPasscodeAnswer[0] == 0 ? 0 : 1;
}

void TCliDevice::ResetDeviceView() {
  Rds.RdsCleanup();
  Proc.Clear();
  FInfo.Clear();
  SetGotInfo(false);
  Presets.Forget();
  Presets.SetCurrentInput(TPresetManager::kNoInput);
}

TProcModel TCliDevice::Model() const {
  TProcModel m;
  m.IsMpx = FInfo.IsMpx();
  m.IsTV = FInfo.IsTV();
  m.Conform32xx = FInfo.FirmwareRelease() >= 32;
  m.HasRds = FInfo.HasRdsGenerator();
  return m;
}

int TCliDevice::MeterRecordSize() const {
  return ::MeterRecordSize(FInfo.IsMpx(), FInfo.FirmwareRelease() >= 32);
}

void TCliDevice::StopMeters() {
  FPoller.reset();
}

void TCliDevice::StartMeters(std::function<void(const QByteArray&)> onRecord) {
  FDecoder.RegisterHandler(rcRead, itMeters, [this, onRecord](const TReplyLine& l) {
    const int n = MeterRecordSize();
    QByteArray rec(n, '\0');
    if (!HexToBytes(l.line, l.DataStart(), reinterpret_cast<uint8_t*>(rec.data()), n)) return;
    Presets.InputChanged(static_cast<uint8_t>(rec[0]));
    onRecord(rec);
  });
  FDecoder.SetLineEventMode(true);
  FPoller = std::make_unique<TProcPoller>(FComm);
  FPoller->PortActive = [this] { return FComm.Active(); };
  FPoller->ProcessorPageShown = [] { return true; };
  FPoller->GotInfo = [this] { return GotInfo(); };
  FPoller->LoggedInCode = [this] { return FLoggedInCode; };
  FPoller->PollPasscode = [this] {
    if (FComm.Active()) FComm.WriteText(PasscodePollFrame());
  };
}
