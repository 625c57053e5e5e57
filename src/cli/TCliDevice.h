#pragma once
// One device session of the command line: the device session with the
// connection given on the command line, and the failures worded for a
// terminal instead of shown as dialogs.

#include <QString>
#include <functional>

#include "TCliConnection.h"
#include "TDeviceSession.h"
#include "TPresetManager.h"

class TCliDevice {
  // First, so the references below bind to it.
  TDeviceSession FSession;

 public:
  TCliDevice();
  TCliDevice(const TCliDevice&) = delete;
  TCliDevice& operator=(const TCliDevice&) = delete;

  // Opens the port and waits up to 5000 ms for it. False with Error() set.
  bool Open(const TCliConnection& c);
  // Login and identity read. False with Error() set: no answer, passcode
  // refused, or (unless allowUnsupported) a device this program refuses.
  bool Identify(bool allowUnsupported = false);
  // Identity, then everything the device holds ("Read Coder" without a
  // question). False with Error() set.
  bool ReadAll();
  // After a processor write the line went away under: when its data may
  // have reached the device, connects once more, reads the presets and the
  // setup and says whether the device holds it. Empty when no write was
  // cut short.
  QString CheckLostWrite();
  // What failed last, one line, for the user.
  const QString& Error() const { return FError; }
  void SetError(const QString& e) { FError = e; }

  // Starts the meter poll of the window (every 21st tick of 10 ms);
  // onRecord gets each reply's record bytes (26 or 30).
  void StartMeters(std::function<void(const QByteArray&)> onRecord);
  int MeterRecordSize() const { return FSession.MeterRecordSize(); }

  TDeviceSession& Session() { return FSession; }
  bool Connected() const { return FSession.Connected(); }
  TProcModel Model() const { return FSession.Model(); }
  const TIdentityReply& Identity() const { return FSession.Identity(); }
  bool Identified() const { return FSession.Identified(); }
  bool HasRdsGenerator() const { return FSession.HasRdsGenerator(); }
  bool HasProcessor() const { return FSession.HasProcessor(); }

  TRdsModel& Rds;
  TProcessorData& Proc;

 private:
  TCliConnection FConn;
  QString FError;
};
