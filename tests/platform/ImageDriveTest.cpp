// The image drive on real images made by mtools: what it reads from an
// image's FAT agrees with mtools' own view, the user's mtools settings change
// nothing, copies never replace what they must not, and the letter of an
// image drive is kept from volumes mounted later.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageDrive.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/DriveTable.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// What a shell command prints.
std::string Output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    ::pclose(pipe);
  }
  return text;
}

// Sets HOME for the test's length: mtools reads ~/.mtoolsrc from there.
class HomeWithMtoolsrc {
 public:
  explicit HomeWithMtoolsrc(const std::string& settings) {
    if (const char* home = std::getenv("HOME")) saved_ = home;
    WriteFile(home_ / ".mtoolsrc", settings);
    ::setenv("HOME", home_.path.c_str(), 1);
  }
  ~HomeWithMtoolsrc() {
    if (saved_.empty())
      ::unsetenv("HOME");
    else
      ::setenv("HOME", saved_.c_str(), 1);
  }
  const TempDir& Home() const { return home_; }

 private:
  TempDir home_;
  std::string saved_;
};

class ImageDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v mcopy >/dev/null"), 0) << "mtools is needed";
  }
  std::string Image(const std::string& name) const { return folder / name; }
  std::string Mtools(const std::string& command) const {
    return Output("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 " + command + " 2>&1");
  }

  ChildProcessHost host;
  TempDir folder;
  TempDir source;
};

TEST_F(ImageDriveTest, BrokenUserMtoolsrc_ChangesNothing) {
  // mtools stops at a line it does not know; a drive that read this file
  // could make no image at all.
  const HomeWithMtoolsrc home("this is no mtools setting\nmtools_no_vfat=1\n");
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  WriteFile(source / "A long name.txt", "long");
  ASSERT_TRUE(
      drive.Copy(source / "A long name.txt", "A long name.txt", CopyMode::NewFileOnly).ok());
  EXPECT_NE(Mtools("HOME=/nonexistent mdir -i " + Image(made.name) + " ::").find("A long name.txt"),
            std::string::npos)
      << "long names are written whatever the user's settings say";
}

TEST_F(ImageDriveTest, FatReading_AgreesWithMtoolsAboutNamesSizesAndFreeBytes) {
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  EXPECT_EQ(made.name, "DSKA0000.IMG");
  const RawDiskSpace empty = drive.Space();
  EXPECT_EQ(empty.freeClusters * empty.bytesPerSector * empty.sectorsPerCluster, 1'457'664u);
  EXPECT_EQ(empty.totalClusters, 2847u);

  const std::vector<std::pair<std::string, std::string>> files = {
      {"README.TXT", std::string(700, 'r')},
      {"lower.txt", "lower case"},
      {"A name much longer than thirteen characters.data", std::string(5'000, 'l')},
      {"Ünïcode.txt", "accents"},
      {"zero", ""},
  };
  for (const auto& [name, content] : files) {
    WriteFile(source / name, content);
    const Outcome copied = drive.Copy(source / name, name, CopyMode::NewFileOnly);
    ASSERT_TRUE(copied.ok()) << name << ": " << copied.reason;
  }
  const FatImage image = ReadFatImage(Image(made.name));
  ASSERT_TRUE(image.ok) << image.problem;
  ASSERT_EQ(image.root.size(), files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    EXPECT_EQ(image.root[k].name, files[k].first);
    EXPECT_EQ(image.root[k].size, files[k].second.size());
    EXPECT_TRUE(image.root[k].ordinaryFile);
  }
  // Times as the run compares them: the modification time of the source (FAT
  // keeps two-second steps), the creation time that of the copy.
  const auto now = static_cast<std::int64_t>(std::time(nullptr)) * 1'000'000'000;
  for (const FatRootEntry& entry : image.root) {
    const auto sourceTime = std::filesystem::last_write_time(source / entry.name);
    const auto sourceNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::file_clock::to_sys(sourceTime).time_since_epoch())
                              .count();
    EXPECT_LE(std::abs(entry.modified - sourceNs), 2'000'000'000) << entry.name;
    EXPECT_LE(std::abs(entry.created - now), 3'000'000'000) << entry.name;
  }
  const std::string listing = Mtools("mdir -i " + Image(made.name) + " ::");
  const RawDiskSpace space = drive.Space();
  std::string freeBytes = std::to_string(space.freeClusters * space.bytesPerSector);
  for (int at = static_cast<int>(freeBytes.size()) - 3; at > 0; at -= 3)
    freeBytes.insert(static_cast<std::size_t>(at), " ");
  EXPECT_NE(listing.find(freeBytes + " bytes free"), std::string::npos) << freeBytes << " in\n"
                                                                        << listing;
  EXPECT_EQ(image.freeRootEntries, 224u - 1 - 1 - 5 - 2 - 1) << listing;
}

TEST_F(ImageDriveTest, NewFileOnly_NeverReplacesANameThatDiffersOnlyInCase) {
  ImageDrive drive(folder.path, host);
  ASSERT_TRUE(drive.MakeDiskette().outcome.ok());
  WriteFile(source / "notes.txt", "first");
  WriteFile(source / "NOTES.TXT", "second");
  ASSERT_TRUE(drive.Copy(source / "notes.txt", "notes.txt", CopyMode::NewFileOnly).ok());

  const Outcome clash = drive.Copy(source / "NOTES.TXT", "NOTES.TXT", CopyMode::NewFileOnly);

  EXPECT_EQ(clash.error, err::kFileAlreadyExists);
  EXPECT_TRUE(drive.Verify(source / "notes.txt", "notes.txt").ok()) << "the first copy is kept";
  EXPECT_EQ(drive.Verify(source / "NOTES.TXT", "notes.txt").error, err::kDeviceIo)
      << "a read-back that differs is found";
}

TEST_F(ImageDriveTest, Numbering_GoesOnAfterTheHighestImageAndLeavesOtherFilesAlone) {
  WriteFile(folder / "dska0004.img", "someone else's");
  WriteFile(folder / "DSKA0001.IMG", "older");
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  EXPECT_EQ(made.name, "DSKA0005.IMG");
  EXPECT_EQ(ReadFile(folder / "dska0004.img"), "someone else's");
  EXPECT_EQ(ReadFile(folder / "DSKA0001.IMG"), "older");
}

TEST_F(ImageDriveTest, NewZeroFile_IsWrittenInFullAndNeverOpensAFileThatIsThere) {
  const NewFile made = host.MakeZeroFile(folder / "DSKA0000.IMG", kImageBytes);
  ASSERT_TRUE(made.made && made.outcome.ok()) << made.outcome.reason;
  EXPECT_EQ(ReadFile(folder / "DSKA0000.IMG"), std::string(kImageBytes, '\0'));

  WriteFile(folder / "DSKA0001.IMG", "someone else's");
  ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "DSKA0002.IMG").c_str()), 0);
  for (const char* name : {"DSKA0001.IMG", "DSKA0002.IMG"}) {
    const NewFile taken = host.MakeZeroFile(folder / name, kImageBytes);
    EXPECT_FALSE(taken.made) << name;
    EXPECT_EQ(taken.outcome.error, err::kFileAlreadyExists) << name;
  }
  EXPECT_EQ(ReadFile(folder / "DSKA0001.IMG"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere")) << "a link is not written through";
}

TEST_F(ImageDriveTest, DeleteAndDeleteMatching_RemoveOnlyWhatIsNamed) {
  ImageDrive drive(folder.path, host);
  ASSERT_TRUE(drive.MakeDiskette().outcome.ok());
  for (const char* name : {"a.txt", "b.txt", "c.dat"}) {
    WriteFile(source / name, name);
    ASSERT_TRUE(drive.Copy(source / name, name, CopyMode::NewFileOnly).ok());
  }
  EXPECT_TRUE(drive.Delete("A.TXT").ok());
  EXPECT_EQ(drive.Delete("a.txt").error, err::kFileNotFound);
  EXPECT_TRUE(drive.DeleteMatching("*.DAT").ok());
  EXPECT_EQ(drive.Matching("*.*"), std::vector<std::string>{"b.txt"});
}

struct NameCase {
  const char* name;
  bool fits;
};
class FatNames : public ::testing::TestWithParam<NameCase> {};
TEST_P(FatNames, AreTakenOnlyWhenAFatDisketteCanHoldThem) {
  EXPECT_EQ(FitsFatName(GetParam().name), GetParam().fits) << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(Names, FatNames,
                         ::testing::Values(NameCase{"REPORT.TXT", true},
                                           NameCase{"a long name with spaces.doc", true},
                                           NameCase{"-dash", true}, NameCase{"Ünïcode", true},
                                           NameCase{"what?.txt", false}, NameCase{"a:b", false},
                                           NameCase{"pipe|name", false}, NameCase{"star*", false},
                                           NameCase{"quote\"", false}, NameCase{"trailing.", false},
                                           NameCase{"trailing ", false},
                                           NameCase{"tab\there", false}, NameCase{"CON", false},
                                           NameCase{"com1", false}, NameCase{"nul.txt", true},
                                           NameCase{"CONSOLE", true}, NameCase{"", false}));

TEST(ImageDriveLetter, ReservedLetter_IsNotGivenToAVolumeMountedLater) {
  DriveTable table([](const Mount&) { return DriveTable::VolumeFacts{100'000'000'000, true}; });
  const auto mounts = [](const std::vector<std::string>& points) {
    std::vector<Mount> table;
    int id = 20;
    for (const std::string& point : points)
      table.push_back({point, "/dev/sd" + std::to_string(id++), "ext4"});
    return table;
  };
  table.Update(mounts({"/", "/home"}));
  EXPECT_EQ(table.ReserveLetter(), 'e');
  table.Update(mounts({"/", "/home", "/media/usb"}));
  ASSERT_EQ(table.Entries().size(), 3u);
  EXPECT_EQ(table.Entries()[2].text, "f: [/media/usb]");
  EXPECT_FALSE(table.MountPoint('e').has_value());
}

}  // namespace
}  // namespace vantrel
