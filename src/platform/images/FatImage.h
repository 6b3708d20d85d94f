#pragma once

// Reads what a diskette image holds straight from its FAT file system: the
// free clusters, the free root-directory entries and the files of its root,
// with their long names. Reading a few kilobytes of the image is much cheaper
// than starting a tool for each question the copy run asks after every file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct FatRootEntry {
  std::string name;          // the long name where there is one, else the 8.3 name
  std::string shortName;     // the 8.3 name as stored, which names the entry alone
  std::uint64_t offset = 0;  // where the entry lies in the image, in bytes
  std::uint32_t size = 0;
  bool ordinaryFile = false;  // not a directory, volume label, hidden or system entry
  std::int64_t modified = 0;  // nanoseconds since 1970 (FAT keeps local time)
  std::int64_t created = 0;
  std::uint32_t firstCluster = 0;  // where its data begins; 0 for an empty file
};

struct FatImage {
  bool ok = false;
  std::string problem;  // why the image could not be read, when not ok
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t totalClusters = 0;
  std::uint32_t freeClusters = 0;
  std::uint32_t freeRootEntries = 0;
  std::vector<FatRootEntry> root;  // in directory order
  std::uint64_t rootOffset = 0;    // where the root directory lies in the image, in bytes
  std::string rootDirectory;       // its entries as the image holds them, 32 bytes each
  std::string fat;                 // the first allocation table, as the image holds it
  bool fat12 = true;
  std::uint64_t dataOffset = 0;  // where cluster 2 lies in the image, in bytes
  // The volume's serial number, from a boot sector of DOS 4 or later.
  std::optional<std::uint32_t> serial;
  std::string label;  // the root's volume label entry, without its trailing spaces

  // The cluster after this one in a file's chain, as the table says.
  std::uint32_t NextCluster(std::uint32_t cluster) const;

  // The root entry of that name, compared as FAT compares (without regard
  // to case); nullptr when there is none.
  const FatRootEntry* Find(const std::string& name) const;
};

// Reads a FAT12 or FAT16 image file (a diskette image). Where the image
// holds the same table and root as before, a reading of it, that reading is
// given again rather than worked out anew.
FatImage ReadFatImage(const std::string& imagePath, const FatImage* before = nullptr);

// The CRC-32 of a root file's data, read cluster by cluster from the image;
// nothing when its chain or the image is cut short.
std::optional<std::uint32_t> FileCrc32(const std::string& imagePath, const FatImage& image,
                                       const FatRootEntry& entry);

}  // namespace vantrel
