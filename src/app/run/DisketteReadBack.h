#pragma once

// Flushing a diskette and reading its copies back: what went onto the
// diskette in the drive is on the medium before the user is asked to take
// it out, and, when sources are to go, each copy is read back and compared
// with its source. Copies that fail either are taken back. Deleting the
// sources is left to RunEnding.

#include "app/run/RunContext.h"

namespace vantrel {

class DisketteReadBack {
 public:
  explicit DisketteReadBack(RunContext& run) : run_(run) {}

  // Gives false when the flush failed: the diskette's copies are taken
  // back, to be copied again when the run goes on.
  bool FlushDiskette(bool runGoesOn);

 private:
  void ReadBackDiskette(bool runGoesOn);

  RunContext& run_;
};

}  // namespace vantrel
