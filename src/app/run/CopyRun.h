#pragma once

// The diskette copy run, started by Ok: spreads the files of the table over
// as many diskettes as needed in the destination drive, first fit in table
// order, with live counters, and reports a summary.
//
// Its parts, each in a file of its own, share a RunContext:
//   DisketteIntake   getting a diskette: the prompt, the medium (DisketteMedium),
//                    the checks of what is in the drive and the erase offer (EraseOffer)
//   DisketteFilling  filling it: the first-fit search and the copies
//   DisketteReadBack flushing each diskette and reading its copies back
//   RunEnding        deleting the sources, the summary
// The run gets a diskette, fills it, flushes it when full and gets the next,
// until nothing is left or the user stops; then it ends.

#include "app/MainFormView.h"
#include "app/set/FileTable.h"
#include "drivespace/DriveSpace.h"
#include "platform/Platform.h"

namespace vantrel {

void RunDisketteCopy(MainFormView& view, Platform& platform, FileTable& table,
                     DiskSpaceInfo& destSpace);

}  // namespace vantrel
