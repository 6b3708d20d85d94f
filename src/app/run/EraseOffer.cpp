#include "app/run/EraseOffer.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/run/FreshLook.h"

namespace vantrel {

Offer EraseOffer(RunContext& run, const DirectoryListing& shown) {
  const int answer = run.platform.MessageBox(
      "This disk has files. Erase them?", mb::kYesNo + mb::kQuestion + mb::kDefButton2, "WARNING!");
  const std::optional<DirectoryListing> still = SameDisketteAsListed(run, shown);
  if (!still) return Offer::Swapped;
  if (answer != mb::kIdYes) return Offer::Kept;
  const DirectoryListing& now = *still;
  run.TakeBackCopies(run.table.Copies.TakeBack(now, run.runStart, run.diskette.serial));
  Outcome failed;
  std::set<std::string> erased;  // folded, as FAT matches a name to delete
  bool swapped = false;
  for (const DirectoryEntry& entry : now.entries) {
    if (!entry.ordinaryFile) continue;
    // A diskette swapped in while the others are erased may hold this
    // run's copies under the same names: each file goes only while the
    // drive still shows the diskette listed.
    if (!StillListed(run, entry)) {
      swapped = true;
      break;
    }
    erased.insert(FoldedName(entry.name));
    const Outcome gone = run.platform.DeleteFile(run.destSpace.RootPath.str() + entry.name);
    // Gone already is as good as erased.
    if (!gone.ok() && gone.error != err::kFileNotFound && failed.ok()) failed = gone;
  }
  if (swapped || run.platform.VolumeSerial(run.DestRoot()) != run.diskette.serial) {
    // The diskette changed while it was being erased: the deletes may have
    // reached the one put in. Copies of this run under those names cannot
    // be trusted, on whichever diskette they are: they are copied again.
    std::vector<std::size_t> hit;
    for (std::size_t i = 1; i <= run.FileCount(); ++i) {
      if (run.table.FileCopied[i] == 1 && erased.count(FoldedName(run.table.FileNames[i])))
        hit.push_back(i);
    }
    run.TakeBackCopies(hit);
    return Offer::Swapped;
  }
  if (!failed.ok()) {
    run.Box("Some files on this diskette could not be erased: " + failed.reason + ".");
    return Offer::PartlyErased;
  }
  return Offer::Erased;
}

}  // namespace vantrel
