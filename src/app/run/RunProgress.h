#pragma once

// How far the files of the table are through one copy run: those still to
// copy (a first-fit index over their sizes and their number), those a
// stopped run copied before this one began, those the user skipped, and
// each source as this run copied it. The parts of the run move files
// through it; it shows nothing itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/run/FirstFitIndex.h"
#include "app/set/FileTable.h"
#include "platform/Platform.h"

namespace vantrel {

struct RunProgress {
  // Starts from the first count entries of the table: those not copied by
  // an earlier, stopped run are to copy.
  RunProgress(const FileTable& table, std::size_t count);

  // The size a copy was written with: its source's as the search read it.
  std::int64_t CopiedSize(std::size_t i, const FileTable& table) const;

  FirstFitIndex fit;  // uncopied files by size, in table order
  std::int64_t remaining = 0;
  std::int64_t uncopiedAtStart = 0;  // the files this run set out to copy
  std::int64_t skipped = 0;          // left out of this run by the user
  std::vector<bool> copiedBefore;    // by a run that was stopped, before this one began
  std::map<std::size_t, SizeResult> copiedSources;  // the sources as this run copied them
  // Files left out of this run, and why, in a few words.
  std::vector<std::pair<std::size_t, std::string>> leftOut;
};

}  // namespace vantrel
