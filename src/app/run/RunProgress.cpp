/*
 * Builds a run's starting progress from the table's first count entries, and gives the size a copy
 * was written with: what this run read of the source, or else the table's listed size.
 */
#include "app/run/RunProgress.h"

namespace vantrel {

namespace {

std::vector<std::int64_t> SizesToCopy(const FileTable& table, std::size_t count) {
  // Slot 0 and every file already copied stay kAbsent, so the first-fit index offers only uncopied
  // files.
  std::vector<std::int64_t> sizes(count + 1, FirstFitIndex::kAbsent);
  for (std::size_t i = 1; i <= count; ++i)
    if (table.FileCopied[i] == 0) sizes[i] = table.FileSizes[i];
  return sizes;
}

}  // namespace

RunProgress::RunProgress(const FileTable& table, std::size_t count)
    : fit(SizesToCopy(table, count)), copiedBefore(count + 1, false) {
  for (std::size_t i = 1; i <= count; ++i) {
    if (table.FileCopied[i] != 0)
      copiedBefore[i] = true;
    else
      ++remaining;
  }
  uncopiedAtStart = remaining;
}

std::int64_t RunProgress::CopiedSize(std::size_t i, const FileTable& table) const {
  const auto copied = copiedSources.find(i);
  if (copied != copiedSources.end() && copied->second.error == err::kNone)
    return copied->second.size;
  return table.FileSizes[i];
}

}  // namespace vantrel
