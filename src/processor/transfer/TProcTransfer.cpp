#include "TProcTransfer.h"

#include <cstring>

#include "TDecoder.h"
#include "TDialogs.h"
#include "TLinkLoss.h"
#include "TMycomm.h"
#include "blk_comm.h"
#include "blk_frame.h"
#include "u_comm.h"

TProcTransfer::TProcTransfer(const TDeviceLink& link, TProcessorData& data, TTransferHost& host)
    : FLink(link), FData(data), FHost(host) {}

void TProcTransfer::RegisterHandlers() {
  FLink.Decoder.RegisterHandler(rcRead, itPreset, [this](const TReplyLine& r) {
    HandlePresetReply(r.line, FData.PresetTable);
    FHost.SetProgress(FLink.Decoder.PendingItems() * 100 / kPresetCount);
  });
  FLink.Decoder.RegisterHandler(rcRead, itSetup, [this](const TReplyLine& r) {
    HandleSetupReply(r.line, FData.SetupRecord);
  });
  FLink.Decoder.RegisterHandler(rcRead, itTestRead,
                                [](const TReplyLine& r) { HandleTestReply(r.line); });
}

TReadPrep TProcTransfer::PrepareRead(int type) {
  switch (type) {
    case itPreset:
      FHost.ClearPresetViews();
      FData.PresetTable = {};
      return {true, QStringLiteral("Reading presets"), kPresetCount};
    case itSetup:
      return {true, QStringLiteral("Reading Processor Setup"), 1};
  }
  return {};
}

bool TProcTransfer::ReadPresets() {
  FLink.Getter.GetItem(FLink.Comm, QByteArray(), itPreset, kPresetCount);
  return !FHost.LastGetFailed();
}

bool TProcTransfer::ReadProcSetup() {
  FData.SetupRecord = TProcSetup();
  // Free-form read: any index in the answer is accepted.
  FLink.Getter.GetItem(FLink.Comm, SetupRequestTail(), itSetup, 0);
  return !FHost.LastGetFailed();
}

bool TProcTransfer::ReadProcessor() {
  FHost.SetCanAbort(false);  // only an abort of this read counts below
  bool ok = ReadPresets();
  // The user asked to stop: no second read behind the question's back.
  if (!(FHost.CanAbort() && FHost.LastGetFailed())) ok = ReadProcSetup() && ok;
  FHost.FillPresetLists();
  FHost.SetupToControls();
  return ok;
}

QString TProcTransfer::WriteName(int type, int where, int length) {
  if (type == itPreset) return QStringLiteral("the preset write");
  if (type == itTestRead) return QStringLiteral("the test area write");
  if (length == 1) return QStringLiteral("the preset selection");
  constexpr int kStationIdOffset = 5, kStationIdLength = 16;  // see SetSetupStationId
  if (where == kStationIdOffset && length == kStationIdLength)
    return QStringLiteral("the station ID write");
  return QStringLiteral("the setup write");
}

bool TProcTransfer::Holds(const TProcessorData& data, const TLostWrite& w) {
  if (w.Type == itPreset) {
    // The device keeps its own first bytes (on-air flags, slot); the name
    // and the parameters are what was sent.
    constexpr int kFirst = TProcPreset::kNameOffset;
    const TProcPreset& onAir = data.PresetTable[kOnAirEntry];
    return w.Bytes.size() == kPresetSize &&
           std::memcmp(onAir.Bytes + kFirst, w.Bytes.constData() + kFirst, kPresetSize - kFirst) ==
               0;
  }
  if (w.Type == itSetup)
    return w.Where >= 0 && w.Where + w.Bytes.size() <= kSetupSize &&
           std::memcmp(data.SetupRecord.Bytes + w.Where, w.Bytes.constData(), w.Bytes.size()) == 0;
  return false;
}

bool TProcTransfer::WriteProcData(int type, int where, const uint8_t* source, int sourceSize,
                                  int length, const QString& reachedBefore) {
  FHost.WriteStarted();

  bool ok = false;
  TProcWrite w;
  if (BuildProcWrite(type, where, source, sourceSize, length, w)) {
    ok = FLink.Communicator.TxSafe(FLink.Comm, FrameCommand(w.Payload),
                                   static_cast<int>(w.Block.size()),
                                   reinterpret_cast<const uint8_t*>(w.Block.constData()));
  }
  FHost.SetLastGetFailed(!ok);
  FLostWrite = {};
  if (!ok && FLink.Communicator.LastError() == TCommunicator::errLinkLost) {
    FLostWrite.Lost = true;
    FLostWrite.MayHaveArrived = FLink.Communicator.BlockSent();
    FLostWrite.Type = type;
    FLostWrite.Where = type == itPreset ? 0 : where;
    FLostWrite.Bytes = w.Block.left(length);
    FLostWrite.What = WriteName(type, where, length);
    TDialogs::Current().MessageDlg(
        LostWriteText(FLostWrite.What, FLostWrite.MayHaveArrived, reachedBefore), TDlgKind::Error,
        mbOK);
  } else if (!ok) {
    TDialogs::Current().MessageDlg(WriteErrorText(), TDlgKind::Error, mbOK);
  }

  FHost.WriteEnded();
  return ok;
}

bool TProcTransfer::WriteProcData(int type, int where, const TProcSetup& source, int length,
                                  const QString& reachedBefore) {
  return WriteProcData(type, where, source.Bytes, kSetupSize, length, reachedBefore);
}

bool TProcTransfer::WriteProcData(int type, int where, const TProcPreset& source, int length,
                                  const QString& reachedBefore) {
  return WriteProcData(type, where, source.Bytes, kPresetSize, length, reachedBefore);
}
