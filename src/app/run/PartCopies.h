#pragma once

// Copying files too large for one diskette in parts. Whole files go first
// fit as ever; a large file's parts fill what they leave, one part a
// diskette, on diskettes one after another, so that the set takes no more
// diskettes than its bytes need. A part is never cut smaller than
// kSmallestPart unless the file's rest is smaller, and once a file is
// under way each diskette keeps room for its next part. The diskette that
// takes a file's last part also takes the batch file that joins the parts
// and the check file (JoinScript). A file counts as copied once, when its
// last part is on a diskette; a part taken back is copied again, under the
// same name and with the same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/run/RunContext.h"
#include "app/scan/ListingLimits.h"

namespace vantrel {

// No part is cut smaller than this where the file's rest is larger.
inline constexpr std::int64_t kSmallestPart = 16 * 1024;

// A file on a diskette being taken whose name one of the set's files in
// parts has, or will have, on another diskette: joining, DOS could take
// that file for the set's part. Gives the box that says so, or nothing.
std::optional<std::string> PartNameClash(const RunContext& run, const DirectoryListing& root);

class PartCopies {
 public:
  explicit PartCopies(RunContext& run) : run_(run) {}

  // Takes the table's files larger than a diskette out of the first-fit
  // search: they go in parts.
  void Prepare();
  // A file found larger than a diskette when the run picked it (it grew):
  // it goes in parts too.
  void Adopt(std::size_t i, const SizeResult& size);

  // The free bytes the whole files must leave on this diskette: room for
  // the next part of a file under way.
  std::int64_t Reserve() const;

  enum class Step {
    Copied,  // a part went onto the diskette
    NoRoom,  // no part goes onto this diskette: it is full
    Stop,    // the user stopped the run at an error box
    Boxed,   // an error box was answered: the drive is to be looked at again
  };
  // Copies the next part that this diskette takes.
  Step CopyNext();

 private:
  std::size_t LostPart() const;
  std::size_t FileUnderWay() const;
  std::int64_t JoinRoom(std::size_t file) const;
  std::string FreeStem(std::size_t file) const;
  Step CopyPart(std::size_t file, std::size_t slot, ByteRange range);
  void Complete(std::size_t file);
  Step ErrorBox(std::size_t file, const std::string& what, const Outcome& outcome);
  bool Unchanged(std::size_t file, const SizeResult& now);
  void LeaveOut(std::size_t file, const std::string& why);

  RunContext& run_;
  std::set<std::size_t> leftOut_;  // split files skipped in this run
};

}  // namespace vantrel
