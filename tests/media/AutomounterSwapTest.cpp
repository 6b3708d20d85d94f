// A diskette swap as a desktop automounter does it: each diskette is mounted
// at a path made from its label, on the same block device. Here the device is
// a loop device and each diskette a small ext2 image; the run that spans both
// must write into each in turn, its drive letter following the device.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MediaDrives.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using testing::AnsweringPlatform;
using testing::Box;
using testing::DriveTextAt;
using testing::FileContents;
using testing::LiveDestinationView;
using testing::Pattern;
using testing::RegularFilesIn;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

// A 1,440 KB ext2 image with its label, every block free for files.
std::string MakeImage(const std::string& path, const std::string& label) {
  const auto made = RunCommand(
      {"mkfs.ext2", "-q", "-F", "-b", "1024", "-N", "32", "-m", "0", "-L", label, path, "1440"});
  return made.status == 0 ? "" : "mkfs.ext2 failed for " + path;
}

// One loop device, and the mount points its diskettes were mounted at;
// everything is taken down at the end, whatever happened.
class LoopDrive {
 public:
  ~LoopDrive() {
    for (const std::string& point : mountPoints_) ::umount2(point.c_str(), MNT_DETACH);
    if (!device.empty()) RunCommand({"losetup", "-d", device});
  }

  // Attaches an image: to a free loop device the first time, then to the
  // same device again (the drive whose diskette was swapped).
  std::string Attach(const std::string& image) {
    if (device.empty()) {
      const auto found = RunCommand({"losetup", "--find", "--show", image});
      if (found.status != 0) return "losetup found no free loop device for " + image;
      device = found.output.substr(0, found.output.find('\n'));
      return {};
    }
    // Detaching completes a moment after losetup -d returns.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (RunCommand({"losetup", device, image}).status == 0) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "cannot attach " + image + " to " + device + " again";
  }

  // Mounts the diskette in the device at a mount point, as the automounter
  // does, without the file system's lost+found, as a fresh diskette would be.
  std::string MountAt(const std::string& point) {
    if (::mount(device.c_str(), point.c_str(), "ext2", 0, nullptr) != 0) {
      return "cannot mount " + device + " on " + point + ": " + std::strerror(errno);
    }
    mountPoints_.push_back(point);
    ::rmdir((point + "/lost+found").c_str());
    return {};
  }

  // Unmounts and detaches the diskette: the user takes it out.
  std::string Eject(const std::string& point) {
    if (::umount(point.c_str()) != 0)
      return "cannot unmount " + point + ": " + std::strerror(errno);
    std::erase(mountPoints_, point);
    if (RunCommand({"losetup", "-d", device}).status != 0) return "cannot detach " + device;
    return {};
  }

  std::string device;

 private:
  std::vector<std::string> mountPoints_;
};

TEST(AutomounterSwap, SecondDisketteMountedElsewhereOnTheSameDevice_RunWritesIntoEachInTurn) {
  if (::access("/dev/loop-control", F_OK) != 0) {
    GTEST_SKIP() << "this machine has no loop devices (/dev/loop-control is missing)";
  }
  TempDir work("vantrel-automount");
  TempDir source("vantrel-source");
  const std::string disk1 = work / "DISK1";
  const std::string disk2 = work / "DISK2";
  ASSERT_EQ(::mkdir(disk1.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(disk2.c_str(), 0755), 0);
  ASSERT_EQ(MakeImage(work / "disk1.img", "DISK1"), "");
  ASSERT_EQ(MakeImage(work / "disk2.img", "DISK2"), "");

  // The program is running when the first diskette goes in.
  AnsweringPlatform platform;
  LoopDrive drive;
  ASSERT_EQ(drive.Attach(work / "disk1.img"), "");
  ASSERT_EQ(drive.MountAt(disk1), "");
  const std::string driveText = DriveTextAt(platform, disk1);
  ASSERT_FALSE(driveText.empty()) << drive.device << " on " << disk1 << " got no letter";

  // Three files of which two fill a diskette.
  FileContents files;
  for (unsigned k = 0; k < 3; ++k) {
    const std::string name = "PART" + std::to_string(k + 1) + ".DAT";
    files[name] = Pattern(500'000, k);
    WriteFile(source / name, files[name]);
  }
  LiveDestinationView view(platform);
  view.destDrive = driveText;
  view.sourceDir = platform.system.ToDosPath(source.path).value_or("?");
  MainFormLogic logic(view, platform);
  logic.Load();
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "3");

  FileContents onFirst;
  int prompts = 0;
  platform.answer = [&](const Box& box) {
    if (box.text.starts_with("Place a diskette in Drive ")) {
      if (++prompts == 1) return mb::kIdOk;
      // The user swaps: the automounter unmounts the first diskette, and
      // mounts the second one at a path made from its label.
      onFirst = RegularFilesIn(disk1);
      for (const std::string& step :
           {drive.Eject(disk1), drive.Attach(work / "disk2.img"), drive.MountAt(disk2)}) {
        if (!step.empty()) {
          ADD_FAILURE() << step;
          return mb::kIdCancel;
        }
      }
      return mb::kIdOk;
    }
    return (box.style & 7) == mb::kYesNo ? mb::kIdNo : mb::kIdOk;
  };
  logic.StartItClick();

  EXPECT_EQ(prompts, 2);
  const FileContents onSecond = RegularFilesIn(disk2);
  EXPECT_EQ(onFirst.size(), 2u);
  EXPECT_EQ(onSecond.size(), 1u);
  FileContents all = onFirst;
  for (const auto& [name, content] : onSecond) {
    EXPECT_TRUE(all.emplace(name, content).second) << name << " is on both diskettes";
  }
  EXPECT_TRUE(all == files) << "the diskettes together do not hold exactly the sources";
  // The same letter, at the second diskette's mount point now.
  EXPECT_EQ(DriveTextAt(platform, disk2), driveText.substr(0, 2) + " [" + disk2 + "]");
  EXPECT_TRUE(RegularFilesIn(disk1).empty()) << "written to the empty mount point";
}

}  // namespace
}  // namespace vantrel
