#pragma once
// A transfer host without widgets for the transfer tests and the read
// benchmark: the identity is decoded into a record, the reset forgets the
// model and the records, and every view refresh is logged.

#include <QStringList>

#include "TBasicTransferHost.h"
#include "TDecoder.h"
#include "TDeviceInfo.h"
#include "TRdsModel.h"
#include "u_comm.h"
#include "u_processor.h"

class TTestHost : public TBasicTransferHost {
 public:
  TTestHost(const TDeviceLink& link, TRdsModel& model, TProcessorData& data)
      : TBasicTransferHost(link), FModel(model), FData(data) {
    link.Decoder.RegisterHandler(rcRead, 0, [this](const TReplyLine& r) {
      const TIdentityReply reply = DecodeIdentityReply(r.line);
      Refused =
          reply.Kind == TIdentityReply::Incompatible || reply.Kind == TIdentityReply::BadFirmware;
      if (reply.Kind == TIdentityReply::Accepted) Info = reply.Record;
    });
  }

  void ReadInfo() override { FLink.Getter.GetItem(FLink.Comm, QByteArray(), 0, 1); }
  bool HasRdsGenerator() const override { return Info.HasRdsGenerator(); }
  bool HasProcessor() const override { return Info.HasProcessor(); }
  bool IdentityRefused() const override { return Refused; }
  void ResetDeviceView() override {
    Views << "reset";
    FModel.RdsCleanup();
    FData.Clear();
    Info.Clear();
    SetGotInfo(false);
  }

  int SelectedAfList() const override { return SelectedList; }
  void ShowAfList(int n) override { Views << QStringLiteral("show AF %1").arg(n); }
  void RdsItemReceived(int type, int index) override {
    Views << QStringLiteral("rds %1/%2").arg(type).arg(index);
  }
  void ClearPresetViews() override { Views << "clear presets"; }
  void FillPresetLists() override { Views << "fill presets"; }
  void SetupToControls() override { Views << "show setup"; }

  TInfoRecord Info;
  bool Refused = false;
  int SelectedList = -1;
  QStringList Views;

 private:
  TRdsModel& FModel;
  TProcessorData& FData;
};
