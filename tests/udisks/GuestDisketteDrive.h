#pragma once

// The test guest's USB diskette drive (run-in-guest.sh --udisks): diskette
// images made in the guest's share, put in and taken out through QEMU's
// monitor as a user swapping diskettes would, and the desktop's disks
// service (udisksd) asked as the desktop asks it, with gdbus.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
  static constexpr const char* kDevice = "/dev/sda";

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

  // An unformatted diskette: nothing but zeros.
  static std::string MakeUnformatted(const std::string& name) {
    const std::string image = ImagePath(name);
    std::filesystem::remove(image);
    std::ofstream(image).close();
    std::filesystem::resize_file(image, 1'474'560);
    return image;
  }

  // Unmounts the drive's diskette as the file manager does, through the
  // disks service; by hand where there is none (as root). Quiet when
  // nothing is mounted.
  static void Unmount() {
    if (MountPoint().empty()) return;
    Udisks({"org.freedesktop.UDisks2.Filesystem.Unmount", "{}"});
    if (!MountPoint().empty()) RunCommand({"umount", kDevice});
  }

  static bool Eject() { return Drive({"eject"}); }
  static bool Insert(const std::string& image) { return Drive({"insert", image}); }
  // Takes the diskette out and puts the next in, as quick as a hand.
  static bool Swap(const std::string& image) { return Eject() && Insert(image); }

  // Where the drive's device is mounted now; empty when it is not.
  static std::string MountPoint() {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string source, point;
      fields >> source >> point;
      if (source == kDevice) return Unescape(point);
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
    std::vector<std::string> argv{"gdbus",
                                  "call",
                                  "--system",
                                  "-d",
                                  "org.freedesktop.UDisks2",
                                  "-o",
                                  "/org/freedesktop/UDisks2/block_devices/sda",
                                  "-m"};
    argv.insert(argv.end(), call.begin(), call.end());
    return RunCommand(argv);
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
