// What the program makes of the disks service's view, without the service:
// which drive is a diskette drive, which drive a letter's drive is after a
// replug, what a medium holds, and why nothing may be done on a disk.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/udisks/DisksView.h"

namespace vantrel::disks {
namespace {

// The size the rows call a 1.44 MB medium. A removable drive of exactly this size counts as a
// diskette drive, and the reasons below treat anything larger as too big.
constexpr std::uint64_t kFloppy = 1'474'560;
// 64 × 1024 × 1024 = 67,108,864 bytes, which the expected reasons print as "64 MB". It stands for
// a medium too large to be any diskette.
constexpr std::uint64_t kStick = 64 * 1024 * 1024;

// A removable USB drive whose vendor and model strings are fixed. The expected reasons in the
// refusal test quote them in parentheses, so changing either string breaks those rows.
Drive UsbDrive(const std::string& path, const std::string& serial, std::uint64_t size) {
  Drive drive;
  drive.path = path;
  drive.vendor = "TEAC";
  drive.model = "FD-05PUB";
  drive.serial = serial;
  drive.bus = "usb";
  drive.removable = true;
  drive.size = size;
  return drive;
}

Block WholeOf(const Drive& drive, const std::string& device) {
  Block block;
  // Drops the first five characters, so "/dev/sda1" becomes "/block_devices/sda1". This assumes
  // the device begins with a five-character prefix; substr throws std::out_of_range on anything
  // shorter.
  block.path = "/block_devices/" + device.substr(5);
  block.device = device;
  block.drive = drive.path;
  // The whole-disk block starts out agreeing with its drive, and tests override it afterwards
  // where the two should differ.
  block.size = drive.size;
  return block;
}

TEST(DisketteDrive, ByWhatTheServiceSaysOfTheDriveAndItsMedium) {
  struct Row {
    const char* situation;
    bool floppy, removable;
    std::uint64_t driveSize, blockSize;
    bool diskette;
  };
  // The floppy flag decides on its own, even with both sizes zero. Otherwise the drive must be
  // removable with the diskette size reported by either the drive or the block. Zero from both
  // means no medium, and a fixed disk never qualifies.
  const Row rows[] = {
      {"a drive for floppy media, size not reported", true, true, 0, 0, true},
      {"a removable drive with a 1.44 MB medium", false, true, kFloppy, kFloppy, true},
      {"a removable drive whose block alone tells the size", false, true, 0, kFloppy, true},
      {"a removable drive with a 64 MB medium", false, true, kStick, kStick, false},
      {"a removable drive without a medium", false, true, 0, 0, false},
      {"a fixed disk of diskette size", false, false, kFloppy, kFloppy, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    Drive drive = UsbDrive("/drives/d", "S1", row.driveSize);
    drive.floppy = row.floppy;
    drive.removable = row.removable;
    Block whole = WholeOf(drive, "/dev/sda");
    // Must come after WholeOf, which copied the drive's size into the block. Setting it first
    // would be overwritten.
    whole.size = row.blockSize;
    EXPECT_EQ(IsDisketteDrive(drive, whole), row.diskette);
  }
}

TEST(MediumContents, WhatTheServiceFoundOnIt) {
  struct Row {
    const char* situation;
    std::string usage, type;
    bool filesystem, partitionTable, partitionShown;
    Contents::Kind kind;
    std::string what;
  };
  // The rows show that the filesystem flag without a usage counts as nothing. A mountable file
  // system type without that flag counts as other contents. A partition block of the same drive
  // implies a table even when the whole block has no table flag. Any unrecognised "other" type
  // reads as unknown data.
  const Row rows[] = {
      {"nothing at all", "", "", false, false, false, Contents::Nothing, ""},
      {"a floppy drive's block, blank", "", "", true, false, false, Contents::Nothing, ""},
      {"FAT", "filesystem", "vfat", true, false, false, Contents::FileSystem, "a vfat file system"},
      {"ext2", "filesystem", "ext2", true, false, false, Contents::FileSystem,
       "an ext2 file system"},
      {"a file system the service cannot mount", "filesystem", "ntfs", false, false, false,
       Contents::Other, "an ntfs file system"},
      {"a partition table", "", "", false, true, false, Contents::Other, "a partition table"},
      {"a partition shown before its table", "", "", false, false, true, Contents::Other,
       "a partition table"},
      {"an encrypted volume", "crypto", "crypto_LUKS", false, false, false, Contents::Other,
       "an encrypted volume"},
      {"swap", "other", "swap", false, false, false, Contents::Other, "swap space"},
      {"a signature of another kind", "other", "bitlocker", false, false, false, Contents::Other,
       "data of an unknown kind"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    const Drive drive = UsbDrive("/drives/d", "S1", kFloppy);
    Objects objects;
    objects.drives.push_back(drive);
    Block whole = WholeOf(drive, "/dev/sda");
    whole.usage = row.usage;
    whole.type = row.type;
    whole.filesystem = row.filesystem;
    whole.partitionTable = row.partitionTable;
    objects.blocks.push_back(whole);
    if (row.partitionShown) {
      // "/dev/sda1" gives "/block_devices/sda1" on the same drive. WhatItHolds can therefore find
      // it through the whole Objects rather than through the whole block alone.
      Block part = WholeOf(drive, "/dev/sda1");
      part.partition = true;
      objects.blocks.push_back(part);
    }
    const Contents contents = WhatItHolds(objects, whole);
    EXPECT_EQ(contents.kind, row.kind);
    EXPECT_EQ(contents.what, row.what);
  }
}

TEST(NothingDone, UnlessTheDiskIsTheLettersRemovableDisketteDriveWithNothingMounted) {
  struct Row {
    const char* situation;
    std::function<void(Objects&)> change;
    bool mountedAllowed;
    std::optional<std::string> why;
  };
  // The first row needs no change and passes. A 64 MB size on either the drive or the block alone
  // is refused with the same reason. Allowing mounts excuses only the whole block being mounted,
  // not a mounted partition.
  const Row rows[] = {
      {"a diskette in its drive", [](Objects&) {}, false, std::nullopt},
      {"a 64 MB medium in its place",
       [](Objects& o) { o.drives[0].size = o.blocks[0].size = kStick; }, false,
       "the disk there is a 64 MB disk (TEAC FD-05PUB), larger than any diskette"},
      {"a 64 MB medium in a drive that reports no size",
       [](Objects& o) {
         o.drives[0].size = 0;
         o.blocks[0].size = kStick;
       },
       false, "the disk there is a 64 MB disk (TEAC FD-05PUB), larger than any diskette"},
      {"a drive that reports 64 MB, its block no size",
       [](Objects& o) {
         o.drives[0].size = kStick;
         o.blocks[0].size = 0;
       },
       false, "the disk there is a 64 MB disk (TEAC FD-05PUB), larger than any diskette"},
      {"a fixed disk", [](Objects& o) { o.drives[0].removable = false; }, false,
       "the disk there (TEAC FD-05PUB) is a fixed disk, not a diskette drive"},
      {"the disk of another drive", [](Objects& o) { o.blocks[0].drive = "/drives/other"; }, false,
       "the disk there (/dev/sda) is not its diskette drive's"},
      {"its diskette mounted, before a mount",
       [](Objects& o) { o.blocks[0].mountPoints = {"/media/ann/DISK1"}; }, false,
       "something on it is mounted at /media/ann/DISK1"},
      {"its diskette mounted, where that is allowed",
       [](Objects& o) { o.blocks[0].mountPoints = {"/media/ann/DISK1"}; }, true, std::nullopt},
      {"a partition of it mounted",
       [](Objects& o) {
         // Copying the whole block keeps its drive, so the partition belongs to the same disk.
         // Appending "1" gives "/block_devices/sda1".
         Block part = o.blocks[0];
         part.path += "1";
         part.partition = true;
         part.mountPoints = {"/media/ann/PART"};
         o.blocks.push_back(part);
       },
       true, "something on it is mounted at /media/ann/PART"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    Objects objects;
    objects.drives.push_back(UsbDrive("/drives/d", "S1", kFloppy));
    objects.blocks.push_back(WholeOf(objects.drives[0], "/dev/sda"));
    // The change runs before the call. drives[0] and blocks[0] are read only afterwards, so they
    // reflect the edit even if push_back has reallocated the vector.
    row.change(objects);
    EXPECT_EQ(WhyNotADiskette(objects, objects.drives[0], objects.blocks[0], row.mountedAllowed),
              row.why);
  }
}

TEST(LetteredDrive, FoundByWhatItSaysOfItselfNeverByItsPlace) {
  // The drive as it was when its letter was bound; every row searches for it.
  const Drive bound = UsbDrive("/drives/TEAC_S1", "S1", kFloppy);
  // The same serial and details under another object path, as after a replug.
  Drive twin = UsbDrive("/drives/TEAC_S1_2", "S1", kFloppy);
  struct Row {
    const char* situation;
    std::vector<Drive> drives;
    std::vector<std::string> taken;
    std::optional<std::string> found;
  };
  // Takes over the bound drive's object path but has a different serial, model and size. Finding
  // it must not count as finding the bound drive.
  Drive stranger = UsbDrive("/drives/TEAC_S1", "S2", kStick);
  stranger.model = "USB STICK";
  const Row rows[] = {
      {"still there", {bound}, {}, "/drives/TEAC_S1"},
      {"unplugged", {}, {}, std::nullopt},
      {"another drive now has its object", {stranger}, {}, std::nullopt},
      {"plugged in again under another object", {stranger, twin}, {}, "/drives/TEAC_S1_2"},
      {"plugged in again, but that one has a letter of its own",
       {twin},
       {"/drives/TEAC_S1_2"},
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    Objects objects;
    objects.drives = row.drives;
    // Find returns a pointer into objects.drives, or null. Paths listed in taken are skipped even
    // when their drive matches.
    const Drive* found = objects.Find(bound, row.taken);
    EXPECT_EQ(found ? std::optional(found->path) : std::nullopt, row.found);
  }
  // A drive that says nothing of itself is known by its object alone.
  Drive silent;
  // With no serial, vendor or model set, only the path can match. A copy at another path is not
  // taken for it.
  silent.path = "/drives/anon";
  Drive silentElsewhere = silent;
  silentElsewhere.path = "/drives/anon2";
  Objects objects;
  objects.drives = {silentElsewhere};
  EXPECT_EQ(objects.Find(silent, {}), nullptr);
  objects.drives.push_back(silent);
  ASSERT_NE(objects.Find(silent, {}), nullptr);
  EXPECT_EQ(objects.Find(silent, {})->path, "/drives/anon");
}

}  // namespace
}  // namespace vantrel::disks
