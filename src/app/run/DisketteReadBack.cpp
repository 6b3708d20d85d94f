#include "app/run/DisketteReadBack.h"

#include <string>
#include <vector>

namespace vantrel {

// What went onto the diskette in the drive must be on the medium before the
// user is asked to take it out. When the flush fails, the files copied onto
// it since the last prompt cannot be trusted.
bool DisketteReadBack::FlushDiskette(bool runGoesOn) {
  if (run_.diskette.copies.empty()) return true;
  const Outcome flushed = run_.platform.FlushDrive(run_.destSpace.RootPath.str());
  if (!flushed.ok()) {
    run_.Box("The files copied to this diskette could not be written to it: " + flushed.reason +
             (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                        : ".\r\rThey are not counted as copied."));
    run_.TakeBackCopies(run_.diskette.copies);
    run_.RemoveStaleJoinFiles(run_.Count(Field::DiskNumber));
    return false;
  }
  // What is left free on it, for the set's contents; the run's own record
  // of the drive's space stays as it was.
  DiskSpaceInfo full = run_.destSpace;
  if (QueryDiskSpace(run_.platform, full) != 0)
    run_.table.Copies.SetFreeBytes(run_.Count(Field::DiskNumber), full.FreeBytes);
  if (run_.view.EraseFilesChecked()) ReadBackDiskette(runGoesOn);
  return true;
}

// Before their sources may be deleted, the copies are read back from the
// medium and compared with them.
void DisketteReadBack::ReadBackDiskette(bool runGoesOn) {
  const FileTable& table = run_.table;
  const std::string root = run_.destSpace.RootPath.str();
  std::vector<std::size_t> bad;
  std::string names;
  for (std::size_t i : run_.diskette.copies) {
    const std::string& name = table.FileNames[i];
    // A part is compared with its bytes of the file it was cut from.
    const auto part = table.Parts.find(i);
    const std::size_t source = part == table.Parts.end() ? i : part->second.file;
    const Outcome same =
        part == table.Parts.end()
            ? run_.platform.VerifyCopy(table.SourcePrefix + name, root + name)
            : run_.platform.VerifyCopyPart(table.SourcePrefix + table.FileNames[source],
                                           part->second.range, root + name);
    if (same.ok()) {
      // Equal to the version the part was cut from, and to no other.
      if (part != table.Parts.end() && run_.SourceUnchanged(source))
        run_.table.Parts.at(i).readBack = true;
      continue;
    }
    // A source that went or changed since its copy cannot judge the copy:
    // the copy stays, and so does whatever is left of the source.
    if (!run_.SourceUnchanged(source)) {
      run_.progress.copiedSources.erase(source);
      continue;
    }
    bad.push_back(i);
    names += (names.empty() ? "" : ", ") + name + " (" + same.reason + ")";
  }
  if (bad.empty()) return;
  // A faulty copy goes, so that its name is free, but only while it is
  // this run's own: a diskette swapped at an error box may hold an older
  // file of that name.
  const DirectoryListing listed = run_.platform.ListDirectory(root);
  const std::optional<std::uint32_t> serial = run_.platform.VolumeSerial(root);
  for (std::size_t i : bad) {
    const std::string folded = FoldedName(table.FileNames[i]);
    for (const DirectoryEntry& entry : listed.entries) {
      if (FoldedName(entry.name) == folded &&
          table.Copies.IsCopyOf(i, entry, run_.runStart, serial))
        run_.platform.DeleteFile(root + entry.name);
    }
  }
  run_.TakeBackCopies(bad);
  run_.RemoveStaleJoinFiles(run_.Count(Field::DiskNumber));
  run_.Box("These copies did not read back from the diskette as their sources hold them: " + names +
           (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                      : ".\r\rThey are not counted as copied, and their sources are kept."));
}

}  // namespace vantrel
