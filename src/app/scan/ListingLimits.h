#pragma once

// The largest file the list takes: whole, so that it fits an empty diskette,
// and with parts allowed, so that a set of 100 diskettes holds it. A drive
// that makes diskette images of a size other than 1.44 MB lists by what an
// empty image of that size holds.

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

// What the list takes whole for 1.44 MB diskettes.
inline constexpr std::int64_t kLargestFileTaken = 1'440'000;
// The largest file listed with parts allowed: what a set of 100 diskettes holds.
inline constexpr std::int64_t kLargestFileSplit = 100 * kLargestFileTaken;

struct ListingLimits {
  std::int64_t whole = kLargestFileTaken;
  std::int64_t split = kLargestFileSplit;
  bool operator==(const ListingLimits&) const = default;
};

// For a drive that makes 1.44 MB images, and for every drive whose
// diskettes the user puts in, 1,440,000 bytes (and 100 times that in
// parts); for a drive that makes images of another size, what an empty
// one holds for one file, its data area (and 100 of those in parts).
ListingLimits ListingLimitsFor(Platform& platform, const std::string& destDriveText);

}  // namespace vantrel
