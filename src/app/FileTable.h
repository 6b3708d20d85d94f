#pragma once

// The files a scan took, in the order the directory listed them. Slot 0 is
// never used; slots 1..N hold the names counted in Total Files, slot N+1 the
// entry the count leaves out (as a rule the empty name that ends the listing).
// The table grows with the directory: there is no file limit.

#include <cstdint>
#include <string>
#include <vector>

#include "app/DisketteRecord.h"

namespace vantrel {

struct FileTable {
  std::vector<std::string> FileNames{1};
  std::vector<std::int16_t> FileCopied{std::vector<std::int16_t>(1, 0)};
  // Sizes as the scan read them (0 when unreadable): the copy run's search
  // starts from these and reads the size again when it picks a file.
  std::vector<std::int64_t> FileSizes{std::vector<std::int64_t>(1, 0)};
  std::string SourcePrefix;  // source directory ending in a backslash
  std::string CurrentName;   // the name being worked on (scan and copy run)

  // What copy runs on this table put on their diskettes since the table was
  // made, and when the first of them began: a run that goes on after a
  // stopped one still knows the stopped run's diskettes. A scan starts anew.
  DisketteRecord Copies;
  std::int64_t CopiesSince = 0;
  // The Disk # a stopped run reached: a run that goes on numbers its
  // diskettes on from there. 0 when no stopped run is gone on with.
  std::int64_t DiskettesBefore = 0;

  // Writes slot k (k >= 1), growing the table as needed, and marks it not copied.
  void Put(std::size_t k, const std::string& name, std::int64_t size) {
    if (FileNames.size() <= k) Resize(k + 1);
    FileNames[k] = name;
    FileCopied[k] = 0;
    FileSizes[k] = size;
  }

  void Resize(std::size_t slots) {
    FileNames.resize(slots);
    FileCopied.resize(slots, 0);
    FileSizes.resize(slots, 0);
  }
};

}  // namespace vantrel
