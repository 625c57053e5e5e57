/*
 * Moves RDS items between the model and the encoder over the device link. Reads ask the getter for
 * an item type, and the decoder handlers installed by RegisterHandlers pass each reply to
 * HandleRdsReply and report progress to the host. Writes build each block with the RdsBlocks
 * builders and send it through TxSafe; a failure sets the host's LastGetFailed flag, which
 * ProgramCoder and ReadAllRds check between their steps. FOnlyRow and FEarlier are set only around
 * a RdsWrite call and reset after it.
 */
#include "TRdsTransfer.h"

#include <exception>

#include "RdsBlocks.h"
#include "TDecoder.h"
#include "TDialogs.h"
#include "TLinkLoss.h"
#include "TMycomm.h"
#include "TRdsModel.h"
#include "blk_comm.h"
#include "blk_frame.h"
#include "u_comm.h"

namespace {
bool Ask(const QString& text) {
  return TDialogs::Current().MessageDlg(text, TDlgKind::Confirmation, mbYes | mbNo) == mrYes;
}
void Error(const QString& text) {
  TDialogs::Current().MessageDlg(text, TDlgKind::Error, mbOK);
}

// "PS 3", "PS 1-4", "PS 2, 5 and 7" for the rows written, numbered from 1.
QString Rows(const QString& name, const QList<int>& rows) {
  if (rows.isEmpty()) return QString();
  if (rows.size() == 1) return QStringLiteral("%1 %2").arg(name).arg(rows[0]);
  // Rows arrive ascending, as the write loops append them, so a span equal to count minus one
  // means no gaps: [2,3,4,5] gives 5-2 = 3 and "PS 2-5", while [2,5,7] gives 5 against 2 and falls
  // through to "PS 2, 5 and 7".
  if (rows.last() - rows.first() == rows.size() - 1)
    return QStringLiteral("%1 %2-%3").arg(name).arg(rows.first()).arg(rows.last());
  QStringList n;
  for (int r : rows.mid(0, rows.size() - 1)) n << QString::number(r);
  return QStringLiteral("%1 %2 and %3").arg(name, n.join(QStringLiteral(", "))).arg(rows.last());
}
}  // namespace

TRdsTransfer::TRdsTransfer(const TDeviceLink& link, TRdsModel& model, TTransferHost& host)
    : FLink(link), FModel(model), FHost(host) {}

QString TRdsTransfer::ProgramQuestion() {
  return QStringLiteral("Transfer current dataset to RDS?");
}
QString TRdsTransfer::WriteQuestion() {
  return QStringLiteral("Write current parameters?");
}
QString TRdsTransfer::PiEmptyText() {
  return QStringLiteral("PI code is empty.");
}

void TRdsTransfer::RegisterHandlers() {
  for (int type : {itAfList, itPs, itRadioText, itFlags}) {
    // Each handler captures this and its item type; a reply that leaves the model unchanged is
    // dropped without progress or notice.
    FLink.Decoder.RegisterHandler(rcRead, type, [this, type](const TReplyLine& r) {
      if (!HandleRdsReply(FModel, r.line)) return;
      const int pending = FLink.Decoder.PendingItems();
      // The bar shows the share still pending: 6 of 24 left gives 600 / 24 = 25. The single flags
      // reply gets no progress.
      if (type != itFlags) FHost.SetProgress(pending * 100 / kRdsEntries);
      FHost.RdsItemReceived(type, r.index);
      // The last expected AF list: show the first one.
      if (type == itAfList && pending == 0) FHost.ShowAfList(0);
    });
  }
}

bool TRdsTransfer::Send(int type, int index, const QByteArray& block) {
  return FLink.Communicator.TxSafe(FLink.Comm, FrameCommand(RdsWritePayload(type, index)),
                                   static_cast<int>(block.size()),
                                   reinterpret_cast<const uint8_t*>(block.constData()));
}

// With kRdsWriteModified in AltFunction an AF write sends only the selected list and a PS or
// RadioText write only marked rows; otherwise the whole item is sent. Returns false when a block
// fails to build or send, on an exception, or with an empty PI.
bool TRdsTransfer::RdsWrite(int item, int AltFunction) {
  if (!FHost.CheckPortOpen()) {
    FHost.SetJustSelected(false);
    return false;
  }
  FHost.WriteStarted();
  FLink.Comm.ReadText();
  // Cleared here so the flag that ProgramCoder reads after this call reflects this write only.
  FHost.SetLastGetFailed(false);
  FLink.Communicator.SetAbortRq(false);

  QString context;
  QString what;        // the item being written, for a lost line
  QList<int> written;  // its rows the device confirmed, numbered from 1
  QString rowName;
  bool failed = false;
  bool transferFailed = false;  // as opposed to a block that could not be built
  bool silentFailure = false;   // already reported in its own words
  // Once failed is set it stays set, which ends the row loops; each confirmed index is kept as a
  // 1-based row for the lost-link message.
  auto send = [&](int type, int index, const QByteArray& block) {
    if (!Send(type, index, block))
      failed = transferFailed = true;
    else
      written << index + 1;
    return !failed;
  };

  try {
    switch (item) {
      case itAfList: {
        // Both branches need Validate first: it recounts the count code the single list is sent
        // with and builds AfSendLists for the full write.
        if (FModel.Validate(false) == TValidateResult::Cancelled) break;
        if (AltFunction & kRdsWriteModified) {
          const int n = FHost.SelectedAfList();
          if (n < 0 || n >= kRdsEntries) break;
          FHost.SetProgress(100);
          FHost.SetStatusText(QStringLiteral("Writing AF List %1").arg(n + 1));
          context = QStringLiteral("sending AF list %1").arg(n + 1);
          what = QStringLiteral("AF list %1").arg(n + 1);
          // The chosen list goes to its own index, as it stands.
          send(itAfList, n, BuildAfBlock(FModel.AfLists[n].Codes));
          break;
        }
        FHost.SetStatusText(QStringLiteral("Writing AF Lists"));
        // All 24 slots are sent from the compacted copy, empty trailing ones included, so device
        // list i need not be AfLists[i].
        for (int i = 0; i < kRdsEntries && !failed; ++i) {
          FHost.SetProgress(i * 100 / kRdsEntries);
          FHost.SetStatusText(QStringLiteral("Writing AF List %1").arg(i + 1));
          context = QStringLiteral("sending AF list %1").arg(i + 1);
          what = QStringLiteral("AF list %1").arg(i + 1);
          rowName = QStringLiteral("AF list");
          send(itAfList, i, BuildAfBlock(FModel.AfSendLists[i]));
        }
        break;
      }
      case itPs:
      case itRadioText: {
        const bool ps = item == itPs;
        const bool onlyModified = (AltFunction & kRdsWriteModified) != 0;
        FHost.SetJustSelected(onlyModified);
        TRdsTextTable& table = ps ? FModel.PS : FModel.RT;
        for (int i = 0; i < kRdsEntries && !failed; ++i) {
          const int r = i + 1;
          if (onlyModified && !table.Rows[i].Modified) continue;
          // FOnlyRow comes from WriteEntry, which passes AltFunction 0, so that row alone is sent
          // whatever its mark.
          if (FOnlyRow >= 0 && i != FOnlyRow) continue;
          FHost.SetProgress(i * 100 / kRdsEntries);
          QByteArray block;
          if (ps) {
            FHost.SetStatusText(QStringLiteral("Writing PS %1").arg(r));
            context = QStringLiteral("sending PS %1").arg(r);
            rowName = QStringLiteral("PS");
            what = QStringLiteral("PS %1").arg(r);
            block = BuildPsBlock(table.Rows[i]);
          } else {
            FHost.SetStatusText(QStringLiteral("Writing Radiotext %1").arg(r));
            context = QStringLiteral("sending radiotext");
            rowName = QStringLiteral("radiotext");
            what = QStringLiteral("radiotext %1").arg(r);
            // The row is not sent and transferFailed stays false, so the general error dialog
            // follows rather than the lost-link one.
            if (!BuildRtBlock(table.Rows[i], block)) {
              failed = true;  // a duration that is not a number
              break;
            }
          }
          send(item, i, block);
        }
        // One entry written leaves the marks of the others as they are.
        if (!failed && FOnlyRow >= 0)
          table.Rows[FOnlyRow].Modified = false;
        else if (!failed)
          table.ClearRowModified();
        break;
      }
      case itFlags:
        if (FModel.Flags.PI.isEmpty()) {
          Error(PiEmptyText());
          // Nothing reached the device: the caller must not count it written.
          failed = silentFailure = true;
          break;
        }
        context = QStringLiteral("sending flags ");
        what = QStringLiteral("the flags");
        FHost.SetStatusText(QStringLiteral("Writing Flags"));
        send(itFlags, 0, BuildFlagsBlock(FModel.Flags));
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    // Any exception counts as a failure and is reported with the current context.
    failed = true;
  } catch (...) {
    failed = true;
  }

  if (failed) FHost.SetLastGetFailed(true);
  // A user abort and a lost link are told apart by the communicator's last error; only a failed
  // send can lead to either.
  const bool aborted =
      transferFailed && FLink.Communicator.LastError() == TCommunicator::errAborted;
  const bool lost = transferFailed && FLink.Communicator.LastError() == TCommunicator::errLinkLost;
  // Example: in ProgramCoder with FEarlier "the AF lists, the PS names" and radiotext rows 1 to 3
  // confirmed, the message names "the AF lists, the PS names and radiotext 1-3".
  if (lost) {
    QStringList before;
    if (!FEarlier.isEmpty()) before << FEarlier;
    if (!rowName.isEmpty() && !written.isEmpty()) before << Rows(rowName, written);
    Error(
        LostWriteText(what, FLink.Communicator.BlockSent(), before.join(QStringLiteral(" and "))));
  } else if (failed && !aborted && !silentFailure) {
    Error(QStringLiteral("Errors in ") + context);
  }

  FHost.WriteEnded();
  FHost.SetJustSelected(false);
  return !failed;
}

// Other items or indices return false before any port check; FOnlyRow is reset afterwards so later
// writes are not filtered.
bool TRdsTransfer::WriteEntry(int item, int index) {
  if ((item != itPs && item != itRadioText) || index < 0 || index >= kRdsEntries) return false;
  FOnlyRow = index;
  const bool ok = RdsWrite(item, 0);
  FOnlyRow = -1;
  return ok;
}

// The getter's own result is unused: success is read back from the host's LastGetFailed flag.
bool TRdsTransfer::ReadAfLists() {
  FLink.Getter.GetItem(FLink.Comm, QByteArray(), itAfList, kRdsEntries);
  return !FHost.LastGetFailed();
}
bool TRdsTransfer::ReadPsNames() {
  FLink.Getter.GetItem(FLink.Comm, QByteArray(), itPs, kRdsEntries);
  return !FHost.LastGetFailed();
}
bool TRdsTransfer::ReadRadioTexts() {
  FLink.Getter.GetItem(FLink.Comm, QByteArray(), itRadioText, kRdsEntries);
  return !FHost.LastGetFailed();
}
bool TRdsTransfer::ReadFlags() {
  FLink.Getter.GetItem(FLink.Comm, QByteArray(), itFlags, 1);
  return !FHost.LastGetFailed();
}

bool TRdsTransfer::ReadItem(int item) {
  switch (item) {
    case itAfList:
      return ReadAfLists();
    case itPs:
      return ReadPsNames();
    case itRadioText:
      return ReadRadioTexts();
    case itFlags:
      return ReadFlags();
  }
  return false;
}

bool TRdsTransfer::RdsRead(int item) {
  // Info is left entirely to the host, even without an open port.
  if (item == itInfo) return FHost.GetInfo();
  if (!FHost.CheckPortOpen()) return false;
  FLink.Decoder.StartLineRead();
  FHost.SetControlsEnabled(false);
  // A flags read first fetches the device info when the host has none yet.
  if (item == itFlags && !FHost.GotInfo()) FHost.ReadInfo();
  const bool ok = ReadItem(item);
  FHost.SetControlsEnabled(true);
  return ok;
}

bool TRdsTransfer::ReadAllRds() {
  FHost.SetLastGetFailed(false);
  // An abort answered before this sequence is not one of its steps.
  FHost.SetCanAbort(false);
  static const struct {
    bool (TRdsTransfer::*read)();
    const char* failText;
  } kSteps[] = {
      {&TRdsTransfer::ReadAfLists, "Communication error getting AfLists"},
      {&TRdsTransfer::ReadRadioTexts, "Communication error getting RadioText"},
      {&TRdsTransfer::ReadPsNames, "Communication error getting PSN"},
      {&TRdsTransfer::ReadFlags, "Communication error getting flags"},
  };
  for (const auto& step : kSteps) {
    const bool ok = (this->*step.read)();
    // An abort ends the sequence without an error dialog, even for a step that failed.
    if (FHost.CanAbort()) return false;
    if (!ok) {
      Error(QLatin1String(step.failText));
      return false;
    }
  }
  return true;
}

bool TRdsTransfer::ProgramCoder() {
  if (!FHost.CheckPortOpen()) return false;
  if (!Ask(ProgramQuestion())) return false;
  static const struct {
    int item;
    const char* name;
  } kItems[] = {{itAfList, "the AF lists"},
                {itPs, "the PS names"},
                {itRadioText, "the radiotexts"},
                {itFlags, "the flags"}};
  QStringList done;
  bool ok = true;
  for (const auto& i : kItems) {
    // Example: before the flags step FEarlier is "the AF lists, the PS names, the radiotexts",
    // which a lost-link message names as already written.
    FEarlier = done.join(QStringLiteral(", "));
    RdsWrite(i.item, 0);
    if (FHost.LastGetFailed()) {
      ok = false;
      break;
    }
    done << QLatin1String(i.name);
  }
  // Cleared so a later single write names no earlier items.
  FEarlier.clear();
  return ok;
}

// Button tag 0 reads the page's item, the two write tags ask before writing, and other tags or an
// inactive port do nothing.
void TRdsTransfer::PageButtonClick(int buttonTag, int pageTag) {
  if (!FLink.Comm.Active()) return;
  if (buttonTag == 0) {
    RdsRead(pageTag);
  } else if (buttonTag == kRdsWriteAll || buttonTag == kRdsWriteModified) {
    if (Ask(WriteQuestion())) RdsWrite(pageTag, buttonTag);
  }
}
