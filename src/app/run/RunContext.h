#pragma once

// What the parts of one copy run share: the window and the system it works
// through, the file table with its progress through the run, the diskette
// being filled and the images made. Getting a diskette (DisketteIntake),
// filling it (DisketteFilling) and ending the run (RunEnding) each keep their
// own state and meet only here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/MainFormView.h"
#include "app/run/RunProgress.h"
#include "app/scan/ListingLimits.h"
#include "app/set/FileTable.h"
#include "drivespace/DriveSpace.h"
#include "platform/Platform.h"

namespace vantrel {

inline constexpr char kProgramTitle[] = "VANTREL 1.0";

// The diskette the run is filling: as it was when taken, and what went onto
// it since. Its number is the text of Disk #.
struct DisketteInUse {
  DirectoryListing listing;
  std::optional<std::uint32_t> serial;  // where its file system has one
  std::string label;                    // its volume label, where known
  std::vector<std::size_t> copies;      // table entries copied onto it
  // The names on it, listed or copied; folded, as FAT does not tell a.txt
  // from A.TXT. None of them is ever replaced.
  std::set<std::string> names;
  // What it holds when empty (its total space: on FAT its data area), and
  // the unit its files take space in (a FAT cluster); 0 until it is taken.
  std::int64_t emptyBytes = 0;
  std::int64_t clusterBytes = 0;

  // The space a file of this size takes on it.
  std::int64_t Clusters(std::int64_t bytes) const {
    const std::int64_t unit = clusterBytes > 0 ? clusterBytes : 512;
    return (bytes + unit - 1) / unit * unit;
  }
  // Whether a file of this size cannot go onto it even when it is empty.
  bool TooSmallFor(std::int64_t bytes) const {
    return emptyBytes > 0 && Clusters(bytes) > emptyBytes;
  }
  // "720 KB diskette", or "diskette of 163,840 bytes" for one of no common size.
  std::string SizeName() const;
};

struct RunContext {
  RunContext(MainFormView& view, Platform& platform, FileTable& table, DiskSpaceInfo& destSpace);

  // The counters are the fields' text.
  std::int64_t Count(Field field) const;
  void SetCount(Field field, std::int64_t value, bool repaint);
  // The number of files in the table, as Total Files shows it.
  std::size_t FileCount() const;
  std::string DestRoot() const;
  void Box(const std::string& text);
  void ShowFreeBytes();
  void ShowPercentUsed();

  // Files this run copied whose copies are lost or cannot be trusted: they
  // count as not copied and go onto a later diskette.
  // A file in parts no longer whole loses its batch and check files: they
  // join parts that are no longer there, with the diskette numbers of then.
  void TakeBackCopies(std::vector<std::size_t> indexes);
  // Deletes from the diskette in the drive, the run's diskette of that
  // number, the batch and check files that no longer join a whole file,
  // where they are still as the run wrote them.
  void RemoveStaleJoinFiles(std::int64_t diskette);
  // Whether a source is still the version that was copied (its size,
  // times and identity): only then may its copy judge it, and it go.
  bool SourceUnchanged(std::size_t i);
  // Whether each part of a file copied in parts read back equal.
  bool PartsReadBack(std::size_t i) const;

  MainFormView& view;
  Platform& platform;
  FileTable& table;
  DiskSpaceInfo& destSpace;
  std::int64_t runStart;  // on the clock of the diskette's change times
  RunProgress progress;
  DisketteInUse diskette;
  std::string firstImage, lastImage;  // of a drive that makes its diskettes as images
  // The largest files the run takes whole and in parts, as the list was
  // made for the destination.
  ListingLimits limits;
  // "Split Larger Files?" as it stood when the run started: the run keeps
  // to it, whatever the window shows meanwhile.
  bool splitFiles;
};

// Whether two listings show the same ordinary files, by name and size.
bool SameFiles(const DirectoryListing& a, const DirectoryListing& b);

}  // namespace vantrel
