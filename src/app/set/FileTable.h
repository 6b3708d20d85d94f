#pragma once

// The files a scan took, in the order the directory listed them. Slot 0 is
// never used; slots 1..N hold the names counted in Total Files, slot N+1 the
// entry the count leaves out (as a rule the empty name that ends the listing).
// The table grows with the directory: there is no file limit.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/set/DisketteRecord.h"
#include "platform/Platform.h"

namespace vantrel {

// A part of a file too large for one diskette: a run of its bytes, copied
// into a file of its own. A part has a table slot of its own after those of
// the listing, with its name and length, and is copied, recorded and taken
// back as a file is.
struct FilePart {
  std::size_t file = 0;  // the slot of the file it is a part of
  ByteRange range;
  std::uint32_t crc32 = 0;    // of its bytes, as they were copied
  std::int64_t diskette = 0;  // the Disk # it went onto
  // Read back from its diskette and found equal to its bytes of the file,
  // by whichever run copied it: only then may the file's source go.
  bool readBack = false;
};

// A file being cut into parts, in order: each part begins where the one
// before it ends.
struct SplitFile {
  std::string stem;  // of its parts' names: GAME for GAME.001
  // The name DOS joins it under, unique in the set (two files whose short
  // names are one get REPORT20.PDF and REPORT~1.PDF); and whether cmd.exe
  // must use it too, as another file of the set differs from this one's
  // name only in case.
  std::string joined;
  bool joinedOnNt = false;
  std::int64_t size = 0;  // the file's size when its first part was cut
  // The file as its first part was cut from it (its size, times and
  // identity): every later part, its read-back and the source's deletion
  // need that same version, or the parts would join into a file that
  // never was.
  std::optional<SizeResult> source;
  std::vector<std::size_t> parts;  // their slots
  // What an empty diskette holds, of the size its last part went onto: the
  // parts still to come are reckoned in such diskettes.
  std::int64_t disketteBytes = 1'457'664;
  std::int64_t Cut(const std::map<std::size_t, FilePart>& all) const {
    if (parts.empty()) return 0;
    const ByteRange& last = all.at(parts.back()).range;
    return last.offset + last.length;
  }
};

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

  // The files of the listing cut into parts (by slot), and their parts (by
  // the part's slot). A scan, and a run that finished, start anew.
  std::map<std::size_t, SplitFile> Splits;
  std::map<std::size_t, FilePart> Parts;
  // The names found on the diskettes of these runs before they wrote there
  // (folded): no part, batch or check file of the set takes one of them,
  // so that a batch never joins another set's file for one of its parts.
  std::set<std::string> NamesFound;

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
