#pragma once
// The client of the device's bootloader: single-letter binary commands read
// back byte by byte from the port, driven through the runtime's waits, and the
// update run that programs a HEX image or a package with them.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "u_filepacker.h"
#include "u_heximage.h"

class QIODevice;
class TMycomm;
class TRuntime;
class TRuntimeTimer;

enum tyFileLoaded { tyNone, tySingle, tyJob };
enum TPgmStatus { IDLING, PROGRAMMING, READING };

using TProgressEvent = std::function<void(void* Sender, int Progress)>;
// Receives each finished log line ("hh:mm:ss: " + text).
using TReportLines = std::function<void(const QString& line)>;

inline const QString kResetMain = QStringLiteral("551B1B0000");
inline const QString kResetSubsys = QStringLiteral("551C1C0000");

class ClUploader {
 public:
  ClUploader();
  ~ClUploader();
  ClUploader(const ClUploader&) = delete;
  ClUploader& operator=(const ClUploader&) = delete;

  // Wiring by the owner; none of these is owned.
  TMycomm* MyComm = nullptr;
  TReportLines ReportLines;
  TProgressEvent OnProgress;

  TPacker apacker;
  TSegmentList SegmentList;
  QString ResetString = kResetMain;

  bool AutoVerify() const { return FVerify; }
  void SetAutoVerify(bool on) { FVerify = on; }
  bool Abort() const { return RqAbort; }
  void SetAbort(bool on) { RqAbort = on; }
  bool IsLoaded() const { return FileLoaded != tyNone; }
  tyFileLoaded Loaded() const { return FileLoaded; }
  TPgmStatus PgmStatus() const { return FPgmStatus; }
  uint32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(uint32_t s) { FMaxSize = s; }
  int Status() const { return status; }
  // Sum of the pauses and waits the protocol prescribes since the last reset
  // (reply waits excluded): the floor of a run's duration on an ideal link.
  int64_t PrescribedMs() const { return FPrescribedMs; }
  void ResetPrescribedMs() { FPrescribedMs = 0; }

  // Loading.
  bool LoadFile(const QString& Fname);
  bool LoadFromStream(QIODevice& astram);
  void LoadJob(const QString& Fname);
  void LoadJob(QIODevice& src);  // a package already in memory or open
  // The update run; everything is reported in the log.
  void DoPgm();
  bool ProgramImage();

  int ParseHex(const QString& FileName, bool FromStream, QIODevice* Stream);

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
  bool BlockTransfer(int blocksize);
  int VerifySegment(const TSegment& segment, int blocksize);
  bool VerifyAll();
  bool DoVerify();
  bool EEread(uint16_t address, uint16_t size, uint8_t* buffer);
  QString GetSignature();
  void ExecuteFW();

  void Report(const QString& text);

 private:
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
  void StartApplication();
  bool CheckJobEntries();
  void JobLoaded();
  bool ImageFits();
  bool EntriesFit();  // the FSameTarget entries' images against FMaxSize
  bool EnterBootloader();
  bool CheckTargetFits();

  int status = 0;
  std::vector<uint8_t> HexBuf;
  std::vector<uint8_t> InBuf;
  int TimeOut = 0;
  tyFileLoaded FileLoaded = tyNone;
  std::unique_ptr<TRuntimeTimer> MyTimer;
  bool FVerify = false;
  uint32_t FMaxSize = 0;
  bool RqAbort = false;
  bool IP_conn = false;
  TPgmStatus FPgmStatus = IDLING;
  int64_t FPrescribedMs = 0;
  // During a package run: the image of every entry (read by CheckJobEntries)
  // and the entries bound for the bootloader in hand, checked against its
  // flash before anything is erased.
  std::vector<TSegmentList> FEntryImages;
  std::vector<int> FSameTarget;
};
