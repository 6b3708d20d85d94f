#pragma once

// The desktop's disks service (udisks2) as read at one moment: its drives
// and their block devices, and what the program makes of them: which drive
// is a diskette drive, which drive a letter's drive is after a replug, what
// a medium holds, and why nothing may be done on a block. Plain C++; reading
// the service over D-Bus and acting on it is UdisksPlatform's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::disks {

// The largest diskette there is: 2.88 MB.
inline constexpr std::uint64_t kLargestDiskette = 2'949'120;

struct Drive {
  std::string path;  // the service's object
  std::string vendor, model, serial, bus;
  bool removable = false;    // its medium can be taken out, or the drive unplugged
  bool floppy = false;       // it takes floppy media, by the service's word
  std::uint64_t size = 0;    // of its medium; 0 when the service reports none
  bool reportsMedia = true;  // it tells when a medium comes or goes
  // The same drive by what it says of itself (vendor, model, serial,
  // connection), wherever it is plugged in; false when it says nothing.
  bool SameDrive(const Drive& other) const;
  // "QEMU QEMU HARDDISK", or the object's name when it says nothing.
  std::string Name() const;
};

struct Block {
  std::string path;    // the service's object
  std::string device;  // "/dev/sdb"
  std::string drive;   // the object of its drive; "/" for none
  std::uint64_t size = 0;
  std::string usage, type;  // what blkid found: "filesystem" and "vfat", or empty
  bool filesystem = false;  // the service offers to mount it
  std::vector<std::string> mountPoints;
  bool mountedByService = false;  // mounted through the service (uhelper=udisks2)
  bool partitionTable = false;
  bool partition = false;
};

struct Objects {
  std::vector<Drive> drives;
  std::vector<Block> blocks;

  const Drive* DriveAt(const std::string& path) const;
  // The block of a drive's whole disk (not one of its partitions).
  const Block* WholeDisk(const std::string& drive) const;
  // The drive a letter was given to, as the service shows it now: its own
  // object while that is the same drive, else the same drive plugged in
  // again (not one of taken, the drives of other letters). Nothing when it
  // is gone.
  const Drive* Find(const Drive& bound, const std::vector<std::string>& taken) const;
};

// A drive for diskettes: one that takes floppy media, or a removable drive
// whose medium is diskette-sized.
bool IsDisketteDrive(const Drive& drive, const Block& whole);

// What a medium holds, by the service's view of it.
struct Contents {
  enum Kind {
    Nothing,     // no file system, no partition table, no other signature
    FileSystem,  // one the service offers to mount
    Other,       // anything else: what says what, for the user
  } kind = Nothing;
  std::string what;  // "an ext2 file system", "a partition table"
};
Contents WhatItHolds(const Objects& objects, const Block& whole);

// The words for a file system of a type: "an ext2 file system".
std::string FileSystemWords(const std::string& type);

// Why nothing may be mounted, formatted or erased through the service on
// the whole disk of a drive that stands for a diskette drive: it is not
// that drive's, not removable, larger than a diskette (where the service
// reports a size), or something on it is mounted (a mount of the whole
// disk is allowed where mountedAllowed). Nothing when all is well.
std::optional<std::string> WhyNotADiskette(const Objects& objects, const Drive& drive,
                                           const Block& whole, bool mountedAllowed);

}  // namespace vantrel::disks
