// A set gathered back through the desktop's disks service, as an
// unprivileged user: each diskette put in is mounted read-only by the
// program and unmounted before the next prompt, in the order 3, 1, 2; the
// files come back byte for byte and the diskette images are unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GuestDisketteDrive.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/gather/DriveSource.h"
#include "app/gather/Gathering.h"
#include "platform/images/SetFolders.h"
#include "platform/linux/SystemPlatform.h"
#include "platform/udisks/UdisksPlatform.h"

namespace vantrel {
namespace {

using testing::Answering;
using testing::Box;
using testing::GuestDisketteDrive;
using testing::Pattern;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The mount options of the device's mount now; empty when it is not mounted.
std::string MountOptions(const std::string& device) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string source, target, type, options;
    fields >> source >> target >> type >> options;
    if (source == device) return options;
  }
  return {};
}

// The user at the drive: before the program lets go of each diskette, a
// look at how it is mounted.
class Watched : public Answering {
 public:
  using Answering::Answering;
  MediumOutcome ReleaseMedium(const std::string& root) override {
    mountOptions.push_back(MountOptions(GuestDisketteDrive::Device()));
    return Answering::ReleaseMedium(root);
  }
  std::vector<std::string> mountOptions;
};

TEST(GatherUdisks, ThreeDiskettes_EachMountedReadOnlyAndUnmountedBeforeTheNextPrompt) {
  const std::string unavailable = GuestDisketteDrive::Unavailable();
  if (!unavailable.empty()) GTEST_FAIL() << unavailable;
  if (GuestDisketteDrive::Device().empty()) GuestDisketteDrive::Plug();
  GuestDisketteDrive::Unmount();
  GuestDisketteDrive::Eject();

  // Three diskettes written as the desktop mounts them; each holds one file.
  std::vector<std::string> images;
  std::map<std::string, std::string> files;
  for (int k = 1; k <= 3; ++k) {
    const std::string label = "TAX " + std::to_string(k);
    images.push_back(GuestDisketteDrive::MakeFormatted("gather-" + std::to_string(k) + ".img",
                                                       "TAX" + std::to_string(k)));
    ASSERT_TRUE(GuestDisketteDrive::Insert(images.back()));
    const std::string mounted = GuestDisketteDrive::MountAsDesktop("TAX" + std::to_string(k));
    ASSERT_FALSE(mounted.empty());
    const std::string name = "YEAR" + std::to_string(k) + ".PDF";
    files[name] = Pattern(300'000, static_cast<unsigned>(k));
    WriteFile(mounted + "/" + name, files[name]);
    GuestDisketteDrive::Unmount();
    ASSERT_TRUE(GuestDisketteDrive::Eject());
  }
  std::vector<std::string> before;
  for (const std::string& image : images) before.push_back(ReadFile(image));

  SystemPlatform system;
  UdisksPlatform disks(system);
  Watched top(disks);
  // The user puts diskette 3 in before the first prompt is answered, then 1, then 2.
  const std::vector<std::size_t> order = {2, 0, 1};
  std::size_t next = 0;
  std::vector<std::string> mountedAtPrompt;
  top.answer = [&](const Box& box) {
    if (!box.text.starts_with("Insert any diskette")) {
      ADD_FAILURE() << box.text;
      return mb::kIdOk;
    }
    mountedAtPrompt.push_back(GuestDisketteDrive::MountPoint());
    if (next == order.size()) return mb::kIdCancel;
    EXPECT_TRUE(next == 0 ? GuestDisketteDrive::Insert(images[order[next]])
                          : GuestDisketteDrive::Swap(images[order[next]]));
    ++next;
    return mb::kIdOk;
  };
  ASSERT_TRUE(GuestDisketteDrive::Insert(images[2]) && GuestDisketteDrive::Eject());
  std::string letter;
  for (const DriveEntry& entry : top.Drives())
    if (entry.text.starts_with("a:")) letter = "a:";
  ASSERT_EQ(letter, "a:") << "the diskette drive is not drive a:";

  PlatformDisketteReader reader(top, "a:\\");
  DriveSource source(reader, "a:");
  TempDir into;
  IntoFolder folder(into.path);
  const GatherReport report = GatherSet(source, std::nullopt, &folder);
  SCOPED_TRACE(GatherReportText(report));
  EXPECT_EQ(report.diskettesRead, 3);
  EXPECT_TRUE(report.missing.empty() && report.damaged.empty() && report.problems.empty());
  for (const auto& [name, bytes] : files)
    EXPECT_TRUE(ReadFile(into / name) == bytes) << name << " not gathered byte for byte";

  ASSERT_EQ(top.mountOptions.size(), 3u);
  for (const std::string& options : top.mountOptions)
    EXPECT_TRUE(options.starts_with("ro,") || options == "ro") << "mounted " << options;
  // Nothing mounted at any prompt: each diskette let go of before the next.
  EXPECT_EQ(mountedAtPrompt, std::vector<std::string>(4, ""));
  GuestDisketteDrive::Eject();
  for (std::size_t k = 0; k < images.size(); ++k)
    EXPECT_TRUE(ReadFile(images[k]) == before[k]) << "diskette " << k + 1 << " changed";
}

}  // namespace
}  // namespace vantrel
