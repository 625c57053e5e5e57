#pragma once
// Firmware image (Intel HEX read into segments) and the client of the device's
// bootloader: single-letter binary commands read back byte by byte from the
// port, driven through the runtime's waits.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "u_filepacker.h"

class QIODevice;
class TMycomm;
class TRuntime;
class TRuntimeTimer;

struct TSegment {
  uint32_t Address = 0;  // absolute byte address in the device's flash
  uint32_t Len = 0;      // always DataBuf.size()
  QByteArray DataBuf;
};

// Segments in the order they were started; never sorted or merged.
class TSegmentList {
 public:
  void AddSegment(uint32_t Address);
  void AddDataToCurrentSegment(const uint8_t* data, int datalen);
  void Clear();
  uint32_t ByteSize() const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TSegment& operator[](int i) { return *FItems[i]; }
  const TSegment& operator[](int i) const { return *FItems[i]; }
  int CurrentSegment() const { return FCurrentSegment; }

 private:
  std::vector<std::unique_ptr<TSegment>> FItems;
  int FCurrentSegment = -1;
};

// ParseHex results.
enum : int {
  phComplete = 1,      // end-of-file record read
  phNoEof = 0,         // text ended without one
  phNoColon = -1,      // a line does not begin with ":"
  phBadType = -2,      // record type above 4
  phBadChecksum = -3,  // record checksum mismatch
  phBadField = -4,     // a field is not hex or the line is too short for it
  phReadError = -5,    // the source cannot be opened
};

// Reads Intel HEX text from src (from its current position) into list.
// hexbuf receives one record's data at a time (at least 255 bytes).
int ParseHexText(QIODevice& src, TSegmentList& list, uint8_t* hexbuf);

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
  // TimeOut := 5, then serve the queue until done() or the time is up.
  bool ReplyWait(const std::function<bool()>& done);
  bool ReplyByte(uint8_t& b);         // one buffered byte within a reply wait
  bool ReplyNonZeroByte(uint8_t& b);  // ditto, zero bytes skipped
  void StartApplication();
  bool CheckJobEntries();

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
};
