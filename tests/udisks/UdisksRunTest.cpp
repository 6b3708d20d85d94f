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

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "GuestDisketteDrive.h"
#include "MediaDrives.h"
#include "app/form/MainFormLogic.h"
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

// A process the test started: killed when the test ends, however it ends.
struct StartedProcess {
  StartedProcess() = default;
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess() { End(); }
  void End() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  pid_t pid = -1;
};

// The user, in the desktop's place over the platform's layers: answers the
// message boxes, and may do something at the drive just before the run
// unmounts its diskette (the n-th time, from 1).
class UserAtTheDrive : public Answering {
 public:
  UserAtTheDrive(Platform& below, std::function<void(int)> beforeRelease)
      : Answering(below), beforeRelease_(std::move(beforeRelease)) {}
  MediumOutcome ReleaseMedium(const std::string& root) override {
    if (beforeRelease_) beforeRelease_(++releases_);
    return Answering::ReleaseMedium(root);
  }

 private:
  std::function<void(int)> beforeRelease_;
  int releases_ = 0;
};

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
    // The drive is plugged in, alone, and whatever the last test left in it
    // goes out.
    if (!GuestDisketteDrive::OtherDevice().empty()) GuestDisketteDrive::DetachOtherDisk();
    if (GuestDisketteDrive::Device().empty()) GuestDisketteDrive::Plug();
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
  void AddSources(int count, const std::string& prefix = "PART") {
    for (int k = 0; k < count; ++k)
      WriteFile(runDir_ + "/source/" + prefix + std::to_string(k + 1) + ".DAT",
                Pattern(kFile, static_cast<unsigned>(prefix.size() * 7 + k + 3)));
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

  // Three sources; the first diskette in the drive, mounted by the desktop;
  // at the prompts, the medium odd (an image the host keeps as made, for
  // nothing may change on it), then a third diskette. Gives the mount point.
  std::string StartWithOddSecond(const std::string& odd, const std::string& first) {
    GuestDisketteDrive::KeepOriginal(odd);
    manifest_.push_back("same diskettes/" + Image(2));
    const std::string third = Formatted(3);
    const std::string mountPoint = StartWith(first, 1);
    onPrompt = [odd, third](int prompt) {
      if (prompt == 2) GuestDisketteDrive::Swap(odd);
      if (prompt == 3) GuestDisketteDrive::Swap(third);
    };
    return mountPoint;
  }

  // Runs the copy from the sources onto the drive mounted at mountPoint
  // (without one, onto the first diskette drive listed, as the window
  // picks it), with the platform's layers as the program stacks them: the
  // system's file services, the desktop's disks service, and on top, in
  // the desktop's place, the test answering the message boxes as the user.
  void Run(const std::string& mountPoint = {}) {
    SystemPlatform system;
    UdisksPlatform disks(system);
    UserAtTheDrive top(disks, beforeRelease);
    top.answer = [this](const Box& box) {
      boxes.push_back(box);
      if (atEveryBox) atEveryBox();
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
            ADD_FAILURE() << "asked for the next diskette while " << GuestDisketteDrive::Device()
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
    if (mountPoint.empty()) {
      std::vector<std::string> listed;
      for (const DriveEntry& entry : top.Drives()) listed.push_back(entry.text);
      const auto diskette = std::find_if(listed.begin(), listed.end(), [](const std::string& text) {
        return text.starts_with("a:") || text.starts_with("b:");
      });
      if (diskette != listed.end()) view.destDrive = *diskette;
      ASSERT_TRUE(view.destDrive.starts_with("a: ["))
          << "the diskette drive is not listed as a: " << ::testing::PrintToString(listed);
    } else {
      view.destDrive = DriveTextAt(top, mountPoint);
      ASSERT_TRUE(view.destDrive.starts_with("a: ["))
          << "the diskette mounted at " << mountPoint << " is not drive a: ('" << view.destDrive
          << "')";
    }
    view.sourceDir = system.ToDosPath(runDir_ + "/source").value_or("?");
    MainFormLogic logic(view, top);
    logic.Load();
    logic.SourceDirChange();
    if (masks.empty()) logic.StartItClick();
    // Run after run in the same window, the mask changed between them.
    for (const std::string& mask : masks) {
      view.mask = mask;
      logic.FileMaskChange();
      logic.StartItClick();
    }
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

  std::vector<std::string> manifest_;
  std::vector<std::string> masks;  // one run for each, in one window; else one run of *.*
  std::vector<Box> boxes;
  int prompts = 0;
  int promptsWhileMounted = 0;
  bool userUnmounts = false;                 // the user unmounts by hand, as without the service
  std::function<void(int prompt)> onPrompt;  // the swap at prompts 2, 3, ...
  // Where the user (root) mounts the diskette by hand, as the README's
  // trial does.
  static constexpr const char* kHandMount = "/mnt/diskette";

  static bool HandMount() {
    // The kernel sees a new medium at its next poll of the drive.
    for (int k = 0; k < 100; ++k) {
      if (::mount(GuestDisketteDrive::Device().c_str(), kHandMount, "vfat", 0, nullptr) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "cannot mount " << GuestDisketteDrive::Device() << ": "
                  << std::strerror(errno);
    return false;
  }

  // As root, three sources and two diskettes, the first in the drive and
  // mounted by hand at kHandMount, where the user unmounts it; serviceLabel:
  // the disks service has seen a diskette of that label before the mount.
  void StartMountedByHand(std::vector<std::string>& images, const std::string& serviceLabel) {
    ASSERT_EQ(::geteuid(), 0u) << "mounting by hand needs root (run-in-guest.sh --root)";
    AddSources(3);
    images = {Formatted(1), Formatted(2)};
    std::filesystem::create_directories(kHandMount);
    userUnmounts = true;
    ASSERT_TRUE(GuestDisketteDrive::Insert(images[0]));
    if (!serviceLabel.empty()) {
      ASSERT_TRUE(GuestDisketteDrive::AwaitLabel(serviceLabel));
    }
    ASSERT_TRUE(HandMount());
  }

  // The user's swap at a prompt: unmount by hand, change, mount again.
  static void SwapByHand(const std::string& image) {
    EXPECT_EQ(::umount(kHandMount), 0) << std::strerror(errno);
    GuestDisketteDrive::Swap(image);
    HandMount();
  }

  std::function<int(const Box&)> onBox;            // any other box
  std::function<void()> atEveryBox;                // a look around whenever a box comes
  std::function<void(int release)> beforeRelease;  // at the drive before an unmount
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
  // A file manager opened on the filled diskette keeps it busy when the run
  // would unmount it for the second prompt.
  StartedProcess fileManager;
  beforeRelease = [&](int release) {
    if (release != 2) return;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string shown = GuestDisketteDrive::MountPoint();
    ASSERT_FALSE(shown.empty()) << "the filled diskette is not mounted";
    fileManager.pid = ::fork();
    ASSERT_GE(fileManager.pid, 0);
    if (fileManager.pid == 0) {
      if (::chdir(shown.c_str()) != 0) ::_exit(1);
      if (::write(ready[1], "y", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the file manager did not open the diskette";
    ::close(ready[0]);
  };
  const auto closeFileManager = [&] { fileManager.End(); };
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

// What the diskette put in at the second prompt holds, and the answer to
// the format offer for it: it holds nothing a program could read, being new
// or damaged, and the box says so.
struct FormatCase {
  const char* name;
  bool damaged;  // a FAT diskette whose boot sector was wiped, else all zeros
  int answer;
  int kilobytes = 1440;  // the blank diskette's size
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

bool OffersFormat(const Box& box) {
  return box.text.starts_with("The diskette in drive a: has no file system");
}

class UnformattedDiskette : public DisksServiceRun,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(UnformattedDiskette, OfferedAsNewOrDamaged_FormattedFat12OnYes_LeftAloneOnNo) {
  const FormatCase& c = GetParam();
  const bool yes = c.answer == mb::kIdYes;
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string blank =
      c.damaged ? GuestDisketteDrive::MakeDamagedFat(Image(2))
                : GuestDisketteDrive::MakeUnformatted(Image(2), c.kilobytes * 1024u);
  GuestDisketteDrive::KeepOriginal(blank);
  // The host checks the format's layout: that of a DOS diskette of its size.
  const std::string fat = c.kilobytes == 1440 ? "fat" : "fat" + std::to_string(c.kilobytes);
  manifest_.push_back(yes ? fat + " diskettes/" + Image(2) + " SOURCE 2"
                          : "same diskettes/" + Image(2));
  // On No the user takes the diskette out and puts in a formatted one at
  // the prompt that comes again.
  const std::string spare = yes ? std::string() : Formatted(3);
  const std::string mountPoint = StartWith(first, 1);
  ASSERT_FALSE(mountPoint.empty());
  onPrompt = [&](int prompt) {
    if (prompt == 2) GuestDisketteDrive::Swap(blank);
    if (prompt == 3 && !yes) GuestDisketteDrive::Swap(spare);
  };
  int offers = 0;
  onBox = [&](const Box& box) {
    if (OffersFormat(box)) {
      ++offers;
      EXPECT_EQ(box.text,
                "The diskette in drive a: has no file system that can be read: it may be new, or "
                "damaged. Format it now as a " +
                    std::string(c.kilobytes == 720 ? "720 KB" : "1.44 MB") +
                    " diskette? Everything on it will be lost.");
      EXPECT_EQ(box.style & 7, mb::kYesNo);
      EXPECT_EQ(box.style & mb::kDefButton2, mb::kDefButton2) << "No is not the default";
      return c.answer;
    }
    return mb::kIdOk;
  };

  Run(mountPoint);

  EXPECT_EQ(offers, 1) << ::testing::PrintToString(OtherBoxes());
  for (const Box& box : boxes) {
    EXPECT_EQ(Lower(box.text).find("not formatted"), std::string::npos) << box.text;
    EXPECT_EQ(Lower(box.text).find("unformatted"), std::string::npos) << box.text;
  }
  EXPECT_EQ(promptsWhileMounted, 0);
  EXPECT_EQ(prompts, yes ? 2 : 3);
  EXPECT_EQ(OtherBoxes().size(), 1u) << ::testing::PrintToString(OtherBoxes());
  ExpectComplete(3, 2);
  if (yes) {
    EXPECT_EQ(GuestDisketteDrive::BlockProperty("IdLabel"), "'SOURCE 2'");
  }
}

INSTANTIATE_TEST_SUITE_P(DisksServiceRun, UnformattedDiskette,
                         ::testing::Values(FormatCase{"BlankYes", false, mb::kIdYes},
                                           FormatCase{"BlankNo", false, mb::kIdNo},
                                           FormatCase{"DamagedFatNo", true, mb::kIdNo},
                                           FormatCase{"Blank720KBYes", false, mb::kIdYes, 720}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// An ext2 diskette of the user's, put in at the second prompt the moment
// before OK, while the disks service still shows the diskette taken out:
// it is never offered a format, and keeps the user's file. It is taken as
// a diskette that holds files (the erase offer, answered No) or refused
// with what it holds.
TEST_F(DisksServiceRun, Ext2DisketteSwappedInAndOkAtOnce_NoFormatOfferAndItsFileKept) {
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string kept = runDir_ + "/kept";
  std::filesystem::create_directories(kept);
  WriteFile(kept + "/KEEP.TXT", "The only copy of the user's notes.\n");
  const std::string ext2 = GuestDisketteDrive::MakeExt2(Image(2), kept);
  manifest_.push_back("ext2 diskettes/" + Image(2) + " KEEP.TXT");
  const std::string spare = Formatted(3);
  const std::string mountPoint = StartWith(first, 1);
  ASSERT_FALSE(mountPoint.empty());
  onPrompt = [&](int prompt) {
    // One move of the hand: the drive never shows itself empty.
    if (prompt == 2) GuestDisketteDrive::Insert(ext2);
    if (prompt == 3) GuestDisketteDrive::Swap(spare);
  };
  int offers = 0;
  onBox = [&](const Box& box) {
    if (OffersFormat(box) || Lower(box.text).find("not formatted") != std::string::npos) ++offers;
    // No to every question: nothing on the ext2 diskette is to change.
    return (box.style & 7) == mb::kYesNo ? mb::kIdNo : mb::kIdOk;
  };

  Run(mountPoint);

  EXPECT_EQ(offers, 0) << ::testing::PrintToString(OtherBoxes());
  EXPECT_EQ(promptsWhileMounted, 0);
  for (const std::string& other : OtherBoxes()) {
    EXPECT_TRUE(other.find("This disk has files. Erase them?") != std::string::npos ||
                other.find("ext2") != std::string::npos)
        << "neither the erase offer nor a box that says what the diskette holds: " << other;
  }
  ExpectComplete(3, prompts == 2 ? 2 : 3);
}

// Two runs in a row in the same window. The last diskette of the first run
// is released when that run ends, so at the second run's first prompt the
// user takes it out, as asked, and puts in a new one: the second run mounts
// and fills that one, and no diskette is pulled out while mounted (the host
// finds every diskette clean, its dirty bit clear).
TEST_F(DisksServiceRun, TwoRunsInARow_TheLastDisketteSwappedAtTheSecondRunsFirstPrompt) {
  AddSources(3, "A");
  AddSources(3, "B");
  std::vector<std::string> images{Formatted(1), Formatted(2), Formatted(3), Formatted(4)};
  const std::string mountPoint = StartWith(images[0], 1);
  ASSERT_FALSE(mountPoint.empty());
  std::vector<std::string> mountedAtPrompt;
  atEveryBox = [&] {
    if (IsPrompt(boxes.back())) mountedAtPrompt.push_back(GuestDisketteDrive::MountPoint());
  };
  onPrompt = [&](int prompt) {
    ASSERT_LE(prompt, 4) << "a fifth diskette asked for";
    GuestDisketteDrive::Swap(images[static_cast<std::size_t>(prompt - 1)]);
  };
  masks = {"A*.DAT", "B*.DAT"};

  Run(mountPoint);

  EXPECT_EQ(prompts, 4);
  EXPECT_EQ(mountedAtPrompt, std::vector<std::string>(4))
      << "a prompt came with the diskette in the drive still mounted";
  EXPECT_TRUE(OtherBoxes().empty()) << ::testing::PrintToString(OtherBoxes());
  std::vector<std::string> summaries;
  for (const Box& box : boxes)
    if (IsSummary(box)) summaries.push_back(box.text);
  ASSERT_EQ(summaries.size(), 2u);
  // The first run's summary comes before the second run's first prompt.
  EXPECT_TRUE(IsPrompt(*(std::find_if(boxes.begin(), boxes.end(), IsSummary) + 1)));
  EXPECT_NE(summaries[0].find("Total Diskettes Used......... 2\r"), std::string::npos)
      << summaries[0];
  ExpectComplete(3, 2);
  // The second run wrote onto the diskettes put in for it, not through the
  // first run's last mount.
  EXPECT_EQ(GuestDisketteDrive::BlockProperty("IdLabel"), "'RUN4'");
}

// The diskette drive's own identity, with a medium in it that is no
// diskette (a 64 MB disk with a partition table): the box says what was
// found and nothing is mounted, formatted or written on it, though the user
// says Yes to everything.
TEST_F(DisksServiceRun, LargeMediumInTheDisketteDrive_BoxSaysWhatWasFoundAndNothingIsDone) {
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string large = GuestDisketteDrive::MakePartitionedDisk(Image(2));
  const std::string mountPoint = StartWithOddSecond(large, first);
  ASSERT_FALSE(mountPoint.empty());
  int mountsOfTheLargeMedium = 0;
  atEveryBox = [&] {
    if (GuestDisketteDrive::MediumBytes() > 2'949'120 && !GuestDisketteDrive::MountPoint().empty())
      ++mountsOfTheLargeMedium;
  };
  onBox = [&](const Box& box) { return (box.style & 7) == mb::kYesNo ? mb::kIdYes : mb::kIdOk; };

  Run(mountPoint);

  EXPECT_EQ(mountsOfTheLargeMedium, 0) << "the 64 MB medium was mounted";
  EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), OffersFormat)) << "a format offered";
  const std::vector<std::string> others = OtherBoxes();
  ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
  EXPECT_TRUE(others[0].starts_with("VANTREL 1.0|Nothing was done on drive a: ")) << others[0];
  EXPECT_NE(others[0].find("is a 64 MB disk"), std::string::npos) << others[0];
  EXPECT_NE(others[0].find("larger than any diskette"), std::string::npos) << others[0];
  EXPECT_EQ(prompts, 3);
  ExpectComplete(3, 2);
}

// A diskette-sized medium with a partition table (a FAT file system in its
// partition) put in at a prompt: the box says it holds a partition table
// and that the program leaves it alone; no format is offered, nothing on it
// changes.
TEST_F(DisksServiceRun, DisketteWithAPartitionTable_RefusedWithWhatItHoldsAndLeftAsItIs) {
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string partitioned = GuestDisketteDrive::MakePartitionedDiskette(Image(2));
  const std::string mountPoint = StartWithOddSecond(partitioned, first);
  ASSERT_FALSE(mountPoint.empty());
  onBox = [&](const Box& box) { return (box.style & 7) == mb::kYesNo ? mb::kIdYes : mb::kIdOk; };

  Run(mountPoint);

  EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), OffersFormat)) << "a format offered";
  const std::vector<std::string> others = OtherBoxes();
  ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
  EXPECT_TRUE(others[0].starts_with("VANTREL 1.0|The diskette in drive a: ")) << others[0];
  EXPECT_TRUE(others[0].ends_with(
      "holds a partition table. VANTREL will not change it.\r\rInsert another diskette, then "
      "press OK at the next prompt."))
      << others[0];
  EXPECT_EQ(prompts, 3);
  ExpectComplete(3, 2);
}

// A run onto the diskette drive of a desktop that mounted nothing: the
// drive with a blank diskette in it is listed and chosen as the
// destination, its diskette formatted on Yes and filled.
class DriveChangeRun : public DisksServiceRun {};

TEST_F(DriveChangeRun, BlankDisketteNobodyMounted_ListedChosenFormattedOnYesAndFilled) {
  AddSources(3);
  const std::string blank = GuestDisketteDrive::MakeUnformatted(Image(1));
  manifest_.push_back("fat diskettes/" + Image(1) + " SOURCE 1");
  const std::string second = Formatted(2);
  ASSERT_TRUE(GuestDisketteDrive::Insert(blank));
  // The drive notices the diskette at its next poll; nobody mounts it.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  onPrompt = [&](int prompt) {
    if (prompt == 2) GuestDisketteDrive::Swap(second);
  };
  int offers = 0;
  onBox = [&](const Box& box) {
    if (OffersFormat(box)) {
      ++offers;
      return mb::kIdYes;
    }
    return mb::kIdOk;
  };

  Run();

  EXPECT_EQ(offers, 1) << ::testing::PrintToString(OtherBoxes());
  EXPECT_EQ(prompts, 2);
  EXPECT_EQ(OtherBoxes().size(), 1u) << ::testing::PrintToString(OtherBoxes());
  ExpectComplete(3, 2);
}

// Runs the event loop, as the window does while it waits for the user,
// until done says so; false when that takes longer than seconds.
bool WithinSeconds(int seconds, const std::function<bool()>& done) {
  const QDeadlineTimer deadline(seconds * 1000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// The drive list follows the diskette drive while the window waits for the
// user, with no look of its own: a drive with a blank diskette that nobody
// mounts gets a: when the disks service sees it; unplugged, the letter says
// so; plugged in again, the drive has it back.
TEST_F(DriveChangeRun, DriveComesGoesAndComesBackWhileTheWindowWaits_TheListFollows) {
  const std::string blank = GuestDisketteDrive::MakeUnformatted(Image(1));
  manifest_.push_back("zeros diskettes/" + Image(1));
  SystemPlatform system;
  UdisksPlatform disks(system);
  int heard = 0;
  system.OnDrivesChanged([&heard] { ++heard; });
  // The list as the system's layer gives it, which asks no disks service.
  const auto letterA = [&system] {
    for (const DriveEntry& entry : system.Drives())
      if (entry.text.starts_with("a:")) return entry.text;
    return std::string();
  };
  ASSERT_EQ(letterA(), "") << "a: is taken before the drive holds a diskette";

  ASSERT_TRUE(GuestDisketteDrive::Insert(blank));
  EXPECT_TRUE(WithinSeconds(20, [&] { return !letterA().empty(); }))
      << "the drive with a diskette nobody mounted got no letter";
  EXPECT_EQ(letterA(), "a: [no diskette]");
  const int heardAtFirst = heard;
  EXPECT_GE(heardAtFirst, 1) << "the window was not told";

  ASSERT_TRUE(GuestDisketteDrive::Unplug());
  EXPECT_TRUE(WithinSeconds(20, [&] { return letterA() == "a: [drive unplugged]"; }))
      << "a: says " << letterA();
  EXPECT_GT(heard, heardAtFirst);

  ASSERT_TRUE(GuestDisketteDrive::Plug(blank));
  EXPECT_TRUE(WithinSeconds(20, [&] { return letterA() == "a: [no diskette]"; }))
      << "a: says " << letterA();
  const std::vector<DriveEntry> listed = disks.Drives();
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const DriveEntry& entry) {
    return entry.text == "a: [diskette not mounted]";
  })) << "the window does not show that a diskette is in the drive";
}

// The layer's own last look before a format: the drive was last seen with
// a blank diskette in it, and a FAT diskette that holds the user's file is
// put in before the format is asked for (the user is quicker than the
// run). The format is refused with what the diskette holds, nothing is
// mounted, and the diskette stays as it was, byte for byte (the host
// compares it with its original afterwards).
TEST_F(DriveChangeRun, FatDisketteSwappedInAfterTheLastLook_FormatRefusedWithWhatItHoldsAndKept) {
  const std::string blank = GuestDisketteDrive::MakeUnformatted(Image(1));
  manifest_.push_back("zeros diskettes/" + Image(1));
  const std::string fat = GuestDisketteDrive::MakeFormatted(Image(2), "KEEPME");
  WriteFile(runDir_ + "/KEEP.TXT", "The only copy of the user's notes.\n");
  ASSERT_EQ(testing::RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-i", fat,
                                 runDir_ + "/KEEP.TXT", "::KEEP.TXT"})
                .status,
            0);
  GuestDisketteDrive::KeepOriginal(fat);
  manifest_.push_back("same diskettes/" + Image(2));
  SystemPlatform system;
  UdisksPlatform disks(system);
  const auto shown = [&disks] {
    for (const DriveEntry& entry : disks.Drives())
      if (entry.text.starts_with("a:")) return entry.text;
    return std::string();
  };
  ASSERT_TRUE(GuestDisketteDrive::Insert(blank));
  ASSERT_TRUE(WithinSeconds(20, [&] { return shown() == "a: [diskette not mounted]"; }))
      << "the drive with the blank diskette shows as " << shown();

  ASSERT_TRUE(GuestDisketteDrive::Swap(fat));
  ASSERT_TRUE(GuestDisketteDrive::AwaitLabel("KEEPME"));
  const MediumOutcome formatted = disks.FormatMedium("a:\\", "DISK 1");

  EXPECT_EQ(formatted.step, MediumStep::Foreign) << formatted.reason;
  EXPECT_EQ(formatted.reason, "a vfat file system");
  EXPECT_EQ(GuestDisketteDrive::BlockProperty("IdLabel"), "'KEEPME'");
  EXPECT_EQ(GuestDisketteDrive::MountPoint(), "") << "the diskette was mounted";
}

// The diskette drive unplugged at a prompt, and another removable USB disk
// (64 MB, a partition table, an ext2 file system) plugged in and given the
// drive's device name; the user says Yes to every box. Nothing on that disk
// is mounted, formatted or written; the run goes on once the diskette drive
// is back, under another name.
TEST_F(DriveChangeRun, DriveUnpluggedAtAPromptAndAnotherDiskInItsPlace_ThatDiskUntouched) {
  AddSources(3);
  const std::string first = Formatted(1);
  const std::string second = Formatted(2);
  const std::string other = GuestDisketteDrive::MakePartitionedDisk(name_ + "-other.img");
  GuestDisketteDrive::KeepOriginal(other);
  manifest_.push_back("same diskettes/" + name_ + "-other.img");
  const std::string mountPoint = StartWith(first, 1);
  ASSERT_FALSE(mountPoint.empty());
  const std::string driveDevice = GuestDisketteDrive::Device();
  bool unplugged = false;
  bool back = false;
  std::string otherDevice;
  onPrompt = [&](int prompt) {
    if (prompt == 2) {
      unplugged = GuestDisketteDrive::Unplug();
      ASSERT_TRUE(GuestDisketteDrive::AttachOtherDisk(other));
      otherDevice = GuestDisketteDrive::OtherDevice();
      EXPECT_EQ(otherDevice, driveDevice) << "the other disk did not get the drive's name";
    } else if (prompt == 3 && unplugged) {
      back = GuestDisketteDrive::Plug(second) && GuestDisketteDrive::AwaitLabel("RUN2");
    }
  };
  int mountsOfTheOtherDisk = 0;
  atEveryBox = [&] {
    if (!otherDevice.empty() && !GuestDisketteDrive::MountPointOf(otherDevice).empty())
      ++mountsOfTheOtherDisk;
  };
  onBox = [&](const Box& box) { return (box.style & 7) == mb::kYesNo ? mb::kIdYes : mb::kIdOk; };

  Run(mountPoint);

  EXPECT_TRUE(back);
  EXPECT_EQ(mountsOfTheOtherDisk, 0) << "the other disk was mounted";
  EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), OffersFormat)) << "a format offered";
  EXPECT_EQ(OtherBoxes(),
            (std::vector<std::string>{
                "VANTREL 1.0|The diskette drive a: was unplugged. No other disk is used in its "
                "place.\r\rPlug the diskette drive in again, then press OK at the "
                "next prompt."}));
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const Box& box) {
    return box.text == "Place a diskette in Drive a: [drive unplugged]";
  })) << "no prompt named the drive as unplugged";
  EXPECT_EQ(prompts, 3);
  ExpectComplete(3, 2);
  EXPECT_TRUE(GuestDisketteDrive::DetachOtherDisk());
}

// With the service running, a diskette that root mounted by hand is not the
// program's to unmount (the service would do it for root): the run leaves
// the mount as it is, and the prompt names where the diskette is mounted,
// not that it is safe to take out, so the user unmounts it and changes it
// as without the service.
TEST_F(DisksServiceRun, MountedByHand_LeftMountedAtThePromptForTheUserToUnmount) {
  std::vector<std::string> images;
  // The service knows the diskette before the run begins.
  ASSERT_NO_FATAL_FAILURE(StartMountedByHand(images, "RUN1"));
  std::string mountedAtPrompt = "?";
  onPrompt = [&](int) {
    mountedAtPrompt = GuestDisketteDrive::MountPoint();
    SwapByHand(images[1]);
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
  std::vector<std::string> images;
  ASSERT_NO_FATAL_FAILURE(StartMountedByHand(images, ""));
  onPrompt = [&](int) { SwapByHand(images[1]); };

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
