#include "TProcTransfer.h"

#include "TDecoder.h"
#include "TDialogs.h"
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

bool TProcTransfer::WriteProcData(int type, int where, const uint8_t* source, int sourceSize,
                                  int length) {
  FLink.Decoder.SetLineEventMode(false);
  FHost.StopPolling();
  FHost.SetControlsEnabled(false);

  bool ok = false;
  TProcWrite w;
  if (BuildProcWrite(type, where, source, sourceSize, length, w)) {
    ok = FLink.Communicator.TxSafe(FLink.Comm, FrameCommand(w.Payload),
                                   static_cast<int>(w.Block.size()),
                                   reinterpret_cast<const uint8_t*>(w.Block.constData()));
  }
  FHost.SetLastGetFailed(!ok);
  if (!ok) TDialogs::Current().MessageDlg(WriteErrorText(), TDlgKind::Error, mbOK);

  FHost.SetProgress(0);
  FHost.SetStatusText(QString());
  FHost.StartPolling();
  FLink.Decoder.SetLineEventMode(true);
  FHost.SetControlsEnabled(true);
  return ok;
}

bool TProcTransfer::WriteProcData(int type, int where, const TProcSetup& source, int length) {
  return WriteProcData(type, where, source.Bytes, kSetupSize, length);
}

bool TProcTransfer::WriteProcData(int type, int where, const TProcPreset& source, int length) {
  return WriteProcData(type, where, source.Bytes, kPresetSize, length);
}
