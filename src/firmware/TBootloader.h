#pragma once
// The client of the device's bootloader: single-letter binary commands read
// back byte by byte from the port, driven through the runtime's waits. The
// update run (ClUploader) builds on these commands.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMycomm;
class TRuntime;
class TRuntimeTimer;
struct TSegment;

enum TPgmStatus { IDLING, PROGRAMMING, READING };

using TProgressEvent = std::function<void(void* Sender, int Progress)>;
// Receives each finished log line ("hh:mm:ss: " + text).
using TReportLines = std::function<void(const QString& line)>;

inline const QString kResetMain = QStringLiteral("551B1B0000");
inline const QString kResetSubsys = QStringLiteral("551C1C0000");

class TBootloader {
 public:
  TBootloader();
  ~TBootloader();
  TBootloader(const TBootloader&) = delete;
  TBootloader& operator=(const TBootloader&) = delete;

  // Wiring by the owner; none of these is owned.
  TMycomm* MyComm = nullptr;
  TReportLines ReportLines;
  TProgressEvent OnProgress;

  // The restart command that sends the processor in hand to its bootloader.
  QString ResetString = kResetMain;

  TPgmStatus PgmStatus() const { return FPgmStatus; }
  int Status() const { return status; }
  // Sum of the pauses and waits the protocol prescribes since the last reset
  // (reply waits excluded): the floor of a run's duration on an ideal link.
  int64_t PrescribedMs() const { return FPrescribedMs; }
  void ResetPrescribedMs() { FPrescribedMs = 0; }
  // Called as each prescribed pause begins, with its length; a benchmark
  // splits the run into exchanges there to find what the line allows.
  std::function<void(int ms)> OnPrescribedPause;

  // Bootloader operations.
  void DoReset();
  bool EnterProg();
  bool TryAbort();
  QString GetVersion();
  bool GetMaxSize(uint32_t& size);
  int GetBlockLength();
  bool SetAddress(uint32_t Address);
  bool SetAddress24(uint32_t Address);
  int Erase();
  bool ErasePage(uint32_t startaddress, uint8_t numpages);
  int VerifySegment(const TSegment& segment, int blocksize);
  bool EEread(uint16_t address, uint16_t size, uint8_t* buffer);
  QString GetSignature();
  void ExecuteFW();

  void Report(const QString& text);

 protected:
  static constexpr int kRetries = 10;
  static constexpr uint8_t CR = 0x0D;

  TRuntime& Rt() const;
  void Progress(int p);
  void Send(const QByteArray& bytes);
  void SendChar(uint8_t c);
  void Pause(int ms);  // blocks, serves nothing
  void Wait(int ms);   // serves the message queue
  void Arrived();
  void PurgeRead();
  void PurgeReadWrite();
  void DiscardInput();  // a ReadText whose text is not used
  void DrainInput();    // discards until the line has been quiet for a while
  // TimeOut := 5, then serve the queue until done() or the time is up.
  bool ReplyWait(const std::function<bool()>& done);
  bool ReplyByte(uint8_t& b);         // one buffered byte within a reply wait
  bool ReplyNonZeroByte(uint8_t& b);  // ditto, zero bytes skipped

  TPgmStatus FPgmStatus = IDLING;
  int64_t FPrescribedMs = 0;

 private:
  int status = 0;
  std::vector<uint8_t> InBuf;
  int TimeOut = 0;
  std::unique_ptr<TRuntimeTimer> MyTimer;
};
