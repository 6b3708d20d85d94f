/*
 * Both checks look at the drive again after a box rather than trust the earlier look. Each needs
 * the run's diskette serial, and the first also needs a writable medium whose files match the
 * listing.
 */
#include "app/run/FreshLook.h"

namespace vantrel {

std::optional<DirectoryListing> SameDisketteAsListed(RunContext& run,
                                                     const DirectoryListing& listed) {
  const DriveStatus drive = run.platform.QueryDrive(run.DestRoot());
  if (!drive.hasMedium || !drive.writable.ok()) return std::nullopt;
  if (run.platform.VolumeSerial(run.DestRoot()) != run.diskette.serial) return std::nullopt;
  DirectoryListing now = run.platform.ListDirectory(run.DestRoot());
  if (!SameFiles(listed, now)) return std::nullopt;
  return now;
}

bool StillListed(RunContext& run, const DirectoryEntry& entry) {
  if (run.platform.VolumeSerial(run.DestRoot()) != run.diskette.serial) return false;
  const SizeResult now = run.platform.FileSize(run.DestRoot() + entry.name);
  // A file that is gone, cannot be read or has a new size counts as not listed.
  return now.error == err::kNone && now.size == entry.size;
}

}  // namespace vantrel
