#pragma once
// The update run: loads a HEX image or a package, checks it against what the
// bootloader tells, and programs it with the bootloader's commands.

#include <QString>
#include <cstdint>
#include <vector>

#include "TBootloader.h"
#include "TUpdateOutcome.h"
#include "u_filepacker.h"
#include "u_heximage.h"

class QIODevice;

enum tyFileLoaded { tyNone, tySingle, tyJob };

class ClUploader : public TBootloader {
 public:
  ClUploader();

  TPacker apacker;
  TSegmentList SegmentList;

  bool AutoVerify() const { return FVerify; }
  void SetAutoVerify(bool on) { FVerify = on; }
  bool Abort() const { return RqAbort; }
  void SetAbort(bool on) { RqAbort = on; }
  bool IsLoaded() const { return FileLoaded != tyNone; }
  tyFileLoaded Loaded() const { return FileLoaded; }
  uint32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(uint32_t s) { FMaxSize = s; }

  // Loading.
  bool LoadFile(const QString& Fname);
  bool LoadFromStream(QIODevice& astram);
  void LoadJob(const QString& Fname);
  void LoadJob(QIODevice& src);  // a package already in memory or open
  // The update run: the log tells the user, the outcome the caller.
  TUpdateOutcome DoPgm();
  bool ProgramImage();
  // How the last run ended.
  const TUpdateOutcome& Outcome() const { return FOutcome; }

  int ParseHex(const QString& FileName, bool FromStream, QIODevice* Stream);

  // Writing and reading back the loaded image.
  bool BlockTransfer(int blocksize);
  bool VerifyAll();
  bool DoVerify();

 private:
  void StartApplication();
  bool CheckJobEntries();
  void JobLoaded();
  bool ImageFits();
  bool EntriesFit();  // the FSameTarget entries' images against FMaxSize
  bool EnterBootloader();
  bool CheckTargetFits();
  // Records how the run ends; false, for the failing step to return.
  bool Ended(TUpdateOutcome::TEnd end, TUpdateStep step, int entry = -1);

  std::vector<uint8_t> HexBuf;
  tyFileLoaded FileLoaded = tyNone;
  bool FVerify = false;
  uint32_t FMaxSize = 0;
  bool RqAbort = false;
  bool IP_conn = false;
  TUpdateOutcome FOutcome;
  // During a package run: the image of every entry (read by CheckJobEntries)
  // and the entries bound for the bootloader in hand, checked against its
  // flash before anything is erased.
  std::vector<TSegmentList> FEntryImages;
  std::vector<int> FSameTarget;
};
