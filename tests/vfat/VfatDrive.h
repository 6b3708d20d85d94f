#pragma once

// A diskette drive on a real Linux vfat, for tests that run as root in the
// test guest: the diskettes are the guest's disks (/dev/vda, /dev/vdb, ...,
// named in VANTREL_GUEST_DISKS), each formatted as a 1.44 MB FAT12 diskette
// by mkfs.fat and mounted with the options a desktop mounts diskettes with.
// The drive is one loop device, as a diskette drive is one device whose
// medium changes: putting diskette k in attaches the loop device to disk k
// and mounts it at the drive's mount point; taking it out unmounts it and
// detaches the loop device.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "media/MediaDrives.h"

namespace vantrel::testing {

// What a desktop's disks service mounts a diskette with.
inline constexpr char kDesktopVfatOptions[] = "shortname=mixed,utf8,flush,errors=remount-ro";

class VfatDrive {
 public:
  VfatDrive() : mountPoint(MakeTempDir("vantrel-vfat-drive")) {
    if (const char* disks = std::getenv("VANTREL_GUEST_DISKS")) {
      std::istringstream names(disks);
      for (std::string name; names >> name;) devices_.push_back(name);
    }
  }
  ~VfatDrive() {
    if (inDrive_) TakeOut();
    ::rmdir(mountPoint.c_str());
  }
  VfatDrive(const VfatDrive&) = delete;
  VfatDrive& operator=(const VfatDrive&) = delete;

  // Why the tests cannot have `count` vfat diskettes here; empty when they can.
  std::string Problem(std::size_t count) const {
    if (devices_.size() < count) {
      return "these tests need " + std::to_string(count) +
             " diskettes of a real vfat, which the test guest attaches (VANTREL_GUEST_DISKS "
             "names " +
             std::to_string(devices_.size()) + "); run them with ctest -L vfat";
    }
    return {};
  }

  // Formats diskette k (from 0) as a fresh 1.44 MB FAT12 diskette with a
  // serial number and a label.
  std::string Format(std::size_t k, std::uint32_t serial, const std::string& label) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", serial);
    const std::string image = scratch_ / ("format-" + std::to_string(k) + ".img");
    std::filesystem::remove(image);
    const CommandResult made =
        RunCommand({"mkfs.fat", "-C", "-F", "12", "-n", label, "-i", hex, image, "1440"});
    if (made.status != 0) return "mkfs.fat failed for diskette " + std::to_string(k + 1);
    return WriteDevice(k, ReadFile(image));
  }

  // Copies diskette `from` onto diskette `to` sector by sector: both then
  // have the same serial number and files.
  std::string CloneDisk(std::size_t from, std::size_t to) {
    std::ifstream in(devices_.at(from), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return WriteDevice(to, bytes.str());
  }

  // Puts diskette k in the drive.
  std::string Insert(std::size_t k) {
    if (inDrive_) return "a diskette is already in the drive";
    if (k >= devices_.size()) return "no diskette " + std::to_string(k + 1);
    const CommandResult attached = loop_.empty()
                                       ? RunCommand({"losetup", "-f", "--show", devices_[k]})
                                       : RunCommand({"losetup", loop_, devices_[k]});
    if (attached.status != 0) return "cannot attach a loop device to " + devices_[k];
    if (loop_.empty()) loop_ = attached.output.substr(0, attached.output.find('\n'));
    if (::mount(loop_.c_str(), mountPoint.c_str(), "vfat", 0, kDesktopVfatOptions) != 0) {
      const std::string why = std::strerror(errno);
      RunCommand({"losetup", "-d", loop_});
      return "cannot mount diskette " + std::to_string(k + 1) + " as vfat: " + why;
    }
    inDrive_ = k;
    return {};
  }

  // Mounts diskette k over the one in the drive, which stays mounted (and
  // may be busy) underneath, as a careless mount at the same place does;
  // through a loop device of its own, so diskette k may even be the one
  // underneath, mounted twice. TakeOut takes both out.
  std::string InsertOnTop(std::size_t k) {
    if (!inDrive_) return "no diskette in the drive";
    if (k >= devices_.size()) return "no diskette " + std::to_string(k + 1);
    const CommandResult attached = RunCommand({"losetup", "-f", "--show", devices_[k]});
    if (attached.status != 0) return "cannot attach a loop device to " + devices_[k];
    const std::string loop = attached.output.substr(0, attached.output.find('\n'));
    if (::mount(loop.c_str(), mountPoint.c_str(), "vfat", 0, kDesktopVfatOptions) != 0) {
      const std::string why = std::strerror(errno);
      RunCommand({"losetup", "-d", loop});
      return "cannot mount diskette " + std::to_string(k + 1) + " on top: " + why;
    }
    onTop_.push_back(loop);
    inDrive_ = k;
    return {};
  }

  // Slides the write-protect tab of the diskette in the drive: it stays
  // mounted, read-only from now on.
  std::string WriteProtect() {
    if (!inDrive_) return "no diskette in the drive";
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                kDesktopVfatOptions) != 0)
      return std::string("cannot make the diskette read-only: ") + std::strerror(errno);
    return {};
  }

  // Takes the diskette in the drive out.
  std::string TakeOut() {
    if (!inDrive_) return "no diskette in the drive";
    while (!onTop_.empty()) {
      if (::umount2(mountPoint.c_str(), 0) != 0)
        return std::string("cannot unmount the diskette on top: ") + std::strerror(errno);
      RunCommand({"losetup", "-d", onTop_.back()});
      onTop_.pop_back();
    }
    if (::umount2(mountPoint.c_str(), 0) != 0)
      return std::string("cannot unmount the diskette: ") + std::strerror(errno);
    inDrive_.reset();
    if (RunCommand({"losetup", "-d", loop_}).status != 0) return "cannot detach " + loop_;
    return {};
  }

  std::optional<std::size_t> InDrive() const { return inDrive_; }

  // Name and content of each file on diskette k, read as another machine
  // would, outside the drive.
  FileContents Files(std::size_t k) {
    FileContents files;
    Outside(k, [&](const std::string& dir) { files = RegularFilesIn(dir); });
    return files;
  }

  // Deletes one file of diskette k outside the program.
  std::string Delete(std::size_t k, const std::string& name) {
    return Outside(k, [&](const std::string& dir) { std::filesystem::remove(dir + "/" + name); });
  }

  // Deletes every file of diskette k outside the program.
  std::string Empty(std::size_t k) {
    return Outside(k, [](const std::string& dir) {
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(entry.path());
    });
  }

  const std::string mountPoint;

 private:
  std::string Mount(std::size_t k, const std::string& where) {
    if (k >= devices_.size()) return "no diskette " + std::to_string(k + 1);
    if (::mount(devices_[k].c_str(), where.c_str(), "vfat", 0, kDesktopVfatOptions) != 0) {
      return "cannot mount " + devices_[k] + " as vfat on " + where + ": " + std::strerror(errno);
    }
    return {};
  }

  template <class Work>
  std::string Outside(std::size_t k, Work work) {
    if (inDrive_ == k) return "diskette " + std::to_string(k + 1) + " is in the drive";
    const std::string where = scratch_ / "outside";
    std::filesystem::create_directories(where);
    if (const std::string why = Mount(k, where); !why.empty()) return why;
    work(where);
    ::umount2(where.c_str(), 0);
    return {};
  }

  std::string WriteDevice(std::size_t k, const std::string& bytes) {
    if (k >= devices_.size()) return "no diskette " + std::to_string(k + 1);
    std::ofstream out(devices_[k], std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return "cannot write " + devices_[k];
    return {};
  }

  std::vector<std::string> devices_;
  std::string loop_;                // the drive's loop device, once it has one
  std::vector<std::string> onTop_;  // loop devices of diskettes mounted over it
  std::optional<std::size_t> inDrive_;
  TempDir scratch_{"vantrel-vfat-scratch"};
};

}  // namespace vantrel::testing
