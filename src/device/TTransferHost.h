#pragma once
// What the device transfers need from the program around them: the status
// bar, the command controls, the outcome flags of the last read or write, the
// port check, the identity and the views that show the data. It sits beside
// the reply decoder, below the transfers; the device session (above them)
// implements it and passes the view calls on to its observers.

#include <QString>

class TCommunicator;
class TDecoder;
class TGetter;
class TMycomm;

// The long-lived link objects the transfers talk through.
struct TDeviceLink {
  TMycomm& Comm;
  TCommunicator& Communicator;
  TGetter& Getter;
  TDecoder& Decoder;
};

// What a read of one item type shows and expects before its first request.
struct TReadPrep {
  bool Known = false;  // false: status text and expected replies stay as they are
  QString Status;      // status text while the read runs
  int Pending = 0;     // replies the read expects
};

class TTransferHost {
 public:
  virtual ~TTransferHost() = default;

  // Status bar: the text panel and the progress panel (0..100).
  virtual void SetStatusText(const QString& text) = 0;
  virtual void SetProgress(int percent) = 0;
  // Enables or disables the commands that talk to the device.
  virtual void SetControlsEnabled(bool on) = 0;
  // Around every block write, the same for each kind of record: no line
  // events, no polling and the commands off while it runs; afterwards the
  // status and progress cleared, polling and line events back, commands on.
  virtual void WriteStarted() = 0;
  virtual void WriteEnded() = 0;

  // LastGetFailed: the last read or write failed.
  virtual bool LastGetFailed() const = 0;
  virtual void SetLastGetFailed(bool on) = 0;
  // Fcanabort: the user confirmed the last abort question.
  virtual bool CanAbort() const = 0;
  virtual void SetCanAbort(bool on) = 0;
  // FJustSelected: true while a PS or RT write sends only the modified rows.
  virtual void SetJustSelected(bool on) { (void)on; }

  // True when the port is open; otherwise shows "Communication port is closed".
  virtual bool CheckPortOpen() = 0;
  // Passcode login, then the read of item type 0 (its handler is the host's).
  virtual void ReadInfo() = 0;
  // "Get Info": the port check, then the identity read with the commands
  // disabled meanwhile. True when it succeeded.
  virtual bool GetInfo() = 0;
  virtual bool GotInfo() const = 0;
  virtual bool HasRdsGenerator() const = 0;
  virtual bool HasProcessor() const = 0;
  // The identity reply arrived and refused the device (InfoAction 1).
  virtual bool IdentityRefused() const = 0;
  // Forgets the device: RDS model, records, identity and the views of them.
  virtual void ResetDeviceView() = 0;

  // The meter poll, stopped while a processor write runs.
  virtual void StopPolling() {}
  virtual void StartPolling() {}

  // Views; without widgets there is nothing to refresh.
  // A reply of an RDS item type (1..4) changed the model.
  virtual void RdsItemReceived(int type, int index) {
    (void)type;
    (void)index;
  }
  // The AF list chosen in the list selector, -1 when none.
  virtual int SelectedAfList() const { return -1; }
  // Selects AF list n in the list selector and shows it in the AF grid.
  virtual void ShowAfList(int n) { (void)n; }
  // Before a preset read: empty the preset list and the three source combos.
  virtual void ClearPresetViews() {}
  // After a processor read: rebuild the preset lists, show the setup.
  virtual void FillPresetLists() {}
  virtual void SetupToControls() {}
};
