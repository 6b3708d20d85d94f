#pragma once

// Gathering a set back into a folder, or checking it: every diskette of the
// set read once, each file checked against the CRC-32 its list gives, the
// parts of a large file joined in order and the joined file checked
// against its check file (GAME.CRC). A file goes into the folder under a
// temporary name and gets its own name only once it checked equal; a name
// taken there gets a free one. What could not be gathered, and why, is in
// the report.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/gather/CheckFile.h"
#include "app/gather/GatherReport.h"
#include "app/gather/SetReference.h"
#include "platform/SetSource.h"

namespace vantrel {

// Where a gathering is, for its progress.
struct GatherStep {
  std::string diskette;
  std::string file;
  std::int64_t bytesDone = 0;
  std::int64_t bytesTotal = 0;  // 0 when the set's size is not known
};

// Gathers the set the source gives into the folder, or only checks it when
// into is nullptr. reference: the set's list; without one, the list the
// source holds, else what the diskettes hold. progress is told of each
// file before it is read; it gives false to stop.
GatherReport GatherSet(SetSource& source, std::optional<SetReference> reference, GatherFolder* into,
                       const std::function<bool(const GatherStep&)>& progress = {});

}  // namespace vantrel
