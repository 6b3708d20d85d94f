#pragma once

// The medium in the drive through the desktop's disks service: a diskette
// it mounted is unmounted before the user is asked to take it out, the one
// put in is mounted after OK, and one without a file system is formatted on
// the user's word. Which diskette is taken, and what goes onto it, is left
// to DisketteIntake and DisketteFilling.

#include <cstdint>
#include <optional>
#include <string>

#include "app/run/RunContext.h"

namespace vantrel {

class DisketteMedium {
 public:
  explicit DisketteMedium(RunContext& run) : run_(run) {}

  // Before a prompt. Gives false, having said why, when the diskette in the
  // drive could not be unmounted and so must not be taken out yet.
  bool Release();
  // At the end of a run, so that the user may take the last diskette out.
  // Gives what to tell the user once the summary is read, when it could not
  // be unmounted.
  std::optional<std::string> ReleaseLast();
  // After OK at a prompt. Gives false, having said why, when the drive is to
  // be asked for again. A diskette formatted on the user's word is labelled
  // with number.
  bool Load(std::int64_t number);

 private:
  std::optional<std::string> Unmount(bool last);
  bool Loaded(const MediumOutcome& loaded, std::int64_t number);
  bool FormatOffer(std::int64_t number, std::uint64_t mediumBytes);

  RunContext& run_;
};

}  // namespace vantrel
