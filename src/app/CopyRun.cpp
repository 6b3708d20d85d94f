#include "app/CopyRun.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>

#include "app/FirstFitIndex.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// A diskette with less free space than this is taken to hold files.
constexpr std::int32_t kEmptyDisketteBytes = 1'440'000;
constexpr char kProgramTitle[] = "VANTREL 1.0";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Adds a line ended by a carriage return, as the summary box expects.
void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += '\r';
}

// One press of Ok: the state of the run, from the first diskette prompt to
// the summary.
class CopyRun {
 public:
  CopyRun(MainFormView& view, Platform& platform, FileTable& table, DiskSpaceInfo& destSpace)
      : view_(view), platform_(platform), table_(table), destSpace_(destSpace) {}

  void Run();

 private:
  enum class Choice { Go, Stop };

  std::int64_t Count(Field field) const { return NumberFromText(view_.Text(field)); }
  void SetCount(Field field, std::int64_t value, bool repaint) {
    view_.SetText(field, TextFromNumber(value));
    if (repaint) view_.Repaint(field);
  }
  // The number of files in the table, as Total Files shows it.
  std::size_t FileCount() const {
    const std::int64_t n = Count(Field::FilesToCopy);
    const auto slots = static_cast<std::int64_t>(table_.FileNames.size()) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, slots));
  }

  bool DestinationIsSource();
  Choice PrepareDiskette(bool first);
  void EraseOffer();
  void ShowFreeBytes();
  void ShowPercentUsed();
  std::size_t Search();
  Choice CopyFound(std::size_t i);
  bool FlushDiskette(bool runGoesOn);
  void Complete();

  MainFormView& view_;
  Platform& platform_;
  FileTable& table_;
  DiskSpaceInfo& destSpace_;

  std::int64_t remaining_ = 0;
  bool stopped_ = false;
  bool diskFull_ = false;                    // the medium refused a file for want of room
  std::vector<std::size_t> onThisDiskette_;  // table indexes copied since the last prompt
  std::set<std::string> namesOnDiskette_;    // lower case: FAT does not tell a.txt from A.TXT
  std::optional<FirstFitIndex> fit_;         // uncopied files by size, in table order
  std::vector<std::size_t> parked_;          // kept off this diskette by a name clash
  std::int64_t skippedCount_ = 0;            // left out of this run by the user
  std::string firstImage_, lastImage_;       // of a drive that makes its diskettes as images
};

void CopyRun::Run() {
  if (DestinationIsSource()) return;

  if (PrepareDiskette(true) == Choice::Stop) {
    stopped_ = true;
  } else {
    remaining_ = static_cast<std::int64_t>(FileCount());
    std::vector<std::int64_t> sizes(FileCount() + 1, FirstFitIndex::kAbsent);
    for (std::size_t i = 1; i < sizes.size(); ++i)
      if (table_.FileCopied[i] == 0) sizes[i] = table_.FileSizes[i];
    fit_.emplace(sizes);
    while (remaining_ > 0 && !stopped_) {
      QueryDiskSpace(platform_, destSpace_);
      const std::size_t i = diskFull_ ? 0 : Search();
      if (i != 0) {
        if (CopyFound(i) == Choice::Stop) stopped_ = true;
      } else {
        // A new image is as empty as this one: no other diskette would help.
        if (onThisDiskette_.empty() && !diskFull_ && !lastImage_.empty()) {
          platform_.MessageBox("No remaining file fits on an empty diskette image (" +
                                   TextFromNumber(remaining_) + " left).",
                               mb::kOkOnly + mb::kExclamation, kProgramTitle);
          stopped_ = true;
          break;
        }
        if (onThisDiskette_.empty() && !diskFull_) {
          const int answer = platform_.MessageBox(
              "No remaining file fits on this diskette (" + TextFromNumber(remaining_) +
                  " left).\r\rPress OK to try another diskette, or Cancel to stop the run.",
              mb::kOkCancel + mb::kExclamation, kProgramTitle);
          if (answer != mb::kIdOk) {
            stopped_ = true;
            break;
          }
        }
        if (PrepareDiskette(false) == Choice::Stop) {
          stopped_ = true;
          break;
        }
        view_.Repaint(Field::DiskNumber);
      }
      ShowPercentUsed();
    }
  }
  Complete();
}

bool CopyRun::DestinationIsSource() {
  const std::string root = view_.DestDriveText().substr(0, 2) + "\\";
  if (table_.SourcePrefix.empty() || !platform_.SameDirectory(root, table_.SourcePrefix)) {
    return false;
  }
  platform_.MessageBox("The destination " + root +
                           " is the source directory itself: its files would be copied onto "
                           "themselves.\r\rChoose another destination drive or source directory.",
                       mb::kOkOnly + mb::kStop, kProgramTitle);
  return true;
}

CopyRun::Choice CopyRun::PrepareDiskette(bool first) {
  // What went onto the diskette in the drive must be on the medium before
  // the user is asked to take it out.
  // When that fails, its files are copied again onto the next one.
  if (!first) FlushDiskette(true);
  onThisDiskette_.clear();
  namesOnDiskette_.clear();
  diskFull_ = false;
  for (std::size_t i : parked_) fit_->Set(i, table_.FileSizes[i]);
  parked_.clear();

  // A drive that makes its own diskettes needs no swap and no erasing.
  const std::string root = view_.DestDriveText().substr(0, 2) + "\\";
  const bool images = platform_.QueryDrive(root).kind == DriveKind::ImageFolder;
  if (images) {
    const NewDiskette made = platform_.MakeDiskette(root);
    if (!made.outcome.ok()) {
      platform_.MessageBox("No new diskette image could be made in Drive " + view_.DestDriveText() +
                               ": " + made.outcome.reason +
                               ".\r\rThe run stops; no source file is deleted.",
                           mb::kOkOnly + mb::kStop, kProgramTitle);
      return Choice::Stop;
    }
    if (firstImage_.empty()) firstImage_ = made.name;
    lastImage_ = made.name;
  } else {
    const int answer = platform_.MessageBox("Place a diskette in Drive " + view_.DestDriveText(),
                                            mb::kOkCancel + mb::kStop, "NOTE:");
    if (answer != mb::kIdOk) return Choice::Stop;
  }

  SetCount(Field::DiskNumber, Count(Field::DiskNumber) + 1, true);
  destSpace_.RootPath = view_.DestDriveText().substr(0, 2) + "\\";
  QueryDiskSpace(platform_, destSpace_);
  ShowFreeBytes();
  if (!images && destSpace_.FreeBytes < kEmptyDisketteBytes) EraseOffer();
  return Choice::Go;
}

void CopyRun::EraseOffer() {
  const int answer = platform_.MessageBox("This disk has files. Erase them?",
                                          mb::kYesNo + mb::kQuestion, "WARNING!");
  if (answer != mb::kIdYes) return;
  const Outcome erased = platform_.DeleteFiles(destSpace_.RootPath.str() + "*.*");
  // No matching file means there was nothing to erase, as on an empty
  // diskette of smaller capacity.
  if (!erased.ok() && erased.error != err::kFileNotFound) {
    platform_.MessageBox("Some files on this diskette could not be erased: " + erased.reason + ".",
                         mb::kOkOnly + mb::kExclamation, kProgramTitle);
  }
}

void CopyRun::ShowFreeBytes() {
  view_.SetText(Field::BytesLeft, FormatGrouped(destSpace_.FreeBytes));
  view_.Repaint(Field::BytesLeft);
}

void CopyRun::ShowPercentUsed() {
  view_.SetText(Field::Percent,
                TextFromNumber(static_cast<std::int64_t>(std::floor(destSpace_.PercentUsed))));
  view_.Repaint(Field::Percent);
}

// The first file in table order that is not yet copied and fits the free
// space; 0 when there is none. The size is read again when a file is picked,
// so a file that grew since the scan is caught. A file whose size cannot be
// read is picked, so that its copy fails and the user hears why.
std::size_t CopyRun::Search() {
  for (;;) {
    const std::size_t i = fit_->FindFirst(destSpace_.FreeBytes);
    if (i == 0) return 0;
    const std::string& name = table_.FileNames[i];
    if (namesOnDiskette_.count(Lower(name))) {
      fit_->Set(i, FirstFitIndex::kAbsent);
      parked_.push_back(i);
      continue;
    }
    const SizeResult size = platform_.FileSize(table_.SourcePrefix + name);
    if (size.error != err::kNone || size.size <= destSpace_.FreeBytes) {
      table_.CurrentName = name;
      return i;
    }
    table_.FileSizes[i] = size.size;
    fit_->Set(i, size.size);
  }
}

CopyRun::Choice CopyRun::CopyFound(std::size_t i) {
  SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) + 1, true);
  --remaining_;
  QueryDiskSpace(platform_, destSpace_);
  ShowFreeBytes();
  const std::string from = table_.SourcePrefix + table_.CurrentName;
  const std::string to = destSpace_.RootPath.str() + table_.CurrentName;
  const Outcome copied = platform_.CopyFile(from, to, CopyMode::MayReplace);
  if (copied.ok()) {
    table_.FileCopied[i] = 1;
    fit_->Set(i, FirstFitIndex::kAbsent);
    onThisDiskette_.push_back(i);
    namesOnDiskette_.insert(Lower(table_.CurrentName));
    return Choice::Go;
  }

  // The file is not on the diskette: it is not counted as copied.
  SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) - 1, true);
  ++remaining_;
  if (copied.error == err::kDiskFull) {
    // A full image is simply followed by a new one: nobody has to act.
    if (!lastImage_.empty()) {
      diskFull_ = true;
      return Choice::Go;
    }
    platform_.MessageBox(table_.CurrentName + " could not be written to " + to + ": " +
                             copied.reason +
                             ".\r\rThis diskette is full; the file will go on the next one.",
                         mb::kOkOnly + mb::kExclamation, kProgramTitle);
    diskFull_ = true;
    return Choice::Go;
  }
  const int answer = platform_.MessageBox(
      "Could not copy " + from + " to " + to + ": " + copied.reason +
          ".\r\rRetry copies it again, Skip leaves it out of this run, Stop ends the run.",
      mb::kAbortRetryIgnore + mb::kExclamation, kProgramTitle);
  if (answer == mb::kIdRetry) return Choice::Go;
  if (answer == mb::kIdIgnore) {
    fit_->Set(i, FirstFitIndex::kAbsent);
    ++skippedCount_;
    --remaining_;
    return Choice::Go;
  }
  return Choice::Stop;
}

// Flushes the diskette in the drive. When that fails, the files copied onto
// it since the last prompt cannot be trusted: they count as not copied and
// are copied again.
bool CopyRun::FlushDiskette(bool runGoesOn) {
  if (onThisDiskette_.empty()) return true;
  const Outcome flushed = platform_.FlushDrive(destSpace_.RootPath.str());
  if (flushed.ok()) return true;
  platform_.MessageBox(
      "The files copied to this diskette could not be written to it: " + flushed.reason +
          (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                     : ".\r\rThey are not counted as copied."),
      mb::kOkOnly + mb::kExclamation, kProgramTitle);
  for (std::size_t i : onThisDiskette_) {
    table_.FileCopied[i] = 0;
    fit_->Set(i, table_.FileSizes[i]);
  }
  const auto lost = static_cast<std::int64_t>(onThisDiskette_.size());
  SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) - lost, true);
  remaining_ += lost;
  onThisDiskette_.clear();
  namesOnDiskette_.clear();
  return false;
}

void CopyRun::Complete() {
  FlushDiskette(false);
  const std::size_t n = FileCount();
  std::int64_t notDeleted = 0;
  // Only a finished run deletes sources, and only those whose copy was
  // written, flushed and checked.
  if (view_.EraseFilesChecked() && !stopped_) {
    for (std::size_t i = 1; i <= n; ++i) {
      if (table_.FileCopied[i] != 1) continue;
      table_.CurrentName = table_.FileNames[i];
      if (!platform_.DeleteFile(table_.SourcePrefix + table_.CurrentName).ok()) ++notDeleted;
    }
  }

  std::string summary = stopped_ ? "Vantrel 1.0 - Stopped!" : "Vantrel 1.0 - Complete!";
  summary += '\r';
  AppendLine(summary, " ");
  AppendLine(summary, "Summary:");
  AppendLine(summary, " ");
  AppendLine(summary,
             "Total Files copied.............." + SignedTextFromNumber(Count(Field::CopiedFiles)));
  AppendLine(summary,
             "Total Diskettes Used........." + SignedTextFromNumber(Count(Field::DiskNumber)));
  if (skippedCount_ > 0)
    AppendLine(summary, "Files skipped..................." + SignedTextFromNumber(skippedCount_));
  const std::int64_t left =
      static_cast<std::int64_t>(n) - Count(Field::CopiedFiles) - skippedCount_;
  if (left > 0)
    AppendLine(summary, "Files not copied................" + SignedTextFromNumber(left));
  if (notDeleted > 0)
    AppendLine(summary, "Sources not deleted............." + SignedTextFromNumber(notDeleted));
  if (!firstImage_.empty())
    AppendLine(summary, "Images written.................. " + firstImage_ +
                            (lastImage_ == firstImage_ ? "" : " to " + lastImage_));
  AppendLine(summary, " ");
  platform_.MessageBox(summary, mb::kOkOnly + mb::kInformation, "Note:");

  for (Field field : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft,
                      Field::Percent}) {
    view_.SetText(field, "0");
  }
  view_.ShowAndRaise();
}

}  // namespace

void RunDisketteCopy(MainFormView& view, Platform& platform, FileTable& table,
                     DiskSpaceInfo& destSpace) {
  CopyRun(view, platform, table, destSpace).Run();
}

}  // namespace vantrel
