#pragma once

// Ending a diskette and the run: the flush of what went onto the diskette,
// the read-back that must pass before a source may go, taking back copies
// that cannot be trusted, deleting the sources that may go, the summary and
// the counters' reset. Which diskette is in the drive is left to
// DisketteIntake and DisketteFilling.

#include <cstddef>
#include <optional>
#include <string>

#include "app/RunContext.h"

namespace vantrel {

class RunEnding {
 public:
  explicit RunEnding(RunContext& run) : run_(run) {}

  // Flushes the diskette in the drive and, when sources are to go, reads its
  // copies back. Gives false when the flush failed: its copies are taken
  // back, to be copied again when the run goes on.
  bool FlushDiskette(bool runGoesOn);
  // Deletes the sources that may go (a finished run only), shows the summary
  // and resets the counters; a stopped run is left to be gone on with. What
  // is to be said of a last diskette that could not be unmounted comes after
  // the summary.
  void Complete(bool stopped, const std::optional<std::string>& notReleased);

 private:
  void ReadBackDiskette(bool runGoesOn);
  bool SourceUnchanged(std::size_t i) const;
  std::int64_t DeleteSources();
  void ShowSummary(bool stopped, std::int64_t notDeleted);

  RunContext& run_;
};

}  // namespace vantrel
