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
  // "Error writing parameters" and sets LastGetFailed; when the line went
  // away it says instead whether the write may have reached the device,
  // naming reachedBefore (what the same operation wrote before) as there.
  bool WriteProcData(int type, int where, const uint8_t* source, int sourceSize, int length,
                     const QString& reachedBefore = QString());
  bool WriteProcData(int type, int where, const TProcSetup& source, int length,
                     const QString& reachedBefore = QString());
  bool WriteProcData(int type, int where, const TProcPreset& source, int length,
                     const QString& reachedBefore = QString());

  // The last write the line went away under, while it is the last write.
  struct TLostWrite {
    bool Lost = false;
    bool MayHaveArrived = false;  // its block went out, the confirmation did not come
    int Type = 0;
    int Where = 0;     // record offset of Bytes
    QByteArray Bytes;  // the record bytes sent, without the check byte
    QString What;      // "the setup write"
  };
  const TLostWrite& LostWrite() const { return FLostWrite; }
  // Whether data (read afresh, possibly by another session) holds the bytes
  // of w: for a preset, the on-air entry's name and parameters.
  static bool Holds(const TProcessorData& data, const TLostWrite& w);
  // How a write of these bytes is named to the user.
  static QString WriteName(int type, int where, int length);

  TProcessorData& Data() { return FData; }
  static QString WriteErrorText() { return QStringLiteral("Error writing parameters"); }

 private:
  TDeviceLink FLink;
  TProcessorData& FData;
  TTransferHost& FHost;
  TLostWrite FLostWrite;
};
