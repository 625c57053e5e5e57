#pragma once
// The session's link objects, for tests and benchmarks that drive or watch
// the port below the session's verbs. Front ends use the verbs.

#include "TDecoder.h"
#include "TDeviceSession.h"
#include "TMycomm.h"
#include "TRdsTransfer.h"
#include "blk_comm.h"
#include "u_comm.h"

struct TSessionInternals {
  static TMycomm& Comm(TDeviceSession& s) { return *s.FComm; }
  static TCommunicator& Communicator(TDeviceSession& s) { return *s.FCommunicator; }
  static TGetter& Getter(TDeviceSession& s) { return *s.FGetter; }
  static TDecoder& Decoder(TDeviceSession& s) { return *s.FDecoder; }
  // The managers behind the verbs, for tests of the managers themselves.
  static TProcTransfer& ProcTransfer(TDeviceSession& s) { return s.ProcTransfer(); }
  static TRdsTransfer& RdsTransfer(TDeviceSession& s) { return s.RdsTransfer(); }
  static TPresetManager& Presets(TDeviceSession& s) { return s.Presets(); }
};
