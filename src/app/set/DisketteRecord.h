#pragma once

// What one copy run put on each of its diskettes: the volume's serial number
// where its file system has one, and for each copy the name the diskette
// stores it under, its size, its creation time and the table entry it came
// from. With it the run knows a diskette of its own when the user puts one
// back, and which of its files are no longer there (erased at the erase
// offer, or outside the program).
//
// A copy on a diskette is known as the run's own by its stored name and size
// and by when it was written: on a volume with a serial (FAT), by its
// creation time, which the file system keeps across remounts while its
// change time is only the modification time the copy took from its source
// (where creation times cannot be read, by the serial alone); on a volume
// without one, by a change time since the run began. A serial
// alone never proves a diskette is the run's (two diskettes copied sector by
// sector share one); it only proves the diskette is not a new one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

class DisketteRecord {
 public:
  // Notes a copy on a diskette: the name as the diskette stores it, its
  // size, its creation time (0 when the file system keeps none) and its
  // table entry.
  void Add(std::int64_t diskette, const std::string& name, std::int64_t size,
           std::size_t tableIndex, std::int64_t created = 0);

  // What the set's contents tell of a copy besides: the 8.3 name the
  // diskette keeps for it (where known), the source's modification time and
  // the CRC-32 of the bytes the copy wrote. Describes the copy of that table
  // entry added last.
  struct Details {
    std::string shortName;
    std::int64_t modified = 0;  // nanoseconds since 1970
    std::optional<std::uint32_t> crc32;
  };
  void Describe(std::size_t tableIndex, Details details);

  // Notes the image file that is a diskette of this run ("DSKA0003.IMG"),
  // and the bytes left free on a diskette as last measured.
  void SetImage(std::int64_t diskette, const std::string& image);
  void SetFreeBytes(std::int64_t diskette, std::int64_t freeBytes);

  // Notes a file the run wrote beside its copies that is no copy of a
  // source: the batch and check files that join the parts of the file of a
  // table entry (created as for Add). Listed in the set's contents until
  // the file is no longer whole on the diskettes. modified: when it was
  // written, as the diskette keeps it.
  void AddJoinFile(std::int64_t diskette, const std::string& name, std::int64_t size,
                   std::size_t joinsTableIndex, std::uint32_t crc32, std::int64_t created = 0,
                   std::int64_t modified = 0, const std::string& shortName = {});

  // A batch or check file taken off the record, and where it was written.
  struct JoinFile {
    std::int64_t diskette = 0;
    std::string name;
    std::int64_t size = 0;
    std::int64_t created = 0;
  };
  // Takes the batch and check files of a table entry's file off the record:
  // a part of it was taken back, and they join parts no longer there. They
  // are kept aside until their diskette is in the drive again.
  void ForgetJoinFiles(std::size_t joinsTableIndex);
  // The files taken off the record that are on a diskette, no longer kept aside.
  std::vector<JoinFile> TakeStaleJoinFiles(std::int64_t diskette);
  // Whether an entry of a diskette's root (of the volume with this serial)
  // is that file as this run wrote it, and so the run's own to delete.
  bool IsJoinFile(const JoinFile& file, const DirectoryEntry& entry, std::int64_t runStart,
                  std::optional<std::uint32_t> serial) const;

  // The number each diskette of the runs has in the set: the diskettes that
  // hold something on record, numbered on from 1 in the order the runs
  // filled them. A diskette that took nothing has none. The batch files,
  // the set's contents and its labels all use these numbers.
  std::map<std::int64_t, int> SetNumbers() const;

  // The copies on record, by diskette, each diskette's in the order the run
  // wrote them.
  struct Held {
    std::int64_t diskette = 0;
    std::string name;  // as the diskette stores it
    std::int64_t size = 0;
    std::size_t tableIndex = 0;
    Details details;
    bool joins = false;  // a file that joins the parts of the table entry's file
  };
  std::vector<Held> Contents() const;
  std::optional<std::uint32_t> Serial(std::int64_t diskette) const;
  std::string Image(std::int64_t diskette) const;
  std::optional<std::int64_t> FreeBytes(std::int64_t diskette) const;

  // Notes the serial number of a diskette of this run (nothing: it has none).
  void SetSerial(std::int64_t diskette, std::optional<std::uint32_t> serial);
  // The number the set's contents give this diskette of the run: one more
  // than the earlier diskettes that hold copies (one that took nothing is
  // no diskette of the set).
  std::int64_t SetNumber(std::int64_t diskette) const;

  // Notes the volume label of a diskette of this run, where it is known.
  void SetLabel(std::int64_t diskette, const std::string& label);
  std::string Label(std::int64_t diskette) const;

  // What a root listing (and the volume's serial) says about a diskette.
  struct Sighting {
    std::int64_t diskette = 0;  // the earlier diskette of this run it is; 0 when none
    bool byCopies = false;      // some of that diskette's copies are on it
    // The table entries of that diskette's copies that are no longer on it.
    std::vector<std::size_t> missing;
  };
  // The earlier diskette of this run that a root seems to be: the one with
  // most of its copies there (a serial, where both have one, must agree);
  // else, with none of its copies there, the one whose serial it has.
  Sighting Look(const DirectoryListing& root, std::optional<std::uint32_t> serial,
                std::int64_t runStart) const;

  // Forgets every copy whose name the listing shows with its size, whenever
  // it was written, or written by this run, whatever its size now (changed
  // outside the program), and gives the table entries of those copies: the
  // files are about to be erased.
  std::vector<std::size_t> TakeBack(const DirectoryListing& root, std::int64_t runStart,
                                    std::optional<std::uint32_t> serial);

  // Forgets the copy of a table entry: it is no longer on its diskette, or
  // cannot be trusted.
  void Forget(std::size_t tableIndex);

  // Whether an entry of a diskette's root (of the volume with this serial)
  // is the copy of a table entry that this run wrote there, whatever its
  // size and content now.
  bool IsCopyOf(std::size_t tableIndex, const DirectoryEntry& entry, std::int64_t runStart,
                std::optional<std::uint32_t> serial) const;

  bool Empty() const { return copies_.empty(); }

 private:
  struct Copy {
    std::int64_t diskette;
    std::int64_t size;
    std::size_t tableIndex;
    std::int64_t created;
    std::string name;     // as stored, in its own case
    std::uint64_t order;  // the how-manieth copy the record took
    Details details;
  };

  bool WrittenByThisRun(const Copy& copy, const DirectoryEntry& entry, std::int64_t runStart,
                        std::optional<std::uint32_t> serialNow) const;

  // By folded name (FAT does not tell a.txt from A.TXT): a diskette's root
  // is looked up name by name, however many copies the run made.
  std::unordered_multimap<std::string, Copy> copies_;
  std::vector<Copy> joinFiles_;
  std::vector<JoinFile> staleJoinFiles_;
  std::map<std::int64_t, std::optional<std::uint32_t>> serials_;
  std::map<std::int64_t, std::string> images_;
  std::map<std::int64_t, std::string> labels_;
  std::map<std::int64_t, std::int64_t> freeBytes_;
  std::uint64_t added_ = 0;
  std::string lastAddedName_;  // folded
};

// A name as FAT compares names: in lower case, without the dots and spaces
// at its end, which FAT drops ("notes." is stored as "notes").
std::string FoldedName(std::string name);

}  // namespace vantrel
