#pragma once

// Getting a diskette: the prompt (or a new image, on a drive that makes its
// diskettes), the medium through the desktop's disks service, and the checks
// of what is in the drive (writable, not one of this run's, a serial asked
// about) with the erase offer. It gives the diskette it took in the run's
// DisketteInUse; filling it is DisketteFilling's, flushing it RunEnding's.

#include <optional>
#include <string>

#include "app/run/DisketteMedium.h"
#include "app/run/RunContext.h"

namespace vantrel {

// What getting a diskette came to.
enum class Got {
  Diskette,          // the diskette in the drive is taken, as listed
  DisketteToLookAt,  // taken, but a box came up since it was listed
  Stop,              // the user stopped the run
};

class DisketteIntake {
 public:
  explicit DisketteIntake(RunContext& run) : run_(run), medium_(run) {}

  // Asks for the run's next diskette until one is taken.
  Got NextDiskette();
  // The diskette in the drive came in while a box was up, in place of the
  // one being filled: it is taken when it passes, else one is asked for. A
  // diskette that took nothing leaves its number to the one in its place.
  Got TakeTheDisketteInTheDrive(bool keepNumber);

 private:
  enum class Answer { Stop, Load, AskAgain };

  // What the run makes of a diskette by its copies and serial: refused (and
  // why), or taken, having asked the user whether it is one of this run's.
  struct Judgement {
    std::optional<std::string> refused;
    bool askedAboutSerial = false;
  };

  Got PromptUntilTaken();
  Answer AskForDiskette();
  std::optional<Got> AcceptDiskette();
  std::optional<std::string> WhyNotWritable(const DriveStatus& drive);
  Judgement WhyThisRunsDiskette(const DirectoryListing& root);
  void RemoveCutOffCopy(DirectoryListing& root);
  void CountDiskette();
  void MeasureDiskette();

  RunContext& run_;
  DisketteMedium medium_;
  bool counted_ = false;  // the diskette being got has its number
};

}  // namespace vantrel
