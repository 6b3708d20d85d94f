#pragma once

// The diskette copy run, started by Ok: spreads the files of the table over
// as many diskettes as needed in the destination drive, first fit in table
// order, with live counters, and reports a summary.

#include "app/FileTable.h"
#include "app/MainFormView.h"
#include "drivespace/DriveSpace.h"
#include "platform/Platform.h"

namespace vantrel {

void RunDisketteCopy(MainFormView& view, Platform& platform, FileTable& table,
                     DiskSpaceInfo& destSpace);

}  // namespace vantrel
