#pragma once

// The common FAT12 diskette formats, from 360 KB to 2.88 MB, with the
// layout DOS (and mtools' mformat -f) gives each: its sectors, geometry,
// clusters, root directory and media byte. What an empty diskette of a
// format holds for one file is its data area, which follows from these.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct DisketteFormat {
  int kilobytes = 0;          // as mformat -f names it: 360, 720, 1200, 1440, 2880
  const char* name = "";      // as users name it: "720 KB"
  std::uint32_t sectors = 0;  // of 512 bytes
  std::uint32_t sectorsPerTrack = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t rootEntries = 0;
  std::uint32_t sectorsPerFat = 0;  // each of the two tables
  std::uint8_t mediaByte = 0;

  constexpr std::uint64_t ImageBytes() const { return std::uint64_t{sectors} * 512; }
  constexpr std::int64_t ClusterBytes() const { return std::int64_t{sectorsPerCluster} * 512; }
  constexpr std::uint32_t DataClusters() const {
    return (sectors - 1 - 2 * sectorsPerFat - rootEntries * 32 / 512) / sectorsPerCluster;
  }
  // What an empty diskette of this format holds: every cluster of its data area.
  constexpr std::int64_t DataBytes() const { return std::int64_t{DataClusters()} * ClusterBytes(); }
};

inline constexpr std::array<DisketteFormat, 5> kDisketteFormats{{
    {360, "360 KB", 720, 9, 2, 2, 112, 2, 0xFD},
    {720, "720 KB", 1440, 9, 2, 2, 112, 3, 0xF9},
    {1200, "1.2 MB", 2400, 15, 2, 1, 224, 7, 0xF9},
    {1440, "1.44 MB", 2880, 18, 2, 1, 224, 9, 0xF0},
    {2880, "2.88 MB", 5760, 36, 2, 2, 240, 9, 0xF0},
}};

// The format diskette images are made in unless the user picks another.
inline constexpr DisketteFormat kStandardDiskette = kDisketteFormats[3];

inline std::optional<DisketteFormat> DisketteFormatOf(int kilobytes) {
  for (const DisketteFormat& format : kDisketteFormats)
    if (format.kilobytes == kilobytes) return format;
  return std::nullopt;
}

// The format of a whole medium of exactly this many bytes (as its drive
// reports it); nothing for a medium of no common size.
inline std::optional<DisketteFormat> DisketteFormatOfMedium(std::uint64_t mediumBytes) {
  for (const DisketteFormat& format : kDisketteFormats)
    if (format.ImageBytes() == mediumBytes) return format;
  return std::nullopt;
}

// The format whose empty diskette holds about this many bytes in all (a
// drive's total space: a FAT diskette's data area, or a stand-in the size
// of the whole diskette); nothing when none is that close.
inline std::optional<DisketteFormat> DisketteFormatHolding(std::int64_t totalBytes) {
  for (const DisketteFormat& format : kDisketteFormats) {
    if (totalBytes >= format.DataBytes() - format.ClusterBytes() * 16 &&
        totalBytes <= static_cast<std::int64_t>(format.ImageBytes()) + 4096)
      return format;
  }
  return std::nullopt;
}

}  // namespace vantrel
