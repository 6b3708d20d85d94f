#pragma once

// The test guest's USB diskette drive (run-in-guest.sh --udisks): diskette
// images made in the guest's share, put in and taken out through QEMU's
// monitor as a user swapping diskettes would, and the desktop's disks
// service (udisksd) asked as the desktop asks it, with gdbus.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "MediaDrives.h"

namespace vantrel::testing {

inline std::string GuestVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class GuestDisketteDrive {
 public:
  // The drive's whole disk as udev names it, whatever device name it has
  // (/dev/sda at first; another after it was plugged in again).
  static constexpr const char* kById = "/dev/disk/by-id/usb-QEMU_QEMU_HARDDISK_VANTRELFDD-0:0";
  // The other removable USB disk a test may plug in.
  static constexpr const char* kOtherById = "/dev/disk/by-id/usb-QEMU_QEMU_HARDDISK_OTHERDISK-0:0";

  // The drive's device now ("/dev/sda"); empty while it is unplugged.
  static std::string Device() { return DeviceOf(kById); }

  // Whether the test runs in the udisks guest; the reason when not.
  static std::string Unavailable() {
    if (GuestVariable("VANTREL_DISKETTE_DRIVE").empty())
      return "run in the test guest with run-in-guest.sh --udisks (ctest -L udisks)";
    return {};
  }

  // The guest's share (written back to the host), where images and what
  // the host checks afterwards go.
  static std::string Share() { return GuestVariable("VANTREL_GUEST_SHARE"); }

  // A fresh FAT 1.44 MB diskette image, as a shop sells it, labelled.
  static std::string MakeFormatted(const std::string& name, const std::string& label) {
    const std::string image = ImagePath(name);
    std::filesystem::remove(image);
    const CommandResult made = RunCommand({"mkfs.fat", "-C", "-n", label, image, "1440"});
    EXPECT_EQ(made.status, 0) << "mkfs.fat could not make " << image;
    return image;
  }

  // An unformatted diskette: nothing but zeros, 1.44 MB unless told.
  static std::string MakeUnformatted(const std::string& name, std::uintmax_t bytes = 1'474'560) {
    const std::string image = ImagePath(name);
    std::filesystem::remove(image);
    std::ofstream(image).close();
    std::filesystem::resize_file(image, bytes);
    return image;
  }

  // A FAT diskette whose boot sector was wiped: its FATs and root still
  // hold what it held, but nothing tells what it is.
  static std::string MakeDamagedFat(const std::string& name) {
    const std::string image = MakeFormatted(name, "DAMAGED");
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(512, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return image;
  }

  // An ext2 diskette of the user's (who owns its root), holding the files
  // of a folder.
  static std::string MakeExt2(const std::string& name, const std::string& folder) {
    const std::string image = ImagePath(name);
    std::filesystem::remove(image);
    const std::string owner = std::to_string(::getuid()) + ":" + std::to_string(::getgid());
    const CommandResult made = RunCommand({"mkfs.ext2", "-q", "-F", "-d", folder, "-L", "EXT2DISK",
                                           "-E", "root_owner=" + owner, image, "1440"});
    EXPECT_EQ(made.status, 0) << "mkfs.ext2 could not make " << image;
    return image;
  }

  // A 64 MB disk with a partition table and an ext2 file system in its
  // one partition (whose every mount the file system records).
  static std::string MakePartitionedDisk(const std::string& name) {
    const std::string image = ImagePath(name);
    std::filesystem::remove(image);
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 64 * 1024 * 1024);
    const std::string script = image + ".sfdisk";
    std::ofstream(script) << "label: dos\nstart=2048, type=83\n";
    EXPECT_EQ(RunCommand({"sh", "-c", "sfdisk -q \"$0\" <\"$1\"", image, script}).status, 0)
        << "sfdisk could not partition " << image;
    EXPECT_EQ(RunCommand({"mkfs.ext2", "-q", "-F", "-L", "OTHERDISK", "-E", "offset=1048576", image,
                          "61440"})
                  .status,
              0)
        << "mkfs.ext2 could not make the partition's file system on " << image;
    return image;
  }

  // A diskette-sized medium partitioned as a hard disk is: a partition
  // table, and a FAT file system in its one partition.
  static std::string MakePartitionedDiskette(const std::string& name) {
    const std::string image = MakeUnformatted(name);
    const std::string script = image + ".sfdisk";
    std::ofstream(script) << "label: dos\nstart=63, type=1\n";
    EXPECT_EQ(RunCommand({"sh", "-c", "sfdisk -q \"$0\" <\"$1\"", image, script}).status, 0)
        << "sfdisk could not partition " << image;
    EXPECT_EQ(RunCommand({"mkfs.fat", "--offset", "63", "-n", "PARTED", image, "1408"}).status, 0)
        << "mkfs.fat could not make the partition's file system on " << image;
    return image;
  }

  // Keeps a copy of an image as IMAGE.orig, for the host to compare with.
  static void KeepOriginal(const std::string& image) {
    std::filesystem::copy_file(image, image + ".orig",
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Unmounts the drive's diskette as the file manager does, through the
  // disks service; by hand where there is none (as root). Quiet when
  // nothing is mounted.
  static void Unmount() {
    if (MountPoint().empty()) return;
    Udisks({"org.freedesktop.UDisks2.Filesystem.Unmount", "{}"});
    if (!MountPoint().empty()) RunCommand({"umount", Device()});
  }

  static bool Eject() { return Drive({"eject"}); }
  static bool Insert(const std::string& image) { return Drive({"insert", image}); }
  // Takes the diskette out and puts the next in, as quick as a hand.
  static bool Swap(const std::string& image) { return Eject() && Insert(image); }

  // Unplugs the drive from USB and waits until the guest has let it go.
  static bool Unplug() { return Drive({"unplug"}) && AwaitDevice(kById, false); }
  // Plugs the drive in again (with a diskette, or empty) and waits until
  // the guest has found it.
  static bool Plug(const std::string& image = {}) {
    std::vector<std::string> args{"plug"};
    if (!image.empty()) args.push_back(image);
    return Drive(args) && AwaitDevice(kById, true);
  }
  // Plugs in another removable USB disk holding an image, and waits until
  // the guest has found it and its partitions.
  static bool AttachOtherDisk(const std::string& image) {
    return Drive({"attach-disk", image}) && AwaitDevice(kOtherById, true) &&
           RunCommand({"udevadm", "settle", "--timeout=30"}).status == 0;
  }
  static bool DetachOtherDisk() { return Drive({"detach-disk"}) && AwaitDevice(kOtherById, false); }
  // The other disk's device now; empty while it is not plugged in.
  static std::string OtherDevice() { return DeviceOf(kOtherById); }

  // The size of the medium in the drive, as the kernel sees it; 0 when
  // there is none, or no drive.
  static std::uint64_t MediumBytes() {
    const std::string device = Device();
    if (device.empty()) return 0;
    std::ifstream sectors("/sys/class/block/" + device.substr(device.rfind('/') + 1) + "/size");
    std::uint64_t count = 0;
    sectors >> count;
    return count * 512;
  }
  // Where the drive's device is mounted now; empty when it is not.
  static std::string MountPoint() { return MountPointOf(Device()); }

  // Where a device or one of its partitions is mounted now; empty when
  // nothing of it is.
  static std::string MountPointOf(const std::string& device) {
    if (device.empty()) return {};
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string source, point;
      fields >> source >> point;
      if (source == device || (source.starts_with(device) && source.size() > device.size() &&
                               std::isdigit(static_cast<unsigned char>(source[device.size()]))))
        return Unescape(point);
    }
    return {};
  }

  // Waits until the disks service shows a FAT diskette with this label in
  // the drive (the drive is polled every 2 s or so).
  static bool AwaitLabel(const std::string& label) {
    for (int k = 0; k < 150; ++k) {
      if (BlockProperty("IdLabel") == "'" + label + "'" && BlockProperty("IdType") == "'vfat'")
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // What the desktop does with a diskette put in: mounts it for the user
  // through the disks service. Gives the mount point; empty on failure.
  static std::string MountAsDesktop(const std::string& label) {
    if (!AwaitLabel(label)) {
      ADD_FAILURE() << "the disks service never showed the diskette " << label;
      return {};
    }
    const CommandResult mounted = Udisks({"org.freedesktop.UDisks2.Filesystem.Mount", "{}"});
    EXPECT_EQ(mounted.status, 0) << "the disks service did not mount " << label;
    return MountPoint();
  }

  // A property of the drive's block device as gdbus prints it ('vfat').
  static std::string BlockProperty(const std::string& name) {
    const CommandResult got =
        Udisks({"org.freedesktop.DBus.Properties.Get", "org.freedesktop.UDisks2.Block", name});
    if (got.status != 0) return {};
    // (<'vfat'>,)
    const std::size_t open = got.output.find('<');
    const std::size_t close = got.output.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return got.output.substr(open + 1, close - open - 1);
  }

 private:
  static std::string ImagePath(const std::string& name) { return Share() + "/diskettes/" + name; }

  static bool Drive(std::vector<std::string> args) {
    args.insert(args.begin(), GuestVariable("VANTREL_DISKETTE_DRIVE"));
    const CommandResult done = RunCommand(args);
    EXPECT_EQ(done.status, 0) << "QEMU's monitor refused: diskette-drive.sh " << args[1];
    return done.status == 0;
  }

  // A call to the drive's block device object in the disks service.
  static CommandResult Udisks(const std::vector<std::string>& call) {
    const std::string device = Device();
    std::vector<std::string> argv{
        "gdbus",
        "call",
        "--system",
        "-d",
        "org.freedesktop.UDisks2",
        "-o",
        "/org/freedesktop/UDisks2/block_devices/" + device.substr(device.rfind('/') + 1),
        "-m"};
    argv.insert(argv.end(), call.begin(), call.end());
    return RunCommand(argv);
  }

  static std::string DeviceOf(const char* byId) {
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(byId, error);
    return error ? std::string() : device.string();
  }

  // Waits until udev has made (or removed) a disk's name.
  static bool AwaitDevice(const char* byId, bool there) {
    for (int k = 0; k < 300; ++k) {
      if (DeviceOf(byId).empty() != there) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << byId << (there ? " never came" : " never went");
    return false;
  }

  static std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t k = 0; k < field.size(); ++k) {
      if (field[k] == '\\' && k + 3 < field.size()) {
        out.push_back(static_cast<char>(std::stoi(field.substr(k + 1, 3), nullptr, 8)));
        k += 3;
      } else {
        out.push_back(field[k]);
      }
    }
    return out;
  }
};

}  // namespace vantrel::testing
