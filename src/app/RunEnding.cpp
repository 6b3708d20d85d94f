#include "app/RunEnding.h"

#include <string>
#include <vector>

#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// Adds a line ended by a carriage return, as the summary box expects.
void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += '\r';
}

}  // namespace

// What went onto the diskette in the drive must be on the medium before the
// user is asked to take it out. When the flush fails, the files copied onto
// it since the last prompt cannot be trusted.
bool RunEnding::FlushDiskette(bool runGoesOn) {
  if (run_.diskette.copies.empty()) return true;
  const Outcome flushed = run_.platform.FlushDrive(run_.destSpace.RootPath.str());
  if (!flushed.ok()) {
    run_.Box("The files copied to this diskette could not be written to it: " + flushed.reason +
             (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                        : ".\r\rThey are not counted as copied."));
    run_.TakeBackCopies(run_.diskette.copies);
    return false;
  }
  if (run_.view.EraseFilesChecked()) ReadBackDiskette(runGoesOn);
  return true;
}

// Before their sources may be deleted, the copies are read back from the
// medium and compared with them.
void RunEnding::ReadBackDiskette(bool runGoesOn) {
  const FileTable& table = run_.table;
  const std::string root = run_.destSpace.RootPath.str();
  std::vector<std::size_t> bad;
  std::string names;
  for (std::size_t i : run_.diskette.copies) {
    const std::string& name = table.FileNames[i];
    const Outcome same = run_.platform.VerifyCopy(table.SourcePrefix + name, root + name);
    if (same.ok()) continue;
    // A source that went or changed since its copy cannot judge the copy:
    // the copy stays, and so does whatever is left of the source.
    if (!SourceUnchanged(i)) {
      run_.progress.copiedSources.erase(i);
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
  for (std::size_t i : bad) {
    const std::string folded = FoldedName(table.FileNames[i]);
    for (const DirectoryEntry& entry : listed.entries) {
      if (FoldedName(entry.name) == folded && table.Copies.IsCopyOf(i, entry, run_.runStart))
        run_.platform.DeleteFile(root + entry.name);
    }
  }
  run_.TakeBackCopies(bad);
  run_.Box("These copies did not read back from the diskette as their sources hold them: " + names +
           (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                      : ".\r\rThey are not counted as copied, and their sources are kept."));
}

// Whether a source still has the size and modification time it had when
// this run copied it.
bool RunEnding::SourceUnchanged(std::size_t i) const {
  const auto& copiedSources = run_.progress.copiedSources;
  const auto copied = copiedSources.find(i);
  if (copied == copiedSources.end() || copied->second.error != err::kNone) return false;
  const SizeResult now = run_.platform.FileSize(run_.table.SourcePrefix + run_.table.FileNames[i]);
  return now.error == err::kNone && now.size == copied->second.size &&
         now.modified == copied->second.modified;
}

void RunEnding::Complete(bool stopped, const std::optional<std::string>& notReleased) {
  // Only a finished run deletes sources.
  const std::int64_t notDeleted = run_.view.EraseFilesChecked() && !stopped ? DeleteSources() : 0;
  ShowSummary(stopped, notDeleted);
  if (notReleased) run_.Box(*notReleased);
  FileTable& table = run_.table;
  // Only a stopped run is gone on with.
  if (!stopped) {
    table.Copies = {};
    table.CopiesSince = 0;
  }
  table.DiskettesBefore = stopped ? run_.Count(Field::DiskNumber) : 0;

  // A stopped run keeps Total Files and the copied flags, so that Ok goes
  // on with the files not yet copied.
  for (Field field : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft,
                      Field::Percent}) {
    if (field == Field::FilesToCopy && stopped) continue;
    run_.view.SetText(field, "0");
  }
  run_.view.ShowAndRaise();
}

// Deletes the sources whose copy this run wrote, flushed and read back, and
// which did not change since; gives how many of them stay.
std::int64_t RunEnding::DeleteSources() {
  FileTable& table = run_.table;
  const std::size_t n = run_.FileCount();
  std::int64_t notDeleted = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (table.FileCopied[i] != 1) continue;
    table.CurrentName = table.FileNames[i];
    if (!SourceUnchanged(i) ||
        !run_.platform.DeleteFile(table.SourcePrefix + table.CurrentName).ok()) {
      ++notDeleted;
    }
  }
  return notDeleted;
}

void RunEnding::ShowSummary(bool stopped, std::int64_t notDeleted) {
  const FileTable& table = run_.table;
  const std::size_t n = run_.FileCount();
  bool everyFileCopied = true;
  for (std::size_t i = 1; i <= n; ++i)
    everyFileCopied = everyFileCopied && table.FileCopied[i] == 1;
  const std::int64_t copied = run_.Count(Field::CopiedFiles);
  const RunProgress& progress = run_.progress;

  std::string summary = stopped           ? "Vantrel 1.0 - Stopped!"
                        : everyFileCopied ? "Vantrel 1.0 - Complete!"
                                          : "Vantrel 1.0 - Finished with files left out!";
  summary += '\r';
  AppendLine(summary, " ");
  AppendLine(summary, "Summary:");
  AppendLine(summary, " ");
  AppendLine(summary, "Total Files copied.............." + SignedTextFromNumber(copied));
  // A run that goes on numbers its diskettes on from the stopped run's.
  AppendLine(summary,
             "Total Diskettes Used........." +
                 SignedTextFromNumber(run_.Count(Field::DiskNumber) - table.DiskettesBefore));
  if (progress.skipped > 0)
    AppendLine(summary,
               "Files skipped..................." + SignedTextFromNumber(progress.skipped));
  const std::int64_t left = progress.uncopiedAtStart - copied - progress.skipped;
  if (left > 0)
    AppendLine(summary, "Files not copied................" + SignedTextFromNumber(left));
  if (notDeleted > 0)
    AppendLine(summary, "Sources not deleted............." + SignedTextFromNumber(notDeleted));
  if (!run_.firstImage.empty())
    AppendLine(summary, "Images written.................. " + run_.firstImage +
                            (run_.lastImage == run_.firstImage ? "" : " to " + run_.lastImage));
  AppendLine(summary, " ");
  run_.platform.MessageBox(summary, mb::kOkOnly + mb::kInformation, "Note:");
}

}  // namespace vantrel
