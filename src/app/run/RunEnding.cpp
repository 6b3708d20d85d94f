#include "app/run/RunEnding.h"

#include <string>
#include <vector>

#include "app/set/SetContentsFormats.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// Adds a line ended by a carriage return, as the summary box expects.
void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += '\r';
}

}  // namespace

void RunEnding::Complete(bool stopped, const std::optional<std::string>& notReleased) {
  // Only a finished run deletes sources.
  const std::int64_t notDeleted = run_.view.EraseFilesChecked() && !stopped ? DeleteSources() : 0;
  const std::shared_ptr<const DisketteSet> set = SetContents();
  const std::optional<std::string> notBeside = set ? WriteContentsBesideImages(*set) : std::nullopt;
  ShowSummary(stopped, notDeleted, set.get());
  if (notReleased) run_.Box(*notReleased);
  if (notBeside) run_.Box(*notBeside);
  run_.view.OfferSetContents(set);
  FileTable& table = run_.table;
  // Only a stopped run is gone on with.
  if (!stopped) {
    table.Copies = {};
    table.CopiesSince = 0;
    // The parts' slots go with them.
    if (!table.Parts.empty()) table.Resize(table.Parts.begin()->first);
    table.Parts.clear();
    table.Splits.clear();
    table.NamesFound.clear();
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
// which did not change since; a file in parts, once every part read back
// equal, whichever run copied it. Gives how many of them stay.
std::int64_t RunEnding::DeleteSources() {
  FileTable& table = run_.table;
  const std::size_t n = run_.FileCount();
  std::int64_t notDeleted = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (table.FileCopied[i] != 1) continue;
    table.CurrentName = table.FileNames[i];
    if (!run_.SourceUnchanged(i) || !run_.PartsReadBack(i) ||
        !run_.platform.DeleteFile(table.SourcePrefix + table.CurrentName).ok()) {
      ++notDeleted;
    }
  }
  return notDeleted;
}

std::shared_ptr<const DisketteSet> RunEnding::SetContents() {
  if (run_.table.Copies.Empty()) return nullptr;
  return std::make_shared<const DisketteSet>(
      MakeDisketteSet(run_.table, run_.FileCount(), run_.progress.leftOut, run_.platform.Now()));
}

std::optional<std::string> RunEnding::WriteContentsBesideImages(const DisketteSet& set) {
  const std::string root = run_.DestRoot();
  if (run_.platform.QueryDrive(root).kind != DriveKind::ImageFolder) return std::nullopt;
  std::string first, last;
  for (const SetDiskette& diskette : set.diskettes) {
    if (diskette.image.empty()) continue;
    if (first.empty()) first = diskette.image;
    last = diskette.image;
  }
  if (first.empty()) return std::nullopt;
  const std::string text = ContentsAsText(set);
  // A file of that name is never replaced: the next free name is taken.
  Outcome written;
  std::string name;
  for (int attempt = 1; attempt <= 99; ++attempt) {
    name = ContentsFileName(first, last, attempt);
    written = run_.platform.WriteBesideDiskettes(root, name, text);
    if (written.error != err::kFileAlreadyExists) break;
  }
  if (written.ok()) return std::nullopt;
  return "The list of what is on the images, " + name +
         ", could not be written beside them: " + written.reason + ".";
}

void RunEnding::ShowSummary(bool stopped, std::int64_t notDeleted, const DisketteSet* set) {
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
  if (set == nullptr) {
    run_.platform.MessageBox(summary, mb::kOkOnly + mb::kInformation, "Note:");
    return;
  }
  if (run_.platform.MessageBoxWithMore(summary, mb::kOkOnly + mb::kInformation,
                                       "Note:", "&Contents...") == mb::kIdMore) {
    run_.view.ShowSetContents(*set);
  }
}

}  // namespace vantrel
