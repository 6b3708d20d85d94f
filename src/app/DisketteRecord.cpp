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
  copies_.push_back({diskette, FoldedName(name), size, tableIndex});
}

bool DisketteRecord::Shows(const DirectoryEntry& entry, const Copy& copy) const {
  return entry.ordinaryFile && entry.size == copy.size && FoldedName(entry.name) == copy.name;
}

std::int64_t DisketteRecord::Recognise(const DirectoryListing& root, std::int64_t runStart) const {
  std::map<std::int64_t, int> found;  // diskette -> copies of it in the listing
  for (const DirectoryEntry& entry : root.entries) {
    if (entry.changed < runStart) continue;
    for (const Copy& copy : copies_)
      if (Shows(entry, copy)) ++found[copy.diskette];
  }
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
  std::erase_if(copies_, [&](const Copy& copy) {
    for (const DirectoryEntry& entry : root.entries) {
      if (Shows(entry, copy)) {
        lost.push_back(copy.tableIndex);
        return true;
      }
    }
    return false;
  });
  return lost;
}

}  // namespace vantrel
