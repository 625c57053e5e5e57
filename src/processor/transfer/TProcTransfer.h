#pragma once
// The processor's presets and setup on the device: the reads of item types 9
// and 10, the one writer of processor data (types 9, 10 and 12), and the
// reply handlers that fill the records.

#include <cstdint>

#include "TTransferHost.h"
#include "u_processor.h"

class TProcTransfer {
 public:
  TProcTransfer(const TDeviceLink& link, TProcessorData& data, TTransferHost& host);
  TProcTransfer(const TProcTransfer&) = delete;
  TProcTransfer& operator=(const TProcTransfer&) = delete;

  // Registers the rc-1 handlers of types 9, 10 and 12 with the decoder.
  void RegisterHandlers();
  // Read start of types 9 and 10 (the host's read-start handler calls it).
  TReadPrep PrepareRead(int type);

  // Presets 0..19; stops at the first index that stays unanswered or on
  // abort. True when all arrived.
  bool ReadPresets();
  // The 130-byte setup (zero-filled first). True when it arrived.
  bool ReadProcSetup();
  // "read": presets, then setup, then the preset lists and the setup shown.
  // An aborted preset read skips the setup read. True when both arrived.
  bool ReadProcessor();

  // Writes length bytes of source (from its start for type 9, from offset
  // `where` for types 10 and 12) with their check byte. Any other type, or a
  // range outside the record, sends nothing. A failure shows
  // "Error writing parameters" and sets LastGetFailed.
  bool WriteProcData(int type, int where, const uint8_t* source, int sourceSize, int length);
  bool WriteProcData(int type, int where, const TProcSetup& source, int length);
  bool WriteProcData(int type, int where, const TProcPreset& source, int length);

  TProcessorData& Data() { return FData; }
  static QString WriteErrorText() { return QStringLiteral("Error writing parameters"); }

 private:
  TDeviceLink FLink;
  TProcessorData& FData;
  TTransferHost& FHost;
};
