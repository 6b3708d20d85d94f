/*
 * Reads one snapshot of the disks service for the diskette letters. A drive is identified by its
 * vendor, model, serial and bus, which is how a letter's drive is found again after a replug.
 * Whole-disk blocks are judged as diskette or not by size, their contents are put into words for
 * the user, and a refusal reason is produced before anything is mounted, formatted or erased.
 */
#include "platform/udisks/DisksView.h"

#include <algorithm>

namespace vantrel::disks {

namespace {

// Division truncates, and gigabytes start only at 10 GB: 5 GB reads "5120 MB", and 1474560 bytes
// reads "1440 KB".
std::string SizeWords(std::uint64_t bytes) {
  constexpr std::uint64_t kMega = 1024 * 1024;
  if (bytes >= 10 * 1024 * kMega) return std::to_string(bytes / (1024 * kMega)) + " GB";
  if (bytes >= kMega) return std::to_string(bytes / kMega) + " MB";
  return std::to_string(bytes / 1024) + " KB";
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool Drive::SameDrive(const Drive& other) const {
  // A drive with no vendor, model or serial matches nothing, not even itself; a bus alone is not
  // enough. Find relies on this.
  if (vendor.empty() && model.empty() && serial.empty()) return false;
  return vendor == other.vendor && model == other.model && serial == other.serial &&
         bus == other.bus;
}

std::string Drive::Name() const {
  std::string name = vendor;
  if (!model.empty()) name += (name.empty() ? "" : " ") + model;
  // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is used.
  return name.empty() ? path.substr(path.rfind('/') + 1) : name;
}

const Drive* Objects::DriveAt(const std::string& path) const {
  for (const Drive& drive : drives)
    if (drive.path == path) return &drive;
  return nullptr;
}

const Block* Objects::WholeDisk(const std::string& drive) const {
  for (const Block& block : blocks)
    if (block.drive == drive && !block.partition) return &block;
  return nullptr;
}

const Drive* Objects::Find(const Drive& bound, const std::vector<std::string>& taken) const {
  // A drive that says nothing of itself is known by its object alone.
  const bool saysNothing = !bound.SameDrive(bound);
  const Drive* same = DriveAt(bound.path);
  // The letter's own object is kept when it still matches, or when the drive says nothing and so
  // cannot be matched elsewhere.
  if (same && (saysNothing || same->SameDrive(bound))) return same;
  if (saysNothing) return nullptr;
  // The first matching drive in the service's order wins, skipping drives already held by other
  // letters.
  for (const Drive& drive : drives) {
    if (drive.SameDrive(bound) && !Contains(taken, drive.path)) return &drive;
  }
  return nullptr;
}

bool IsDisketteDrive(const Drive& drive, const Block& whole) {
  if (drive.floppy) return true;
  // A zero drive size falls back to the block's size; if both are 0, only a floppy drive counts.
  const std::uint64_t size = drive.size != 0 ? drive.size : whole.size;
  return drive.removable && size > 0 && size <= kLargestDiskette;
}

std::string FileSystemWords(const std::string& type) {
  // "an" before a vowel, and before the names read letter by letter whose
  // first letter sounds like one.
  static const std::vector<std::string> kSpelled = {"ntfs", "hfs",   "hfsplus", "xfs",
                                                    "f2fs", "minix", "nilfs2"};
  // Only lower-case vowels count: "ext2" gives "an ext2 file system", "vfat" gives "a vfat file
  // system".
  const bool an = (!type.empty() && std::string("aeiou").find(type[0]) != std::string::npos) ||
                  Contains(kSpelled, type);
  return std::string(an ? "an " : "a ") + type + " file system";
}

Contents WhatItHolds(const Objects& objects, const Block& whole) {
  // Any partition on the same drive counts as partitioned, even without a table interface, and
  // this is checked before usage.
  const bool partitioned =
      whole.partitionTable ||
      std::any_of(objects.blocks.begin(), objects.blocks.end(), [&](const Block& block) {
        return block.partition && block.drive == whole.drive;
      });
  if (partitioned) return {Contents::Other, "a partition table"};
  if (whole.usage == "filesystem") {
    // A type the service knows but offers no mount for is no use either.
    return {whole.filesystem ? Contents::FileSystem : Contents::Other, FileSystemWords(whole.type)};
  }
  if (whole.usage == "crypto") return {Contents::Other, "an encrypted volume"};
  if (whole.usage == "raid") return {Contents::Other, "a part of a disk array"};
  if (whole.type == "swap") return {Contents::Other, "swap space"};
  if (!whole.usage.empty() || !whole.type.empty())
    return {Contents::Other, "data of an unknown kind"};
  return {};
}

std::optional<std::string> WhyNotADiskette(const Objects& objects, const Drive& drive,
                                           const Block& whole, bool mountedAllowed) {
  if (whole.drive != drive.path)
    return "the disk there (" + whole.device + ") is not its diskette drive's";
  if (!drive.removable)
    return "the disk there (" + drive.Name() + ") is a fixed disk, not a diskette drive";
  // Taking the larger size means a 0 reported by one side cannot hide the other's size.
  const std::uint64_t size = std::max(drive.size, whole.size);
  if (size > kLargestDiskette) {
    return "the disk there is a " + SizeWords(size) + " disk (" + drive.Name() +
           "), larger than any diskette";
  }
  for (const Block& block : objects.blocks) {
    if (block.drive != drive.path || block.mountPoints.empty()) continue;
    // Only the whole disk's own mount is excused; a mounted partition still refuses, and the first
    // mount point is the one named.
    if (mountedAllowed && block.path == whole.path) continue;
    return "something on it is mounted at " + block.mountPoints.front();
  }
  return std::nullopt;
}

}  // namespace vantrel::disks
