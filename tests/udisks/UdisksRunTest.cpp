// Copy runs through the window's logic onto a USB diskette drive whose
// diskettes the desktop's disks service (the real udisksd of the test
// guest) mounts, run as an ordinary user: the program unmounts each filled
// diskette before asking for the next, mounts the next after OK, says why a
// busy diskette cannot be taken out, offers to format an unformatted one,
// leaves a diskette mounted by hand for the user to unmount, and without
// the service behaves as it always did. The test swaps the
// diskettes through QEMU's monitor at the prompts, as a user would, and
// leaves the images and the sources in the guest's share, where the host
// checks them afterwards with its own FAT tools (check-diskettes.sh).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GuestDisketteDrive.h"
#include "MediaDrives.h"
#include "app/MainFormLogic.h"
#include "platform/linux/SystemPlatform.h"
#include "platform/udisks/UdisksPlatform.h"

namespace vantrel {
namespace {

using testing::Answering;
using testing::Box;
using testing::DriveTextAt;
using testing::GuestDisketteDrive;
using testing::LiveDestinationView;
using testing::Pattern;
using testing::WriteFile;

// The user at the desktop: answers the run's boxes, and may do something
// of their own while the run copies.
class UserAtTheDesktop : public Answering {
 public:
  using Answering::Answering;
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override {
    if (onCopy) onCopy();
    return Answering::CopyFile(from, to, mode);
  }
  std::function<void()> onCopy;
};

constexpr std::size_t kFile = 600'000;  // two fit a diskette
// More prompts than any run here needs, with the slips it makes.
constexpr int kMostPrompts = 6;

bool IsPrompt(const Box& box) {
  return box.title == "NOTE:" && box.text.starts_with("Place a diskette in Drive a: ");
}

bool IsSummary(const Box& box) { return box.text.find("Complete!") != std::string::npos; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A run of the window's logic onto the guest's diskette drive as drive a:,
// the platform's layers stacked as the program stacks them, with message
// boxes answered by the test. What the run leaves for the host's check goes
// to runs/NAME/ of the share: the sources, and one line per diskette.
class DisksServiceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = GuestDisketteDrive::Unavailable();
    if (!unavailable.empty()) GTEST_FAIL() << unavailable;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name_.begin(), name_.end(), '/', '-');
    runDir_ = GuestDisketteDrive::Share() + "/runs/" + name_;
    std::filesystem::remove_all(runDir_);
    std::filesystem::create_directories(runDir_ + "/source");
    // Whatever the last test left in the drive goes out.
    GuestDisketteDrive::Unmount();
    GuestDisketteDrive::Eject();
  }

  void TearDown() override {
    if (runDir_.empty()) return;
    // The user unmounts the last diskette and takes it out.
    GuestDisketteDrive::Unmount();
    GuestDisketteDrive::Eject();
    std::ofstream manifest(runDir_ + "/diskettes.txt");
    for (const std::string& line : manifest_) manifest << line << "\n";
  }

  // The run's source files, `count` of kFile bytes each.
  void AddSources(int count) {
    for (int k = 0; k < count; ++k)
      WriteFile(runDir_ + "/source/PART" + std::to_string(k + 1) + ".DAT",
                Pattern(kFile, static_cast<unsigned>(k + 3)));
  }

  // A new formatted diskette of this run, labelled, that the host checks
  // as one holding the run's copies.
  std::string Formatted(int number) {
    const std::string label = "RUN" + std::to_string(number);
    const std::string image = Image(number);
    GuestDisketteDrive::MakeFormatted(image, label);
    manifest_.push_back("fat diskettes/" + image + " " + label);
    return GuestDisketteDrive::Share() + "/diskettes/" + image;
  }

  std::string Image(int number) const { return name_ + "-" + std::to_string(number) + ".img"; }

  // The user puts the first diskette in; the desktop mounts it.
  std::string StartWith(const std::string& image, int number) {
    EXPECT_TRUE(GuestDisketteDrive::Insert(image));
    return GuestDisketteDrive::MountAsDesktop("RUN" + std::to_string(number));
  }

  // Runs the copy from the sources onto the drive mounted at mountPoint,
  // with the platform's layers as the program stacks them: the system's
  // file services, the desktop's disks service, and on top, in the
  // desktop's place, the test answering the message boxes as the user.
  void Run(const std::string& mountPoint) {
    SystemPlatform system;
    UdisksPlatform disks(system);
    UserAtTheDesktop top(disks);
    top.onCopy = [this] {
      if (onCopy) onCopy();
    };
    top.answer = [this](const Box& box) {
      boxes.push_back(box);
      if (IsPrompt(box)) {
        ++prompts;
        // A run that keeps asking has failed already; it ends here.
        if (prompts > kMostPrompts) {
          ADD_FAILURE() << "asked for a diskette " << prompts << " times; the run is cancelled";
          return mb::kIdCancel;
        }
        if (prompts > 1 && !userUnmounts && !GuestDisketteDrive::MountPoint().empty()) {
          // Asked with the diskette still mounted: never pull it out
          // without having been told why.
          ++promptsWhileMounted;
          if (std::none_of(boxes.begin(), boxes.end() - 1, [](const Box& b) {
                return Lower(b.text).find("unmount") != std::string::npos;
              }))
            ADD_FAILURE() << "asked for the next diskette while " << GuestDisketteDrive::kDevice
                          << " is still mounted, unexplained";
          return mb::kIdOk;
        }
        if (prompts > 1 && onPrompt) onPrompt(prompts);
        return mb::kIdOk;
      }
      if (onBox) return onBox(box);
      return (box.style & 7) == mb::kYesNo ? mb::kIdNo : mb::kIdOk;
    };
    LiveDestinationView view(top);
    view.destDrive = DriveTextAt(top, mountPoint);
    ASSERT_TRUE(view.destDrive.starts_with("a: ["))
        << "the diskette mounted at " << mountPoint << " is not drive a: ('" << view.destDrive
        << "')";
    view.sourceDir = system.ToDosPath(runDir_ + "/source").value_or("?");
    MainFormLogic logic(view, top);
    logic.Load();
    logic.SourceDirChange();
    logic.StartItClick();
    logic.Unload();
  }

  // The boxes that are neither a prompt for a diskette nor the summary.
  std::vector<std::string> OtherBoxes() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes)
      if (!IsPrompt(box) && !IsSummary(box)) texts.push_back(box.title + "|" + box.text);
    return texts;
  }

  void ExpectComplete(int files, int diskettes) {
    ASSERT_FALSE(boxes.empty());
    const std::string& summary = boxes.back().text;
    EXPECT_TRUE(IsSummary(boxes.back())) << "no summary of a complete run: " << summary;
    EXPECT_NE(summary.find("Total Files copied.............. " + std::to_string(files) + "\r"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Total Diskettes Used......... " + std::to_string(diskettes) + "\r"),
              std::string::npos)
        << summary;
    // The last diskette is unmounted too, so that the user may take it out.
    EXPECT_TRUE(GuestDisketteDrive::MountPoint().empty())
        << "the last diskette is left mounted at " << GuestDisketteDrive::MountPoint();
  }

  // Where the user (root) mounts the diskette by hand, as the README's
  // trial does.
  static constexpr const char* kHandMount = "/mnt/diskette";

  static bool HandMount() {
    // The kernel sees a new medium at its next poll of the drive.
    for (int k = 0; k < 100; ++k) {
      if (::mount(GuestDisketteDrive::kDevice, kHandMount, "vfat", 0, nullptr) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "cannot mount " << GuestDisketteDrive::kDevice << ": " << std::strerror(errno);
    return false;
  }

  std::vector<std::string> manifest_;
  std::vector<Box> boxes;
  int prompts = 0;
  int promptsWhileMounted = 0;
  bool userUnmounts = false;                 // the user unmounts by hand, as without the service
  std::function<void(int prompt)> onPrompt;  // the swap at prompts 2, 3, ...
  std::function<int(const Box&)> onBox;      // any other box
  std::function<void()> onCopy;              // before each copy
  std::string name_;
  std::string runDir_;
};

TEST_F(DisksServiceRun, ThreeDiskettes_EachUnmountedBeforeItsPromptAndTheNextMountedAfterOk) {
  AddSources(5);
  std::vector<std::string> images{Formatted(1), Formatted(2), Formatted(3)};
  const std::string mountPoint = StartWith(images[0], 1);
  ASSERT_FALSE(mountPoint.empty());
  onPrompt = [&](int prompt) {
    ASSERT_LE(prompt, 3) << "a fourth diskette asked for";
    GuestDisketteDrive::Swap(images[static_cast<std::size_t>(prompt - 1)]);
  };

  Run(mountPoint);

  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(promptsWhileMounted, 0);
  EXPECT_TRUE(OtherBoxes().empty()) << ::testing::PrintToString(OtherBoxes());
  ExpectComplete(5, 3);
}

TEST_F(DisksServiceRun, BusyDiskette_OneMessageWithItsCauseThenThePromptAgain) {
  AddSources(3);
  std::vector<std::string> images{Formatted(1), Formatted(2)};
  const std::string mountPoint = StartWith(images[0], 1);
  ASSERT_FALSE(mountPoint.empty());
  // While diskette 1 is filled, the user opens it in a file manager, which
  // keeps it busy.
  pid_t fileManager = -1;
  onCopy = [&] {
    if (fileManager >= 0) return;
    const std::string shown = GuestDisketteDrive::MountPoint();
    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    fileManager = ::fork();
    ASSERT_GE(fileManager, 0);
    if (fileManager == 0) {
      if (::chdir(shown.c_str()) != 0) ::_exit(1);
      if (::write(opened[1], "x", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char byte = 0;
    EXPECT_EQ(::read(opened[0], &byte, 1), 1) << "the file manager could not show " << shown;
    ::close(opened[0]);
    ::close(opened[1]);
  };
  bool closed = false;
  const auto closeFileManager = [&] {
    if (closed || fileManager < 0) return;
    ::kill(fileManager, SIGKILL);
    ::waitpid(fileManager, nullptr, 0);
    closed = true;
  };
  int busyBoxes = 0;
  std::string busyText;
  onBox = [&](const Box& box) {
    if (box.text.find("cannot be unmounted") != std::string::npos) {
      ++busyBoxes;
      busyText = box.text;
      // Told, the user closes the file manager and goes on.
      closeFileManager();
    }
    return mb::kIdOk;
  };
  onPrompt = [&](int) { GuestDisketteDrive::Swap(images[1]); };

  Run(mountPoint);
  closeFileManager();

  EXPECT_EQ(busyBoxes, 1) << ::testing::PrintToString(OtherBoxes());
  EXPECT_NE(busyText.find("a: ["), std::string::npos) << "the message names no drive: " << busyText;
  const std::string cause = Lower(busyText);
  EXPECT_TRUE(cause.find("busy") != std::string::npos || cause.find("using") != std::string::npos ||
              cause.find("in use") != std::string::npos)
      << "the message names no cause: " << busyText;
  // The prompt came again after the message, the diskette still in and
  // mounted; only then, unmounted, it was swapped.
  EXPECT_EQ(promptsWhileMounted, 1);
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(OtherBoxes().size(), 1u) << ::testing::PrintToString(OtherBoxes());
  ExpectComplete(3, 2);
}

// The answer to the format offer for an unformatted diskette put in at the
// second prompt.
struct FormatCase {
  const char* name;
  int answer;
};

class UnformattedDiskette : public DisksServiceRun,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(UnformattedDiskette, FormattedFat12OnYes_LeftAloneOnNo) {
  const bool yes = GetParam().answer == mb::kIdYes;
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string blank = GuestDisketteDrive::MakeUnformatted(Image(2));
  manifest_.push_back(yes ? "fat diskettes/" + Image(2) + " DISK 2"
                          : "zeros diskettes/" + Image(2));
  // On No the user takes the unformatted diskette out and puts in a
  // formatted one at the prompt that comes again.
  const std::string spare = yes ? std::string() : Formatted(3);
  const std::string mountPoint = StartWith(first, 1);
  ASSERT_FALSE(mountPoint.empty());
  onPrompt = [&](int prompt) {
    if (prompt == 2) GuestDisketteDrive::Swap(blank);
    if (prompt == 3 && !yes) GuestDisketteDrive::Swap(spare);
  };
  int offers = 0;
  onBox = [&](const Box& box) {
    if (box.text.starts_with("The diskette in drive a: is not formatted.")) {
      ++offers;
      EXPECT_EQ(box.text,
                "The diskette in drive a: is not formatted. Format it now? Everything on it will "
                "be lost.");
      EXPECT_EQ(box.style & 7, mb::kYesNo);
      EXPECT_EQ(box.style & mb::kDefButton2, mb::kDefButton2) << "No is not the default";
      return GetParam().answer;
    }
    return mb::kIdOk;
  };

  Run(mountPoint);

  EXPECT_EQ(offers, 1) << ::testing::PrintToString(OtherBoxes());
  EXPECT_EQ(promptsWhileMounted, 0);
  EXPECT_EQ(prompts, yes ? 2 : 3);
  EXPECT_EQ(OtherBoxes().size(), 1u) << ::testing::PrintToString(OtherBoxes());
  ExpectComplete(3, 2);
  if (yes) {
    EXPECT_EQ(GuestDisketteDrive::BlockProperty("IdLabel"), "'DISK 2'");
  }
}

INSTANTIATE_TEST_SUITE_P(DisksServiceRun, UnformattedDiskette,
                         ::testing::Values(FormatCase{"Yes", mb::kIdYes},
                                           FormatCase{"No", mb::kIdNo}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// With the service running, a diskette that root mounted by hand is not the
// program's to unmount (the service would do it for root): the run leaves
// the mount as it is, and the prompt names where the diskette is mounted,
// not that it is safe to take out, so the user unmounts it and changes it
// as without the service.
TEST_F(DisksServiceRun, MountedByHand_LeftMountedAtThePromptForTheUserToUnmount) {
  ASSERT_EQ(::geteuid(), 0u) << "mounting by hand needs root (run-in-guest.sh --root)";
  AddSources(3);
  std::vector<std::string> images{Formatted(1), Formatted(2)};
  std::filesystem::create_directories(kHandMount);
  userUnmounts = true;
  ASSERT_TRUE(GuestDisketteDrive::Insert(images[0]));
  // The service knows the diskette before the run begins.
  ASSERT_TRUE(GuestDisketteDrive::AwaitLabel("RUN1"));
  ASSERT_TRUE(HandMount());
  std::string mountedAtPrompt = "?";
  onPrompt = [&](int) {
    mountedAtPrompt = GuestDisketteDrive::MountPoint();
    if (!mountedAtPrompt.empty()) {
      EXPECT_EQ(::umount(kHandMount), 0) << std::strerror(errno);
    }
    GuestDisketteDrive::Swap(images[1]);
    HandMount();
  };

  Run(kHandMount);

  EXPECT_EQ(mountedAtPrompt, kHandMount) << "the run unmounted a diskette mounted by hand";
  EXPECT_EQ(prompts, 2);
  for (const Box& box : boxes) {
    if (IsPrompt(box)) {
      EXPECT_EQ(box.text, std::string("Place a diskette in Drive a: [") + kHandMount + "]");
    }
  }
  EXPECT_TRUE(OtherBoxes().empty()) << ::testing::PrintToString(OtherBoxes());
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(IsSummary(boxes.back()));
  EXPECT_EQ(GuestDisketteDrive::MountPoint(), kHandMount);
  EXPECT_EQ(::umount(kHandMount), 0);
}

// Without the disks service (a machine without udisks2), as root: the user
// mounts and unmounts by hand, as the README's trial does, and the run is
// what it always was, with no word about the service.
class WithoutDisksService : public DisksServiceRun {};

TEST_F(WithoutDisksService, RunAsAlways_UserMountsAndUnmountsByHand) {
  ASSERT_EQ(::geteuid(), 0u) << "mounting by hand needs root (run-in-guest.sh --root)";
  AddSources(3);
  std::vector<std::string> images{Formatted(1), Formatted(2)};
  std::filesystem::create_directories(kHandMount);
  userUnmounts = true;
  ASSERT_TRUE(GuestDisketteDrive::Insert(images[0]));
  ASSERT_TRUE(HandMount());
  onPrompt = [&](int) {
    EXPECT_EQ(::umount(kHandMount), 0) << std::strerror(errno);
    GuestDisketteDrive::Swap(images[1]);
    HandMount();
  };

  // Not mounted by the program: the prompt with the diskette mounted is the
  // user's to answer, as always.
  Run(kHandMount);

  EXPECT_EQ(prompts, 2);
  EXPECT_TRUE(OtherBoxes().empty()) << ::testing::PrintToString(OtherBoxes());
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(IsSummary(boxes.back()));
  EXPECT_EQ(GuestDisketteDrive::MountPoint(), kHandMount);
  EXPECT_EQ(::umount(kHandMount), 0);
}

}  // namespace
}  // namespace vantrel
