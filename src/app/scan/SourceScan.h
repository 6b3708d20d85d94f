#pragma once

// Turns the source directory and file mask into the file table, the Valid
// Files list and the Total Files count. Only ordinary files of at most
// 1,440,000 bytes are taken, so each fits an empty 1.44 MB diskette; with
// parts allowed (SplitFilesChecked), larger files up to kLargestFileSplit
// too, which the copy run cuts into parts. A drive that makes diskette
// images of another size lists what an empty image of that size holds.

#include "app/MainFormView.h"
#include "app/scan/ListingLimits.h"
#include "app/set/FileTable.h"
#include "platform/Platform.h"

namespace vantrel {

// How the scan's closing count is worked out: after a change of directory
// from the count itself, after an edit of the mask from the list's items.
// Both leave out the empty name that ends the listing.
enum class CountRule { FromCount, FromListItems };

// Gives the limits it listed by.
ListingLimits ScanSourceFiles(MainFormView& view, Platform& platform, FileTable& table,
                              CountRule rule);

}  // namespace vantrel
