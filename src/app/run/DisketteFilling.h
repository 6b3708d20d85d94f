#pragma once

// Filling a diskette: the first-fit search in table order, the copies with
// their error boxes, files kept off this diskette by a name already on it or
// left out for good, and noticing a diskette taken out while a box was up.
// It ends when nothing more fits or nothing is left; getting the next
// diskette is DisketteIntake's, flushing this one RunEnding's.

#include <cstddef>
#include <string>
#include <vector>

#include "app/run/PartCopies.h"
#include "app/run/RunContext.h"

namespace vantrel {

// Why filling a diskette ended.
enum class FillEnd {
  NothingLeft,  // every file of the run is copied, skipped or left out
  Full,         // files remain, and another diskette is to take them
  TakenOut,     // the diskette was changed or taken out while a box was up
  Stop,         // the user stopped the run
};

class DisketteFilling {
 public:
  explicit DisketteFilling(RunContext& run) : run_(run), parts_(run) {
    if (run.splitFiles) parts_.Prepare();
  }

  // Fills the diskette just taken. lookFirst: a box came up since it was
  // listed, so the drive is looked at before anything is written.
  FillEnd Fill(bool lookFirst);

  // Whether the diskette in the drive is still the one being filled, and
  // can take files.
  bool DisketteStillInDrive();
  // Says what went onto a diskette taken out, and takes those copies back.
  void GiveUpDisketteTakenOut(bool runGoesOn);

 private:
  enum class Choice { Go, Stop };
  enum class TooLarge {
    None,     // every file left fits an empty diskette like this one
    InParts,  // those that do not go in parts
    LeftOut,  // the user left them out of the run
    Kept,     // the user keeps them for a larger diskette
    Stop,     // the user stopped the run
  };

  FillEnd NothingMoreFits();
  std::size_t Search();
  void Park(std::size_t i);
  // why: the box's text; brief: the reason the set's contents give.
  void LeaveOut(std::size_t i, const std::string& why, const std::string& brief);
  bool NothingFitsBox();
  TooLarge FilesTooLarge();
  Choice CopyFound(std::size_t i);

  RunContext& run_;
  PartCopies parts_;
  std::vector<std::size_t> parked_;  // kept off this diskette by a name on it
  SizeResult picked_;                // the source as the search last read it
  bool diskFull_ = false;            // the medium refused a file for want of room
  bool lookAgain_ = false;           // a box was answered: look at the drive first
};

}  // namespace vantrel
