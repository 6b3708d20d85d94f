#pragma once

// What one copy run put on each of its diskettes: the name and size of each
// copy, and the table entry it came from. With it the run knows a diskette
// of its own when the user puts one back, and which files are lost when a
// diskette is erased.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

class DisketteRecord {
 public:
  void Add(std::int64_t diskette, const std::string& name, std::int64_t size,
           std::size_t tableIndex);

  // The earlier diskette of this run that a root listing seems to be: the
  // one with most of its copies there by name and size, written since the
  // run began (runStart, on the clock of DirectoryEntry::changed). 0 when
  // the listing shows no copy of this run.
  std::int64_t Recognise(const DirectoryListing& root, std::int64_t runStart) const;

  // Forgets every copy whose name and size the listing shows, whenever it
  // was written (some file systems keep no time of writing), and gives the
  // table entries of those copies: the files are about to be erased.
  std::vector<std::size_t> TakeBack(const DirectoryListing& root);

  bool Empty() const { return copies_.empty(); }

 private:
  struct Copy {
    std::int64_t diskette;
    std::int64_t size;
    std::size_t tableIndex;
  };

  // By folded name (FAT does not tell a.txt from A.TXT): a diskette's root
  // is looked up name by name, however many copies the run made.
  std::unordered_multimap<std::string, Copy> copies_;
};

// A name in lower case, as FAT compares names.
std::string FoldedName(std::string name);

}  // namespace vantrel
