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

#include "app/FileTable.h"
#include "app/MainFormView.h"
#include "app/RunProgress.h"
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
  void TakeBackCopies(std::vector<std::size_t> indexes);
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
};

// Whether two listings show the same ordinary files, by name and size.
bool SameFiles(const DirectoryListing& a, const DirectoryListing& b);

}  // namespace vantrel
