#include "app/run/DisketteFilling.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "app/scan/SourceScan.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

FillEnd DisketteFilling::Fill(bool lookFirst) {
  // What was kept off the last diskette by a name on it may go on this one.
  for (std::size_t i : parked_) run_.progress.fit.Set(i, run_.table.FileSizes[i]);
  parked_.clear();
  diskFull_ = false;
  lookAgain_ = lookFirst;
  for (;;) {
    if (run_.progress.remaining <= 0) return FillEnd::NothingLeft;
    // After a box, nothing more is written before the drive is looked at.
    if (std::exchange(lookAgain_, false) && !DisketteStillInDrive()) return FillEnd::TakenOut;
    QueryDiskSpace(run_.platform, run_.destSpace);
    const std::size_t i = diskFull_ ? 0 : Search();
    // A box came up during the search: the drive is looked at first.
    if (lookAgain_) continue;
    if (i != 0) {
      if (CopyFound(i) == Choice::Stop) return FillEnd::Stop;
    } else if (run_.progress.remaining > 0) {
      // A file larger than this diskette goes in parts, or is left out at
      // the user's word; every other file waits for the next diskette.
      if (!diskFull_) {
        const TooLarge tooLarge = FilesTooLarge();
        if (tooLarge == TooLarge::Stop) return FillEnd::Stop;
        if (tooLarge == TooLarge::LeftOut) continue;
        if (tooLarge == TooLarge::Kept) return FillEnd::Full;
      }
      // What whole files leave takes a part of a large file.
      const PartCopies::Step step = diskFull_ ? PartCopies::Step::NoRoom : parts_.CopyNext();
      if (step == PartCopies::Step::Stop) return FillEnd::Stop;
      if (step == PartCopies::Step::Boxed) lookAgain_ = true;
      if (step == PartCopies::Step::NoRoom) return NothingMoreFits();
    }
    run_.ShowPercentUsed();
  }
}

FillEnd DisketteFilling::NothingMoreFits() {
  const bool nothingOnIt = run_.diskette.copies.empty();
  // A new image is as empty as this one: no other diskette would help.
  if (nothingOnIt && !diskFull_ && !run_.lastImage.empty()) {
    run_.Box("No remaining file fits on an empty diskette image (" +
             TextFromNumber(run_.progress.remaining) + " left).");
    return FillEnd::Stop;
  }
  if (nothingOnIt && !NothingFitsBox()) return FillEnd::Stop;
  return FillEnd::Full;
}

// The first file in table order that is not yet copied and fits the free
// space; 0 when there is none. The size is read again when a file is picked,
// so a file that grew since the scan is caught. A file whose size cannot be
// read is picked, so that its copy fails and the user hears why.
std::size_t DisketteFilling::Search() {
  FileTable& table = run_.table;
  for (;;) {
    // Room for the next part of a large file under way is kept.
    const std::int64_t limit =
        std::max<std::int64_t>(0, std::int64_t{run_.destSpace.FreeBytes} - parts_.Reserve());
    const std::size_t i = run_.progress.fit.FindFirst(limit);
    if (i == 0) return 0;
    const std::string& name = table.FileNames[i];
    if (run_.diskette.names.count(FoldedName(name))) {
      Park(i);
      continue;
    }
    // A copy is written under this name until it is complete, and a
    // diskette's file of this name is taken for one cut off.
    if (FoldedName(name) == FoldedName(kCopyUnderWayName)) {
      LeaveOut(i,
               table.SourcePrefix + name +
                   " has the name the program gives each copy while it is written: it cannot "
                   "be copied, and is left out of this run. Rename it to copy it.",
               "has the name the program gives a copy while it is written");
      continue;
    }
    const SizeResult size = run_.platform.FileSize(table.SourcePrefix + name);
    const ListingLimits& limits = run_.limits;
    if (size.error == err::kNone && size.size > limits.whole && size.size <= limits.split &&
        run_.splitFiles) {
      parts_.Adopt(i, size);
      continue;
    }
    if (size.error == err::kNone && size.size > limits.whole) {
      table.FileSizes[i] = size.size;
      const std::optional<DisketteFormat> images =
          run_.platform.MadeDisketteFormat(run_.DestRoot());
      LeaveOut(i,
               table.SourcePrefix + name + " has grown to " + FormatGrouped(size.size) +
                   " bytes since the list was made: it no longer fits on a " +
                   (images ? images->name : kStandardDiskette.name) +
                   " diskette and is left out of this run.",
               "grew to " + FormatGrouped(size.size) + " bytes since the list was made");
      continue;
    }
    if (size.error != err::kNone || size.size <= limit) {
      table.CurrentName = name;
      picked_ = size;
      return i;
    }
    table.FileSizes[i] = size.size;
    run_.progress.fit.Set(i, size.size);
  }
}

// Keeps a file off this diskette, whose root has its name already.
void DisketteFilling::Park(std::size_t i) {
  run_.progress.fit.Set(i, FirstFitIndex::kAbsent);
  parked_.push_back(i);
}

// A file that can never be placed, for the reason given.
void DisketteFilling::LeaveOut(std::size_t i, const std::string& why, const std::string& brief) {
  run_.progress.fit.Set(i, FirstFitIndex::kAbsent);
  run_.progress.leftOut.emplace_back(i, brief);
  --run_.progress.remaining;
  lookAgain_ = true;
  run_.Box(why);
}

// Nothing more fits the diskette in the drive. The files still to copy
// whole that would not fit it even empty (a diskette smaller than the list
// was made for) go in parts when parts are allowed; else the user says
// whether they are left out of the run, or wait for a larger diskette.
DisketteFilling::TooLarge DisketteFilling::FilesTooLarge() {
  FileTable& table = run_.table;
  const DisketteInUse& diskette = run_.diskette;
  std::vector<std::size_t> found;
  for (std::size_t i = 1; i <= run_.FileCount(); ++i) {
    if (run_.progress.fit.Get(i) == FirstFitIndex::kAbsent) continue;
    if (diskette.TooSmallFor(table.FileSizes[i])) found.push_back(i);
  }
  // Every new image is of the size the list was made for.
  if (found.empty() || !run_.lastImage.empty()) return TooLarge::None;
  if (run_.splitFiles) {
    for (std::size_t i : found) {
      const SizeResult size = run_.platform.FileSize(table.SourcePrefix + table.FileNames[i]);
      // One that cannot be read now is left to its copy, which says why.
      if (size.error == err::kNone) parts_.Adopt(i, size);
    }
    return TooLarge::InParts;
  }
  const std::size_t first = found.front();
  const std::string size = diskette.SizeName();
  const std::string others =
      found.size() == 1   ? ""
      : found.size() == 2 ? " One more file is too large for it as well."
                          : " " + TextFromNumber(static_cast<std::int64_t>(found.size()) - 1) +
                                " more files are too large for it as well.";
  const int answer = run_.platform.MessageBox(
      table.FileNames[first] + " needs " + FormatGrouped(table.FileSizes[first]) +
          " bytes: it cannot fit even on an empty " + size + " like this one." + others +
          "\r\rYes leaves it out of this run, with every other file too large for this " +
          "diskette; No keeps it for a larger diskette; Cancel stops the run.",
      mb::kYesNoCancel + mb::kExclamation, kProgramTitle);
  if (answer == mb::kIdYes) {
    for (std::size_t i : found) {
      run_.progress.fit.Set(i, FirstFitIndex::kAbsent);
      run_.progress.leftOut.emplace_back(i, "larger than this " + size);
      --run_.progress.remaining;
    }
    lookAgain_ = true;
    return TooLarge::LeftOut;
  }
  if (answer == mb::kIdNo) return TooLarge::Kept;
  return TooLarge::Stop;
}

// Nothing at all went onto the diskette in the drive. Says what the files
// left need; gives whether the user wants to try another diskette.
bool DisketteFilling::NothingFitsBox() {
  const FileTable& table = run_.table;
  std::string need;
  if (!parked_.empty()) {
    need = " " + table.FileNames[parked_.front()] +
           " is on this diskette already and is never replaced.";
  } else {
    std::size_t smallest = 0;
    for (std::size_t i = 1; i <= run_.FileCount(); ++i) {
      if (run_.progress.fit.Get(i) == FirstFitIndex::kAbsent) continue;
      if (smallest == 0 || table.FileSizes[i] < table.FileSizes[smallest]) smallest = i;
    }
    if (smallest != 0) {
      need = " The smallest, " + table.FileNames[smallest] + ", needs " +
             FormatGrouped(table.FileSizes[smallest]) + " bytes.";
    }
  }
  const int answer = run_.platform.MessageBox(
      "No remaining file fits on this diskette (" + TextFromNumber(run_.progress.remaining) +
          " left)." + need + "\r\rPress OK to try another diskette, or Cancel to stop the run.",
      mb::kOkCancel + mb::kExclamation, kProgramTitle);
  return answer == mb::kIdOk;
}

DisketteFilling::Choice DisketteFilling::CopyFound(std::size_t i) {
  FileTable& table = run_.table;
  RunProgress& progress = run_.progress;
  run_.SetCount(Field::CopiedFiles, run_.Count(Field::CopiedFiles) + 1, true);
  --progress.remaining;
  QueryDiskSpace(run_.platform, run_.destSpace);
  run_.ShowFreeBytes();
  const std::string from = table.SourcePrefix + table.CurrentName;
  const std::string to = run_.destSpace.RootPath.str() + table.CurrentName;
  const Outcome copied = run_.platform.CopyFile(from, to, CopyMode::NewFileOnly);
  if (copied.ok()) {
    table.FileCopied[i] = 1;
    progress.fit.Set(i, FirstFitIndex::kAbsent);
    run_.diskette.copies.push_back(i);
    run_.diskette.names.insert(FoldedName(table.CurrentName));
    progress.copiedSources[i] = picked_;
    // The record keeps the name the diskette stores the copy under, which
    // FAT may have changed ("notes." becomes "notes").
    const std::optional<DirectoryEntry> stored = run_.platform.StoredEntry(to);
    const std::int64_t number = run_.Count(Field::DiskNumber);
    table.Copies.SetSerial(number, run_.diskette.serial);
    table.Copies.SetLabel(number, run_.diskette.label);
    table.Copies.Add(number, stored ? stored->name : table.CurrentName,
                     progress.CopiedSize(i, table), i, stored ? stored->created : 0);
    // For the set's contents: the checksum the copy took as it went.
    table.Copies.Describe(i, {stored ? stored->shortName : std::string(), picked_.modified,
                              run_.platform.LastCopyCrc32()});
    if (!run_.lastImage.empty()) table.Copies.SetImage(number, run_.lastImage);
    return Choice::Go;
  }

  // The file is not on the diskette: it is not counted as copied.
  run_.SetCount(Field::CopiedFiles, run_.Count(Field::CopiedFiles) - 1, true);
  ++progress.remaining;
  if (copied.error == err::kFileAlreadyExists) {
    // Written there since the diskette was listed: it is kept, and the
    // file waits for the next diskette.
    Park(i);
    return Choice::Go;
  }
  if (copied.error == err::kDiskFull) {
    // No room for the file, or no entry left in the root directory: the
    // diskette is full, and the next one takes the file.
    diskFull_ = true;
    return Choice::Go;
  }
  const int answer = run_.platform.MessageBox(
      "Could not copy " + from + " to " + to + ": " + copied.reason +
          ".\r\rRetry copies it again, Skip leaves it out of this run, Stop ends the run.",
      mb::kAbortRetryIgnore + mb::kExclamation, kProgramTitle);
  if (answer != mb::kIdRetry && answer != mb::kIdIgnore) return Choice::Stop;
  // The diskette may have been changed while the box was up.
  lookAgain_ = true;
  if (answer == mb::kIdIgnore) {
    progress.leftOut.emplace_back(i, "skipped after a copy error: " + copied.reason);
    progress.fit.Set(i, FirstFitIndex::kAbsent);
    ++progress.skipped;
    --progress.remaining;
  }
  return Choice::Go;
}

// Every copy put on it is there with its size; before the first, it holds
// what it held when it was taken.
bool DisketteFilling::DisketteStillInDrive() {
  const DriveStatus drive = run_.platform.QueryDrive(run_.DestRoot());
  if (!drive.hasMedium || !drive.writable.ok()) return false;
  // Another diskette of the set may hold a file of the same name and size.
  if (run_.platform.VolumeSerial(run_.DestRoot()) != run_.diskette.serial) return false;
  const DirectoryListing now = run_.platform.ListDirectory(run_.DestRoot());
  if (now.error != err::kNone) return false;
  const std::vector<std::size_t>& copies = run_.diskette.copies;
  if (copies.empty()) return SameFiles(run_.diskette.listing, now);
  std::map<std::string, std::int64_t> there;
  for (const DirectoryEntry& entry : now.entries)
    if (entry.ordinaryFile) there[FoldedName(entry.name)] = entry.size;
  return std::all_of(copies.begin(), copies.end(), [&](std::size_t i) {
    const auto found = there.find(FoldedName(run_.table.FileNames[i]));
    return found != there.end() && found->second == run_.progress.CopiedSize(i, run_.table);
  });
}

// What went onto the diskette taken out was never flushed there, so it is
// copied again.
void DisketteFilling::GiveUpDisketteTakenOut(bool runGoesOn) {
  if (run_.diskette.copies.empty()) return;
  std::string names;
  for (std::size_t i : run_.diskette.copies)
    names += (names.empty() ? "" : ", ") + run_.table.FileNames[i];
  run_.Box(
      "The diskette in drive " + run_.view.DestDriveText() +
      " is not the one the run was filling: it was changed or taken out while a box was "
      "up. These files went onto the diskette taken out and may not be complete on it: " +
      names +
      (runGoesOn ? ".\r\rThey will be copied again." : ".\r\rThey are not counted as copied."));
  run_.TakeBackCopies(run_.diskette.copies);
}

}  // namespace vantrel
