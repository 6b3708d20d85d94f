// A set read back from real vfat diskettes, in the test guest: the user
// puts them in in the order 3, 1, 1 again, another set's diskette, 2, and
// then says there are no more. Every file is gathered byte for byte, the
// diskette put in twice and the other set's are named and skipped, and no
// diskette's bytes change: the program only reads them. The host checks
// that last, once the guest is gone: each disk's bytes as the set left
// them are kept in the share beside the disk (diskN.img.orig), and the
// host compares them with the disk itself (check-diskettes.sh).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BitwiseCrc32.h"
#include "ScratchFiles.h"
#include "VfatDrive.h"
#include "app/gather/DriveSource.h"
#include "app/gather/Gathering.h"
#include "app/set/JoinScript.h"
#include "app/set/SetContentsFormats.h"
#include "media/MediaDrives.h"
#include "platform/images/SetFolders.h"

namespace vantrel {
namespace {

using testing::Box;
using testing::Crc32Of;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::VfatDrive;
using testing::WriteFile;

constexpr std::size_t kDiskettes = 4;

SetFile Listed(const std::string& name, const std::string& bytes) {
  SetFile file;
  file.name = name;
  file.size = static_cast<std::int64_t>(bytes.size());
  file.crc32 = Crc32Of(bytes);
  return file;
}

TEST(GatherVfatTest, ThreeDiskettesInTheOrder3_1_1Again_AnotherSet_2_GatheredAndLeftUnchanged) {
  VfatDrive drive;
  const std::string problem = drive.Problem(kDiskettes);
  ASSERT_TRUE(problem.empty()) << problem;

  // The set: a letter on each diskette, and a file in three parts, one on
  // each, with its batch and check files on the last.
  std::mt19937 random(36);
  const std::string large = RandomBytes(random, 3'000'000);
  const std::size_t cut[] = {0, 1'000'000, 2'100'000, 3'000'000};
  DisketteSet set;
  set.name = "Tax";
  std::map<std::string, std::string> sources = {{"Game Archive.zip", large}};
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string label = "TAX " + std::to_string(k + 1);
    ASSERT_EQ(drive.Format(k, 0x7A000000u + static_cast<std::uint32_t>(k), label), "");
    SetDiskette diskette{static_cast<int>(k) + 1, "", label, 0x7A000000u + k, std::nullopt, {}};
    const std::string letter = "Brief für Ann " + std::to_string(k + 1) + ".txt";
    sources[letter] = RandomBytes(random, 20'000 + 1000 * k);
    std::map<std::string, std::string> files = {{letter, sources[letter]}};
    SetFile part =
        Listed("GAMEARCH.00" + std::to_string(k + 1), large.substr(cut[k], cut[k + 1] - cut[k]));
    part.sourceName = "Game Archive.zip";
    part.part = static_cast<int>(k) + 1;
    part.parts = 3;
    files[part.name] = large.substr(cut[k], cut[k + 1] - cut[k]);
    diskette.files = {Listed(letter, sources[letter]), part};
    if (k == 2) {
      const std::string check = CheckFileText("Game Archive.zip", 3'000'000, Crc32Of(large));
      SetFile checkFile = Listed("GAMEARCH.CRC", check);
      checkFile.sourceName = "Game Archive.zip";
      checkFile.joins = true;
      files["GAMEARCH.CRC"] = check;
      diskette.files.push_back(checkFile);
    }
    ASSERT_EQ(drive.Insert(k), "");
    for (const auto& [name, bytes] : files) WriteFile(drive.mountPoint + "/" + name, bytes);
    ASSERT_EQ(drive.TakeOut(), "");
    set.diskettes.push_back(diskette);
  }
  ASSERT_EQ(drive.Format(3, 0x0BADF00Du, "PHOTOS 1"), "");
  ASSERT_EQ(drive.Insert(3), "");
  WriteFile(drive.mountPoint + "/cat.jpg", "meow");
  ASSERT_EQ(drive.TakeOut(), "");

  const char* const devices = std::getenv("VANTREL_GUEST_DISKS");
  ASSERT_NE(devices, nullptr);
  std::vector<std::string> names;
  {
    std::istringstream words(devices);
    for (std::string name; words >> name;) names.push_back(name);
  }
  const char* const share = std::getenv("VANTREL_GUEST_SHARE");
  ASSERT_NE(share, nullptr);
  {
    std::filesystem::create_directories(std::string(share) + "/runs/gather");
    std::ofstream manifest(std::string(share) + "/runs/gather/diskettes.txt");
    for (std::size_t k = 0; k < kDiskettes; ++k) {
      const std::string disk = "disk" + std::to_string(k + 1) + ".img";
      WriteFile(std::string(share) + "/" + disk + ".orig", ReadFile(names[k]));
      manifest << "same " << disk << "\n";
    }
    ASSERT_TRUE(manifest.good());
  }

  // Diskette 3 is in the drive when the window is opened; each prompt
  // after the first puts the next one in.
  ASSERT_EQ(drive.Insert(2), "");
  testing::AnsweringPlatform platform;
  const std::string driveText = testing::DriveTextAt(platform, drive.mountPoint);
  ASSERT_FALSE(driveText.empty());
  const std::vector<std::size_t> order = {0, 0, 3, 1};
  std::size_t next = 0;
  int prompts = 0;
  std::vector<std::string> told;
  platform.answer = [&](const Box& box) {
    if (box.text.starts_with("Insert any diskette")) {
      if (prompts++ == 0) return mb::kIdOk;
      if (drive.InDrive()) {
        EXPECT_EQ(drive.TakeOut(), "");
      }
      if (next == order.size()) return mb::kIdCancel;
      EXPECT_EQ(drive.Insert(order[next++]), "");
      return mb::kIdOk;
    }
    told.push_back(box.text);
    return mb::kIdOk;
  };
  PlatformDisketteReader reader(platform, driveText.substr(0, 2) + "\\");
  DriveSource source(reader, driveText.substr(0, 2));
  TempDir into;
  IntoFolder folder(into.path);
  const GatherReport report = GatherSet(source, ReadSetReference(ContentsAsText(set)), &folder);
  if (drive.InDrive()) {
    EXPECT_EQ(drive.TakeOut(), "");
  }
  const std::string text = GatherReportText(report);
  SCOPED_TRACE(text);

  EXPECT_TRUE(report.AllWell());
  EXPECT_EQ(report.diskettesRead, 3);
  EXPECT_EQ(prompts, 6) << "3, 1, 1 again, the other set's, 2, and no more";
  EXPECT_EQ(
      told,
      (std::vector<std::string>{
          "The diskette of serial 7A00-0000 was skipped: it was read already.",
          "The diskette of serial 0BAD-F00D was skipped: it is not a diskette of this set."}));
  for (const auto& [name, bytes] : sources)
    EXPECT_TRUE(ReadFile(into / name) == bytes) << name << " not gathered byte for byte";
  EXPECT_EQ(testing::RegularFilesIn(into.path).size(), sources.size());
}

}  // namespace
}  // namespace vantrel
