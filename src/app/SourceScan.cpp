#include "app/SourceScan.h"

#include "app/PartCopies.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// Whether a listed file is small enough to take: to fit an empty diskette,
// or, with parts allowed, a set of diskettes. A size that cannot be read
// does not keep a file out; the copy run reports what then fails.
bool SmallEnough(const SizeResult& size, bool parts) {
  return size.error != err::kNone || size.size <= (parts ? kLargestFileSplit : kLargestFileTaken);
}

}  // namespace

void ScanSourceFiles(MainFormView& view, Platform& platform, FileTable& table, CountRule rule) {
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
  const bool parts = view.SplitFilesChecked();

  std::vector<std::string> listed;
  std::size_t taken = 0;
  auto take = [&](const std::string& name, const SizeResult& size) {
    table.Put(++taken, name, size.error == err::kNone ? size.size : 0);
    listed.push_back(name);
  };

  // An empty mask, or a listing that cannot be started, ends the scan as a
  // directory with no matching file would. A mask is a pattern for names in
  // the chosen directory: one that holds a path ("..\*.*") matches no file.
  EnumResult first;
  if (!mask.empty() && mask.find_first_of("\\/") == std::string::npos) {
    first = platform.FirstFile(table.SourcePrefix + mask);
  }
  table.CurrentName = first.error == err::kNone ? first.name : std::string();

  if (!table.CurrentName.empty()) {
    // The first name is taken even when its size cannot be read.
    const SizeResult size = platform.FileSize(table.SourcePrefix + table.CurrentName);
    if (SmallEnough(size, parts)) take(table.CurrentName, size);
    for (;;) {
      const EnumResult next = platform.NextFile();
      table.CurrentName = next.error == err::kNone ? next.name : std::string();
      if (table.CurrentName.empty()) break;
      const SizeResult size = platform.FileSize(table.SourcePrefix + table.CurrentName);
      // A file that vanished since it was listed is passed over; the
      // listing goes on with the next name.
      if (size.error == err::kFileNotFound) continue;
      if (SmallEnough(size, parts)) take(table.CurrentName, size);
    }
  }
  // The listing ends with an empty name, which is taken as one more entry
  // (the list shows it first, as an empty item) and left out of the count.
  take(std::string(), SizeResult{});
  table.Resize(taken + 1);

  view.AddValidFiles(listed);
  const std::int64_t count = rule == CountRule::FromCount
                                 ? static_cast<std::int64_t>(taken) - 1
                                 : static_cast<std::int64_t>(view.ValidFilesCount()) - 1;
  view.SetText(Field::FilesToCopy, TextFromNumber(count));
}

}  // namespace vantrel
