#pragma once
// How a firmware update run ended, so a front end judges the run by it and
// not by the wording of the log (the log tells the user why).

// The steps of a run in their order. Nothing is erased before Erase: a run
// that ends earlier leaves the device's firmware as it was.
enum class TUpdateStep {
  None,
  Load,         // nothing loaded
  Package,      // a package entry is not a complete image
  Bootloader,   // the bootloader did not answer
  FlashSize,    // an image does not fit the bootloader's flash
  BlockLength,  // the bootloader did not tell its block length
  Erase,
  Write,
  Verify,  // what was written did not read back the same
};

struct TUpdateOutcome {
  enum class TEnd {
    NotRun,     // nothing was sent: nothing loaded, a run in progress, or refused by the front end
    Succeeded,  // every image written (and read back when asked) and the application started
    Refused,    // refused before erasing: an image that is incomplete or does not fit
    Failed,     // failed at Step
    Aborted,    // stopped on request before anything was erased
  };

  TEnd End = TEnd::NotRun;
  TUpdateStep Step = TUpdateStep::None;
  // The package entry (from 0) the run ended at; -1 for a HEX file or a success.
  int Entry = -1;

  bool Succeeded() const { return End == TEnd::Succeeded; }
};
