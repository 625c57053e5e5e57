#pragma once
// Item reads: send a read command, wait (handling messages) until the reply
// decoder reports the matching answer, repeat when it does not come.

#include <QByteArray>
#include <functional>

class TMycomm;

class TGetter {
 public:
  TGetter() = default;
  TGetter(const TGetter&) = delete;
  TGetter& operator=(const TGetter&) = delete;

  // ItemNumbers > 0: reads items 0..ItemNumbers-1 of ItemType.
  // ItemNumbers <= 0: one free-form read "01" + getstring, any index accepted.
  // The outcome is reported through OnGetEnd.
  void GetItem(TMycomm& acomm, const QByteArray& getstring, int ItemType, int ItemNumbers);
  // The user's abort command: asks Onabort when an abort may be asked for now.
  void DoAbort();

  bool CanBeAborted() const { return FCanAbort; }
  void SetCanBeAborted(bool on) { FCanAbort = on; }
  int Repeats() const { return Frepeats; }
  void SetRepeats(int n) { Frepeats = n; }
  int ItemGetType() const { return FTypeToGet; }
  void SetItemGetType(int t) { FTypeToGet = t; }
  int ItemGetNumber() const { return FItemNumber; }
  void SetItemGetNumber(int n) { FItemNumber = n; }
  bool ItemGetStatus() const { return FItemStatus; }
  // Set by the reply decoder when an answer arrives.
  void SetItemGetStatus(bool on) {
    FItemStatus = on;
    if (on) FWake = true;
  }
  // Told by the reply decoder of a complete reply line it refused (frame or
  // checksum wrong): the device has answered, only not usably, so the
  // command may go again as soon as the line is quiet instead of after the
  // whole wait. The tries and what is sent stay the same.
  void LineRefused() {
    FRefused = true;
    FWake = true;
  }
  // How long the line must stay quiet after a refused reply.
  static constexpr int kQuietMs = 100;
  int ItemWaitTimeMilliSecs() const { return FWaitTime; }
  void SetItemWaitTimeMilliSecs(int ms) { FWaitTime = ms; }
  int ItemSleepTimeAfterReadmS() const { return FSleepTime; }
  void SetItemSleepTimeAfterReadmS(int ms) { FSleepTime = ms; }

  // ItemNumbers receives the requested count.
  std::function<void(int ItemType, int ItemNumbers)> OnGetStart;
  std::function<void(int ItemType, bool GetResult)> OnGetEnd;
  // Raised before OnGetEnd when the read failed.
  std::function<void(int ItemType, bool GetResult)> OnError;
  // CanAbort comes in false; the answer decides.
  std::function<void(bool& CanAbort)> Onabort;

 private:
  // Up to Frepeats tries of one command; leaves the outcome in FItemStatus.
  void TryItem(TMycomm& acomm, const QByteArray& payload);
  // Up to FWaitTime for the answer to one command; less when a refused reply
  // arrived and nothing more followed for kQuietMs.
  void WaitForAnswer(TMycomm& acomm);

  bool Fabort = false;
  bool FCanAbort = false;
  int Frepeats = 5;
  int FTypeToGet = -1;
  int FItemNumber = -1;
  bool FItemStatus = false;
  bool FRefused = false;  // a refused reply line since the command went out
  bool FWake = false;     // an answer or a refused line: look again
  int FWaitTime = 2000;
  int FSleepTime = 50;
};
