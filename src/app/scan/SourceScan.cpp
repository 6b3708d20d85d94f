#include "app/scan/SourceScan.h"

#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// Whether a listed file is small enough to take: to fit an empty diskette,
// or, with parts allowed, a set of diskettes. A size that cannot be read
// does not keep a file out; the copy run reports what then fails.
bool SmallEnough(const SizeResult& size, std::int64_t limit) {
  return size.error != err::kNone || size.size <= limit;
}

}  // namespace

ListingLimits ListingLimitsFor(Platform& platform, const std::string& destDriveText) {
  if (destDriveText.size() < 2 || destDriveText[1] != ':') return {};
  const std::optional<DisketteFormat> format =
      platform.MadeDisketteFormat(destDriveText.substr(0, 2) + "\\");
  if (!format || format->kilobytes == kStandardDiskette.kilobytes) return {};
  return {format->DataBytes(), 100 * format->DataBytes()};
}

ListingLimits ScanSourceFiles(MainFormView& view, Platform& platform, FileTable& table,
                              CountRule rule) {
  view.SetText(Field::FilesToCopy, "0");
  view.ClearValidFiles();

  const std::string path = view.SourceDirPath();
  const std::string mask = view.FileMaskText();
  const bool atRoot = !path.empty() && path.back() == '\\';
  table.SourcePrefix = atRoot ? path : path + "\\";
  table.Copies = {};
  table.CopiesSince = 0;
  table.DiskettesBefore = 0;
  table.Splits.clear();
  table.Parts.clear();
  table.NamesFound.clear();
  const ListingLimits limits = ListingLimitsFor(platform, view.DestDriveText());
  const std::int64_t largest = view.SplitFilesChecked() ? limits.split : limits.whole;

  // Each name is kept once: listed for the window, then moved into the
  // table; the path asked about is built in one buffer, so that a file
  // costs no more than its own name.
  std::vector<std::string> listed;
  std::vector<std::int64_t> sizes;
  std::string asked = table.SourcePrefix;
  const auto sizeOf = [&](const std::string& name) {
    asked.resize(table.SourcePrefix.size());
    asked += name;
    return platform.FileSize(asked);
  };
  const auto take = [&](std::string&& name, const SizeResult& size) {
    listed.push_back(std::move(name));
    sizes.push_back(size.error == err::kNone ? size.size : 0);
  };

  // An empty mask, or a listing that cannot be started, ends the scan as a
  // directory with no matching file would. A mask is a pattern for names in
  // the chosen directory: one that holds a path ("..\\*.*") matches no file.
  EnumResult entry;
  if (!mask.empty() && mask.find_first_of("\\/") == std::string::npos) {
    entry = platform.FirstFile(table.SourcePrefix + mask);
  }
  if (entry.error == err::kNone && !entry.name.empty()) {
    // The first name is taken even when its size cannot be read.
    const SizeResult size = sizeOf(entry.name);
    if (SmallEnough(size, largest)) take(std::move(entry.name), size);
    for (;;) {
      entry = platform.NextFile();
      if (entry.error != err::kNone || entry.name.empty()) break;
      const SizeResult next = sizeOf(entry.name);
      // A file that vanished since it was listed is passed over; the
      // listing goes on with the next name.
      if (next.error == err::kFileNotFound) continue;
      if (SmallEnough(next, largest)) take(std::move(entry.name), next);
    }
  }
  table.CurrentName.clear();
  // The listing ends with an empty name, which is taken as one more entry
  // (the list shows it first, as an empty item) and left out of the count.
  take(std::string(), SizeResult{});
  const std::size_t taken = listed.size();

  view.AddValidFiles(listed);
  table.Resize(taken + 1);
  for (std::size_t k = 1; k <= taken; ++k) {
    table.FileNames[k] = std::move(listed[k - 1]);
    table.FileCopied[k] = 0;
    table.FileSizes[k] = sizes[k - 1];
  }
  const std::int64_t count = rule == CountRule::FromCount
                                 ? static_cast<std::int64_t>(taken) - 1
                                 : static_cast<std::int64_t>(view.ValidFilesCount()) - 1;
  view.SetText(Field::FilesToCopy, TextFromNumber(count));
  return limits;
}

}  // namespace vantrel
