/*
 * Reads a FAT12 or FAT16 diskette image into a FatImage: the boot sector gives the layout, then
 * the first allocation table and the root directory are read whole, free clusters and free root
 * slots are counted, and each root entry is turned into a FatRootEntry with its long name joined
 * back together. NextCluster and FileCrc32 work only from the fields ReadFatImage fills (fat,
 * fat12, dataOffset, cluster sizes), so they need an image it read with ok set. When a reading
 * passed as before has the same layout, table and root bytes, that reading is returned as it is.
 */
#include "platform/images/FatImage.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "platform/images/FatEntryLayout.h"
#include "platform/images/FatName.h"
#include "platform/images/FatText.h"
#include "platform/images/Utf8Path.h"
#include "platform/portable/Crc32.h"

namespace vantrel {

namespace {

constexpr std::uint32_t kFat12Limit = 4085;  // clusters below this make a FAT12 volume

// Little-endian: the bytes 0x34, 0x12 give 0x1234; at + 1 must lie inside b.
std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// True only when every byte asked for arrived; out is always resized to size first.
bool ReadAt(std::ifstream& in, std::uint64_t offset, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(out.data(), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

// FAT keeps dates and times in local time, to two seconds.
std::int64_t NanosecondsOnce(std::uint32_t date, std::uint32_t time) {
  // FAT packs the date as years since 1980 (bits 9-15), month, day and the time as hour (11-15),
  // minute (5-10), seconds / 2 (0-4): time 0x6C2A is 13:33:20.
  std::tm tm{};
  tm.tm_year = static_cast<int>((date >> 9) + 80);
  tm.tm_mon = static_cast<int>(((date >> 5) & 0x0F) - 1);
  tm.tm_mday = static_cast<int>(date & 0x1F);
  tm.tm_hour = static_cast<int>(time >> 11);
  tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((time & 0x1F) * 2);
  // -1 lets mktime work out summer time from the local rules.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  return seconds == static_cast<std::time_t>(-1)
             ? 0
             : static_cast<std::int64_t>(seconds) * 1'000'000'000;
}

// The C library looks at the time zone's file again on every mktime (a
// system call each time), and the copy run reads an image's root after
// every copy: each date and time met is worked out once.
std::int64_t Nanoseconds(std::uint32_t date, std::uint32_t time) {
  // A date of 0 means no time was stored, and it is never cached.
  if (date == 0) return 0;
  constexpr std::size_t kMostRemembered = 4096;
  thread_local std::unordered_map<std::uint32_t, std::int64_t> known;
  // Both are 16-bit fields, so each date and time pair has a key of its own.
  const std::uint32_t key = date << 16 | time;
  if (const auto found = known.find(key); found != known.end()) return found->second;
  // A full cache is emptied whole, which keeps it at no more than 4096 entries.
  if (known.size() >= kMostRemembered) known.clear();
  const std::int64_t nanoseconds = NanosecondsOnce(date, time);
  known.emplace(key, nanoseconds);
  return nanoseconds;
}

std::string Utf8FromUtf16(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    // A high surrogate followed by a low one is joined: D83D DE00 gives 0x1F600; a lone surrogate
    // is passed on unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, c);
  }
  return out;
}

// One long-name entry's 13 UTF-16 units, in order.
void LongNameUnits(const std::string& entry, std::uint16_t* units) {
  for (std::size_t i = 0; i < kUnitsPerLongEntry; ++i)
    units[i] = static_cast<std::uint16_t>(U16(entry, kLongNameUnitOffsets[i]));
}

}  // namespace

std::uint32_t FatImage::NextCluster(std::uint32_t cluster) const {
  if (fat12) {
    // A FAT12 entry takes a byte and a half: cluster 3 lies in the upper 12 bits of the word at
    // bytes 4-5, cluster 2 in the lower 12 bits of the word at bytes 3-4.
    const std::size_t at = cluster + cluster / 2;
    // A cluster past the table reads as end of chain, so a walk stops rather than reading outside
    // fat.
    if (at + 1 >= fat.size()) return 0x0FFF;
    const std::uint32_t pair = U16(fat, at);
    return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
  }
  if (std::size_t{cluster} * 2 + 1 >= fat.size()) return 0xFFFF;
  return U16(fat, cluster * 2);
}

std::optional<std::uint32_t> FileCrc32(const std::string& imagePath, const FatImage& image,
                                       const FatRootEntry& entry) {
  Crc32 checksum;
  std::ifstream in(PathOfUtf8(imagePath), std::ios::binary);
  const std::uint32_t clusterBytes = image.bytesPerSector * image.sectorsPerCluster;
  const auto valid = [&](std::uint32_t cluster) {
    // Data clusters are numbered from 2; anything outside that range, end-of-chain marks included,
    // ends the walk with nothing.
    return cluster >= 2 && cluster < image.totalClusters + 2;
  };
  // A file of size 0 reads nothing and gives the CRC of no bytes.
  std::uint32_t left = entry.size;
  std::string data;
  // Clusters that follow each other on the image (as a file written to a
  // fresh image lies) are read in one go.
  for (std::uint32_t cluster = entry.firstCluster; left > 0;) {
    if (!valid(cluster)) return std::nullopt;
    const std::uint32_t first = cluster;
    std::uint32_t bytes = std::min(left, clusterBytes);
    cluster = image.NextCluster(cluster);
    // A run grows while the next cluster is the one right after it: with 512-byte clusters, chain
    // 5, 6, 7 and size 1300, one read of 1300 bytes starts at cluster 5.
    while (bytes < left && cluster == first + (bytes / clusterBytes) && valid(cluster)) {
      bytes += std::min(left - bytes, clusterBytes);
      cluster = image.NextCluster(cluster);
    }
    // Cluster 2 begins at dataOffset, hence first - 2.
    if (!in || !ReadAt(in, image.dataOffset + std::uint64_t{first - 2} * clusterBytes, bytes, data))
      return std::nullopt;
    checksum.Add(data.data(), data.size());
    left -= bytes;
  }
  return checksum.Value();
}

const FatRootEntry* FatImage::Find(const std::string& name) const {
  const std::string wanted = FoldCase(name);
  // Only the long or display name is compared, not shortName.
  for (const FatRootEntry& entry : root)
    if (FoldCase(entry.name) == wanted) return &entry;
  return nullptr;
}

FatImage ReadFatImage(const std::string& imagePath, const FatImage* before) {
  FatImage image;
  std::ifstream in(PathOfUtf8(imagePath), std::ios::binary);
  std::string boot;
  if (!in || !ReadAt(in, 0, 512, boot)) {
    image.problem = "The diskette image " + imagePath + " cannot be read";
    return image;
  }
  const std::uint32_t bytesPerSector = U16(boot, 11);
  const std::uint32_t sectorsPerCluster = static_cast<std::uint8_t>(boot[13]);
  const std::uint32_t reserved = U16(boot, 14);
  const std::uint32_t fats = static_cast<std::uint8_t>(boot[16]);
  const std::uint32_t rootEntries = U16(boot, 17);
  // The 16-bit count is 0 on volumes too large for it, which then use the 32-bit count at 32.
  const std::uint32_t totalSectors = U16(boot, 19) != 0 ? U16(boot, 19) : U32(boot, 32);
  const std::uint32_t fatSectors = U16(boot, 22);
  // The max only guards the division; a size under 128 is rejected just below. For 224 entries of
  // 512-byte sectors: 7168 bytes, 14 sectors.
  const std::uint32_t rootSectors = (rootEntries * kDirectoryEntryBytes + bytesPerSector - 1) /
                                    std::max<std::uint32_t>(bytesPerSector, 1);
  const std::uint32_t dataStart = reserved + fats * fatSectors + rootSectors;
  if (bytesPerSector < 128 || sectorsPerCluster == 0 || fats == 0 || fatSectors == 0 ||
      rootEntries == 0 || totalSectors <= dataStart) {
    image.problem = "The diskette image " + imagePath + " holds no FAT file system";
    return image;
  }
  image.bytesPerSector = bytesPerSector;
  image.rootOffset = (std::uint64_t{reserved} + fats * fatSectors) * bytesPerSector;
  image.sectorsPerCluster = sectorsPerCluster;
  // For a 1.44 MB layout (2880 sectors, 1 reserved, 2 tables of 9, 14 root sectors), data starts
  // at sector 33 and there are 2847 clusters, which makes it FAT12.
  image.totalClusters = (totalSectors - dataStart) / sectorsPerCluster;

  std::string fat;
  std::string rootDir;
  // Only the first table is read; the others are not checked.
  if (!ReadAt(in, std::uint64_t{reserved} * bytesPerSector, fatSectors * bytesPerSector, fat) ||
      !ReadAt(in, image.rootOffset, rootEntries * kDirectoryEntryBytes, rootDir)) {
    image.problem = "The diskette image " + imagePath + " is cut short";
    return image;
  }
  image.fat12 = image.totalClusters < kFat12Limit;
  image.dataOffset = std::uint64_t{dataStart} * bytesPerSector;
  // DOS 4 and later mark the boot sector that holds a serial with 0x29.
  constexpr std::size_t kExtendedSignature = 0x26;
  // Without the signature serial stays empty, and an empty serial matches an empty one in the test
  // below.
  if (static_cast<std::uint8_t>(boot[kExtendedSignature]) == 0x29)
    image.serial = U32(boot, kExtendedSignature + 1);
  // The same layout, table and root as read before: the same files.
  if (before != nullptr && before->ok && before->serial == image.serial &&
      before->bytesPerSector == image.bytesPerSector &&
      before->sectorsPerCluster == image.sectorsPerCluster &&
      before->totalClusters == image.totalClusters && before->rootOffset == image.rootOffset &&
      before->dataOffset == image.dataOffset && before->fat == fat &&
      before->rootDirectory == rootDir) {
    return *before;
  }
  image.fat = std::move(fat);
  // A table entry of 0 is a free cluster; counting stops where the table is shorter than the
  // cluster count.
  for (std::uint32_t cluster = 2; cluster < image.totalClusters + 2; ++cluster) {
    const std::uint32_t at = image.fat12 ? cluster + cluster / 2 : cluster * 2;
    if (at + 1 >= image.fat.size()) break;
    if (image.NextCluster(cluster) == 0) ++image.freeClusters;
  }

  std::vector<std::uint16_t> longName;
  // -1 means no long name is waiting; it only counts once it equals the short entry's checksum.
  int longNameChecksum = -1;
  for (std::size_t at = 0; at + kDirectoryEntryBytes <= rootDir.size();
       at += kDirectoryEntryBytes) {
    const std::string entry = rootDir.substr(at, kDirectoryEntryBytes);
    const auto first = static_cast<std::uint8_t>(entry[0]);
    // Counts every slot from here to the end of the table as free.
    if (first == 0x00) {
      // The end of the directory: this entry and all after it are free.
      image.freeRootEntries +=
          static_cast<std::uint32_t>((rootDir.size() - at) / kDirectoryEntryBytes);
      break;
    }
    if (first == kFreeMark) {
      ++image.freeRootEntries;
      // A deleted entry drops any long-name parts gathered before it.
      longName.clear();
      continue;
    }
    const auto attributes = static_cast<std::uint8_t>(entry[11]);
    // The top two attribute bits are ignored in telling long-name entries apart.
    if ((attributes & 0x3F) == kAttrLongName) {
      std::uint16_t units[13];
      LongNameUnits(entry, units);
      // The part marked last starts a fresh name, throwing away any parts before it that had no
      // 8.3 entry.
      if (first & 0x40) {
        longName.clear();
        longNameChecksum = static_cast<std::uint8_t>(entry[13]);
      }
      // Long-name entries come last part first.
      longName.insert(longName.begin(), units, units + 13);
      continue;
    }
    FatRootEntry found;
    found.shortName = ShortNameText(entry, 0);
    // A long name whose checksum does not match this short name is ignored.
    if (!longName.empty() && longNameChecksum == ShortNameChecksum(entry)) {
      // The name ends at its first 0 unit; the units after it are padding.
      const auto end = std::find(longName.begin(), longName.end(), 0);
      found.name = Utf8FromUtf16({longName.begin(), end});
    } else {
      // Windows NT and mtools mark a name like "readme.txt" (no long name)
      // with lower-case flags.
      found.name = ShortNameText(entry, static_cast<std::uint8_t>(entry[12]));
    }
    found.offset = image.rootOffset + at;
    longName.clear();
    // Only the first volume label is kept, and labels never join root.
    if (attributes & kAttrVolume) {
      if (image.label.empty()) {
        image.label = entry.substr(0, 11);
        image.label.erase(image.label.find_last_not_of(' ') + 1);
      }
      continue;
    }
    found.size = U32(entry, 28);
    found.firstCluster = U16(entry, 26);
    // Names that begin with a dot, such as "." and "..", are not counted as ordinary files.
    found.ordinaryFile =
        (attributes & (kAttrDirectory | kAttrHidden | kAttrSystem)) == 0 && found.name[0] != '.';
    found.modified = Nanoseconds(U16(entry, 24), U16(entry, 22));
    // The creation time has hundredths of a second besides its two-second steps.
    const auto hundredths = static_cast<std::uint8_t>(entry[13]);
    found.created = Nanoseconds(U16(entry, 16), U16(entry, 14));
    // Hundredths run from 0 to 199, covering the odd second: 150 adds 1.5 s.
    if (found.created != 0 && hundredths < 200)
      found.created += std::int64_t{hundredths} * 10'000'000;
    image.root.push_back(std::move(found));
  }
  // Kept so that the next reading can compare it and the copy can write it back changed.
  image.rootDirectory = std::move(rootDir);
  image.ok = true;
  return image;
}

}  // namespace vantrel
