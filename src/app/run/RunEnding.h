#pragma once

// Ending the run: deleting the sources that may go, the summary and the
// counters' reset. Flushing and reading back the last diskette, before, is
// DisketteReadBack's.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/run/RunContext.h"
#include "app/set/DisketteSet.h"

namespace vantrel {

class RunEnding {
 public:
  explicit RunEnding(RunContext& run) : run_(run) {}

  // Deletes the sources that may go (a finished run only), shows the summary
  // and resets the counters; a stopped run is left to be gone on with. What
  // is to be said of a last diskette that could not be unmounted comes after
  // the summary.
  void Complete(bool stopped, const std::optional<std::string>& notReleased);

 private:
  std::int64_t DeleteSources();
  // What the set holds now, or nothing when no diskette holds a copy.
  std::shared_ptr<const DisketteSet> SetContents();
  // Beside the images of a set made on a drive of diskette images: its
  // contents as text; gives what is to be said when it cannot be written.
  std::optional<std::string> WriteContentsBesideImages(const DisketteSet& set);
  void ShowSummary(bool stopped, std::int64_t notDeleted, const DisketteSet* set);

  RunContext& run_;
};

}  // namespace vantrel
