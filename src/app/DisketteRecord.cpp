/*
 * Records which file went onto which diskette, keyed by case-folded name, and matches a diskette's
 * root listing against that record. Recognise finds the diskette whose recorded copies best fit
 * the listing; TakeBack removes the matching copies and returns their table indices.
 */
#include "app/DisketteRecord.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vantrel {

std::string FoldedName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

void DisketteRecord::Add(std::int64_t diskette, const std::string& name, std::int64_t size,
                         std::size_t tableIndex) {
  copies_.emplace(FoldedName(name), Copy{diskette, size, tableIndex});
}

std::int64_t DisketteRecord::Recognise(const DirectoryListing& root, std::int64_t runStart) const {
  std::map<std::int64_t, int> found;  // diskette -> copies of it in the listing
  for (const DirectoryEntry& entry : root.entries) {
    // Only ordinary files changed at or after the run start count.
    if (!entry.ordinaryFile || entry.changed < runStart) continue;
    const auto [first, last] = copies_.equal_range(FoldedName(entry.name));
    for (auto copy = first; copy != last; ++copy)
      if (copy->second.size == entry.size) ++found[copy->second.diskette];
  }
  // Returns 0 if nothing matches. Ties go to the lowest diskette number, because the map iterates
  // in ascending order and the comparison is strict.
  std::int64_t best = 0;
  int most = 0;
  for (const auto& [diskette, count] : found) {
    if (count > most) {
      best = diskette;
      most = count;
    }
  }
  return best;
}

std::vector<std::size_t> DisketteRecord::TakeBack(const DirectoryListing& root) {
  std::vector<std::size_t> lost;
  for (const DirectoryEntry& entry : root.entries) {
    if (!entry.ordinaryFile) continue;
    const auto [first, last] = copies_.equal_range(FoldedName(entry.name));
    for (auto copy = first; copy != last;) {
      // A copy matches only when both the folded name and the size agree.
      if (copy->second.size != entry.size) {
        ++copy;
        continue;
      }
      lost.push_back(copy->second.tableIndex);
      // Erase returns the next iterator, so the loop goes on without skipping entries.
      copy = copies_.erase(copy);
    }
  }
  return lost;
}

}  // namespace vantrel
