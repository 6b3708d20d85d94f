#pragma once

// The fresh look at the drive after a box's answer: nothing the answer leads
// to is done on what was looked at before the box, since the user may have
// changed the diskette while it was up. Used where a diskette is taken and
// erased; a diskette changed while it is filled is noticed by DisketteFilling.

#include <optional>

#include "app/run/RunContext.h"

namespace vantrel {

// Whether the drive still holds the diskette that was listed before a box,
// by its files and, where it has one, the serial read with the listing;
// gives the new listing when it does.
std::optional<DirectoryListing> SameDisketteAsListed(RunContext& run,
                                                     const DirectoryListing& listed);

// Whether the drive still holds the diskette listed, with this file of it as
// listed.
bool StillListed(RunContext& run, const DirectoryEntry& entry);

}  // namespace vantrel
