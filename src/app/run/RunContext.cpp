#include "app/run/RunContext.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

std::size_t FilesInTable(const MainFormView& view, const FileTable& table) {
  const std::int64_t n = NumberFromText(view.Text(Field::FilesToCopy));
  const auto slots = static_cast<std::int64_t>(table.FileNames.size()) - 1;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, slots));
}

}  // namespace

RunContext::RunContext(MainFormView& view, Platform& platform, FileTable& table,
                       DiskSpaceInfo& destSpace)
    : view(view),
      platform(platform),
      table(table),
      destSpace(destSpace),
      runStart(table.CopiesSince),
      progress(table, FilesInTable(view, table)),
      limits(ListingLimitsFor(platform, view.DestDriveText())),
      splitFiles(view.SplitFilesChecked()) {}

std::string DisketteInUse::SizeName() const {
  if (const std::optional<DisketteFormat> format = DisketteFormatHolding(emptyBytes))
    return std::string(format->name) + " diskette";
  return "diskette of " + FormatGrouped(emptyBytes) + " bytes";
}

std::int64_t RunContext::Count(Field field) const { return NumberFromText(view.Text(field)); }

void RunContext::SetCount(Field field, std::int64_t value, bool repaint) {
  view.SetText(field, TextFromNumber(value));
  if (repaint) view.Repaint(field);
}

std::size_t RunContext::FileCount() const { return FilesInTable(view, table); }

std::string RunContext::DestRoot() const { return view.DestDriveText().substr(0, 2) + "\\"; }

void RunContext::Box(const std::string& text) {
  platform.MessageBox(text, mb::kOkOnly + mb::kExclamation, kProgramTitle);
}

void RunContext::ShowFreeBytes() {
  view.SetText(Field::BytesLeft, FormatGrouped(destSpace.FreeBytes));
  view.Repaint(Field::BytesLeft);
}

void RunContext::ShowPercentUsed() {
  view.SetText(Field::Percent,
               TextFromNumber(static_cast<std::int64_t>(std::floor(destSpace.PercentUsed))));
  view.Repaint(Field::Percent);
}

void RunContext::TakeBackCopies(std::vector<std::size_t> indexes) {
  std::int64_t lost = 0;
  for (std::size_t i : indexes) {
    // A part goes back alone, to be copied again as it was; its file is no
    // longer whole on the diskettes.
    if (const auto part = table.Parts.find(i); part != table.Parts.end()) {
      if (table.FileCopied[i] != 1) continue;
      table.FileCopied[i] = 0;
      table.Copies.Forget(i);
      std::erase(diskette.copies, i);
      const std::size_t file = part->second.file;
      if (file >= progress.copiedBefore.size() || table.FileCopied[file] != 1) continue;
      table.FileCopied[file] = 0;
      table.Copies.ForgetJoinFiles(file);
      ++progress.remaining;
      if (progress.copiedBefore[file]) {
        progress.copiedBefore[file] = false;
        ++progress.uncopiedAtStart;
      } else {
        ++lost;
      }
      continue;
    }
    if (i >= progress.copiedBefore.size() || table.FileCopied[i] != 1) continue;
    table.FileCopied[i] = 0;
    table.Copies.Forget(i);
    progress.fit.Set(i, table.FileSizes[i]);
    progress.copiedSources.erase(i);
    std::erase(diskette.copies, i);
    ++progress.remaining;
    // A stopped run's copy was never counted by this run: the file joins
    // those this run has to copy.
    if (progress.copiedBefore[i]) {
      progress.copiedBefore[i] = false;
      ++progress.uncopiedAtStart;
    } else {
      ++lost;
    }
  }
  if (lost > 0) SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) - lost, true);
}

void RunContext::RemoveStaleJoinFiles(std::int64_t number) {
  const std::vector<DisketteRecord::JoinFile> stale = table.Copies.TakeStaleJoinFiles(number);
  if (stale.empty()) return;
  const std::string root = DestRoot();
  const DirectoryListing listed = platform.ListDirectory(root);
  const std::optional<std::uint32_t> serial = platform.VolumeSerial(root);
  for (const DisketteRecord::JoinFile& file : stale) {
    for (const DirectoryEntry& entry : listed.entries) {
      if (!table.Copies.IsJoinFile(file, entry, runStart, serial)) continue;
      if (platform.DeleteFile(root + entry.name).ok() && number == Count(Field::DiskNumber))
        diskette.names.erase(FoldedName(entry.name));
    }
  }
}

// Whether a source is still the version this run copied: a whole file by
// its size and modification time, as ever; a file in parts by everything
// its first part was cut from (times and identity too), in whichever run
// that was.
bool RunContext::SourceUnchanged(std::size_t i) {
  const SizeResult now = platform.FileSize(table.SourcePrefix + table.FileNames[i]);
  if (const auto split = table.Splits.find(i); split != table.Splits.end())
    return split->second.source && SameVersion(*split->second.source, now);
  const auto copied = progress.copiedSources.find(i);
  if (copied == progress.copiedSources.end() || copied->second.error != err::kNone) return false;
  return now.error == err::kNone && now.size == copied->second.size &&
         now.modified == copied->second.modified;
}

// Whether every part of a file in parts was read back equal to its bytes
// of the file; a file copied whole has no parts and passes.
bool RunContext::PartsReadBack(std::size_t i) const {
  const auto split = table.Splits.find(i);
  if (split == table.Splits.end()) return true;
  return std::all_of(split->second.parts.begin(), split->second.parts.end(), [&](std::size_t k) {
    const auto part = table.Parts.find(k);
    return part != table.Parts.end() && part->second.readBack;
  });
}

bool SameFiles(const DirectoryListing& a, const DirectoryListing& b) {
  const auto files = [](const DirectoryListing& listing) {
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const DirectoryEntry& entry : listing.entries)
      if (entry.ordinaryFile) found.emplace_back(FoldedName(entry.name), entry.size);
    std::sort(found.begin(), found.end());
    return found;
  };
  return a.error == b.error && files(a) == files(b);
}

}  // namespace vantrel
