#pragma once

// The contents of a set of diskettes: what a copy run (and the stopped runs
// it went on from) put on each diskette it filled, and which files stayed
// behind and why. Made from the run's own record of its copies at the end
// of the run; the contents window, the saved lists, the labels and the
// contents file beside an image set all show this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/set/DisketteRecord.h"
#include "app/set/FileTable.h"

namespace vantrel {

struct SetFile {
  std::string name;        // as the diskette stores it
  std::string shortName;   // the 8.3 name DOS shows, where known
  std::string sourceName;  // the source's name, where it differs from name
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::optional<std::uint32_t> crc32;
  bool joins = false;  // a file that joins the parts of sourceName
  // A part of the larger file sourceName: which of how many, whether the
  // set holds all of them, and the CRC-32 of the whole file once it does.
  int part = 0, parts = 0;
  bool notWhole = false;
  std::optional<std::uint32_t> wholeCrc32;
  std::string joinBatch;  // the batch that joins the parts (GAME.BAT)
};

struct SetDiskette {
  int number = 0;     // 1, 2, ... within the set
  std::string image;  // "DSKA0003.IMG" for a diskette image, else empty
  std::string label;  // the volume label, where known
  std::optional<std::uint32_t> serial;
  std::optional<std::int64_t> freeBytes;  // as measured when it was full
  std::vector<SetFile> files;

  std::int64_t UsedBytes() const;
};

struct LeftOutFile {
  std::string name;
  std::string why;
};

struct DisketteSet {
  std::string name;       // the source folder's name
  std::string source;     // the source folder, DOS-style
  std::int64_t made = 0;  // when the run ended, nanoseconds since 1970
  std::vector<SetDiskette> diskettes;
  std::vector<LeftOutFile> leftOut;

  // Every file on the set's diskettes: copies, parts, batches, check files.
  std::size_t FileCount() const;
  std::int64_t TotalBytes() const;
  // The source files the set holds: whole copies and files in parts
  // (each counted once); and of those, the files in parts and their parts.
  std::size_t SourceFileCount() const;
  std::size_t SplitFileCount() const;
  std::size_t PartCount() const;
};

// The set as the record holds it: diskettes numbered on from 1 in the order
// the runs filled them, those that hold nothing left out. leftOut: why each
// table entry not on a diskette stayed behind, by table entry; an entry
// without a reason stayed because the run was stopped.
DisketteSet MakeDisketteSet(const FileTable& table, std::size_t fileCount,
                            const std::vector<std::pair<std::size_t, std::string>>& leftOut,
                            std::int64_t made);

// The volume label of the set's diskette of this number: as much of the
// set's name as leaves room for a space and the number in the label's 11
// characters, in capitals and plain letters ("SRC 3", "GAME ARC 12";
// "DISK 3" for a name with nothing a label can hold).
std::string VolumeLabelFor(const std::string& setName, std::int64_t number);

// The last part of a DOS-style folder path ("c:\home\ann\photos" gives
// "photos"; a drive's root gives its letter, "C").
std::string FolderName(const std::string& dosPath);

}  // namespace vantrel
