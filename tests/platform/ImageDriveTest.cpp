// The image drive on real images made by mtools: what it reads from an
// image's FAT agrees with mtools' own view, the user's mtools settings change
// nothing, copies never replace what they must not, and the letter of an
// image drive is kept from volumes mounted later.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BitwiseCrc32.h"
#include "ScratchFiles.h"
#include "platform/images/FatImage.h"
#include "platform/images/FatText.h"
#include "platform/images/ImageDrive.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/DriveTable.h"

namespace vantrel {
namespace {

using testing::Crc32Of;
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
      // 8.3 names whose letters lie beyond ASCII, in mtools' code page;
      // the first also with the lower-case flags and no long name.
      {"café.txt", "one entry"},
      {"ÄRGER.TXT", "one entry"},
  };
  const auto yearAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const auto& [name, content] : files) {
    WriteFile(source / name, content);
    std::filesystem::last_write_time(source / name, yearAgo);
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
  // keeps two-second steps), the creation time that of the copy, as a
  // system's copy onto FAT would have them.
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
  EXPECT_EQ(image.freeRootEntries, 224u - 1 - 1 - 5 - 2 - 1 - 1 - 1) << listing;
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

// The images a list of contents names were moved away, the list stayed: a
// new image never takes a number that list covers, and the list is left
// as it was.
TEST_F(ImageDriveTest, Numbering_GoesOnAfterTheImagesThatContentsListsLeftInTheFolderCover) {
  const struct {
    std::vector<std::string> left;
    std::string next;
  } cases[] = {
      {{"DSKA0000.TXT"}, "DSKA0001.IMG"},
      {{"dska0002-0005.txt", "DSKA0001.IMG"}, "DSKA0006.IMG"},
      {{"DSKA0003-0009 (2).TXT"}, "DSKA0010.IMG"},
      {{"DSKA0000-0001.TXT", "DSKA0007.IMG"}, "DSKA0008.IMG"},
      {{"DSKA00.TXT", "DSKA0004x.TXT", "notes DSKA0009.TXT"}, "DSKA0000.IMG"},
  };
  for (const auto& c : cases) {
    TempDir scratch;
    for (const std::string& name : c.left) WriteFile(scratch / name, "the user's: " + name);
    ImageDrive drive(scratch.path, host);
    const NewDiskette made = drive.MakeDiskette();
    ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
    EXPECT_EQ(made.name, c.next) << c.left.front();
    for (const std::string& name : c.left)
      EXPECT_EQ(ReadFile(scratch / name), "the user's: " + name);
  }
}

// DOS and emulators tell diskettes apart by serial: each image of a run,
// and of a run made before in the folder, has one of its own, and the
// label it was given both in its boot sector and in its root, as minfo and
// mlabel read them; fsck.fat finds nothing to mend.
TEST_F(ImageDriveTest, EachImage_HasASerialOfItsOwnAndItsLabelInBootSectorAndRoot) {
  ASSERT_EQ(std::system("command -v fsck.fat >/dev/null"), 0) << "dosfstools is needed";
  std::vector<std::string> images;
  for (const char* label : {"SRC 1", "SRC 2"}) {
    ImageDrive earlier(folder.path, host);
    images.push_back(earlier.MakeDiskette(label).name);
    earlier.RunOver();
  }
  ImageDrive drive(folder.path, host);
  for (const char* label : {"SRC 1", "SRC 2", "GAME ARC 12"}) {
    const NewDiskette made = drive.MakeDiskette(label);
    ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
    images.push_back(made.name);
    EXPECT_EQ(drive.Label(), label);
  }
  const auto serialOf = [&](const std::string& image) {
    const std::string info = Mtools("minfo -i " + Image(image) + " ::");
    const std::size_t at = info.find("serial number: ");
    return at == std::string::npos ? std::string() : info.substr(at + 15, 8);
  };
  std::vector<std::string> serials;
  for (const std::string& image : images) {
    serials.push_back(serialOf(image));
    EXPECT_EQ(serials.back().size(), 8u) << image << " has a DOS 4 boot sector with a serial";
    EXPECT_EQ(Output("fsck.fat -n " + Image(image) + " >/dev/null 2>&1; echo $?"), "0\n") << image;
  }
  char shown[9];
  std::snprintf(shown, sizeof shown, "%08X", drive.Serial().value_or(0));
  EXPECT_EQ(serials.back(), shown) << "the drive reads the serial minfo shows";
  std::vector<std::string> sorted = serials;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << "no two images of the folder share a serial";

  const std::string last = Image(images.back());
  EXPECT_NE(Mtools("minfo -i " + last + " ::").find("disk label=\"GAME ARC 12\""),
            std::string::npos)
      << "the boot sector's label";
  EXPECT_EQ(Mtools("mlabel -i " + last + " -s ::"), " Volume label is GAME ARC 12\n")
      << "the root's label entry";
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
  // mtools reads [1] as a pattern that a1.txt matches.
  for (const char* name : {"a.txt", "b.txt", "c.dat", "a1.txt", "a[1].txt"}) {
    WriteFile(source / name, name);
    ASSERT_TRUE(drive.Copy(source / name, name, CopyMode::NewFileOnly).ok());
  }
  EXPECT_TRUE(drive.Delete("A.TXT").ok());
  EXPECT_EQ(drive.Delete("a.txt").error, err::kFileNotFound);
  EXPECT_TRUE(drive.DeleteMatching("*.DAT").ok());
  EXPECT_TRUE(drive.Delete("a[1].txt").ok());
  EXPECT_EQ(drive.Matching("*.*"), (std::vector<std::string>{"b.txt", "a1.txt"}));
  EXPECT_TRUE(drive.Verify(source / "a1.txt", "a1.txt").ok()) << "a1.txt is kept whole";
}

// The drive keeps its last reading of an image while the image's table and
// root stay the same: what another program changes in between is seen.
TEST_F(ImageDriveTest, ImageChangedByAnotherProgram_IsReadAnew) {
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  WriteFile(source / "kept.txt", "kept");
  WriteFile(source / "outside.txt", std::string(3000, 'o'));
  ASSERT_TRUE(drive.Copy(source / "kept.txt", "kept.txt", CopyMode::NewFileOnly).ok());
  const std::uint64_t freeBefore = drive.Space().freeClusters;
  ASSERT_TRUE(drive.Size("kept.txt").error == err::kNone);

  Mtools("mcopy -i " + Image(made.name) + " " + (source / "outside.txt") +
         " ::OUTSIDE.TXT && mdel -i " + Image(made.name) + " ::kept.txt");

  EXPECT_EQ(drive.Size("kept.txt").error, err::kFileNotFound);
  EXPECT_EQ(drive.Size("OUTSIDE.TXT").size, 3000);
  EXPECT_EQ(drive.Space().freeClusters, freeBefore + 1 - 6);
  EXPECT_EQ(drive.Matching("*.*"), std::vector<std::string>{"OUTSIDE.TXT"});
  EXPECT_TRUE(drive.Copy(source / "kept.txt", "kept.txt", CopyMode::NewFileOnly).ok())
      << "its name is free again";
}

// A copy's CRC-32 is read from its clusters on the image, in the order of
// its chain, also where the chain jumps over another file's clusters.
TEST_F(ImageDriveTest, CrcOfACopyWhoseClustersAreNotInARow_IsTheCrcOfItsBytes) {
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  WriteFile(source / "first.bin", std::string(1500, '1'));
  WriteFile(source / "between.bin", std::string(700, '2'));
  WriteFile(source / "spread.bin", bytes);
  ASSERT_TRUE(drive.Copy(source / "first.bin", "first.bin", CopyMode::NewFileOnly).ok());
  ASSERT_TRUE(drive.Copy(source / "between.bin", "between.bin", CopyMode::NewFileOnly).ok());
  ASSERT_TRUE(drive.Delete("first.bin").ok());

  ASSERT_TRUE(drive.Copy(source / "spread.bin", "spread.bin", CopyMode::NewFileOnly).ok());

  const FatImage image = ReadFatImage(Image(made.name));
  const FatRootEntry* spread = image.Find("spread.bin");
  ASSERT_NE(spread, nullptr);
  bool jumps = false;
  std::uint32_t cluster = spread->firstCluster;
  for (int k = 1; k < 10; ++k) {
    const std::uint32_t next = image.NextCluster(cluster);
    jumps = jumps || next != cluster + 1;
    cluster = next;
  }
  ASSERT_TRUE(jumps) << "the copy's clusters lie in a row: the case is not made";
  EXPECT_EQ(drive.LastCopyCrc32(), Crc32Of(bytes));
  EXPECT_EQ(FileCrc32(Image(made.name), image, *spread), Crc32Of(bytes));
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
                                           NameCase{"com1", false}, NameCase{"nul.txt", false},
                                           NameCase{"AUX.C", false}, NameCase{"lpt3.tar.gz", false},
                                           NameCase{"con .txt", false}, NameCase{"CONSOLE", true},
                                           NameCase{"nul_.txt", true}, NameCase{"com10.txt", true},
                                           NameCase{"café.txt", true}, NameCase{"日本語.txt", true},
                                           NameCase{"smile \U0001F600.txt", false},
                                           NameCase{"\xFF\xFE.txt", false}, NameCase{"", false}));

struct FoldPair {
  const char* a;
  const char* b;
  bool alike;
};
class FatFolding : public ::testing::TestWithParam<FoldPair> {};
TEST_P(FatFolding, NamesFoldAlikeExactlyWhenFatTakesThemForOne) {
  EXPECT_EQ(FoldCase(GetParam().a) == FoldCase(GetParam().b), GetParam().alike)
      << GetParam().a << " and " << GetParam().b;
}
INSTANTIATE_TEST_SUITE_P(
    Names, FatFolding,
    ::testing::Values(FoldPair{"notes.TXT", "NOTES.txt", true},
                      FoldPair{"ärger.txt", "ÄRGER.TXT", true},
                      FoldPair{"Ärger.txt", "ärger.txt", true}, FoldPair{"café", "CAFÉ", true},
                      FoldPair{"ψυχή", "ΨΥΧΉ", true}, FoldPair{"жук", "ЖУК", true},
                      FoldPair{"ärger.txt", "arger.txt", false}, FoldPair{"café", "cafe", false},
                      FoldPair{"a.txt", "b.txt", false}));

// The system's image host that keeps the name of each tool it starts.
class ToolLog : public ChildProcessHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    tools.push_back(arguments[0]);
    return ChildProcessHost::Run(arguments, environment, workingFolder, timeLimit);
  }
  std::vector<std::string> tools;
};

// Names beyond ASCII and beyond the Basic Multilingual Plane: each lands once
// under its own name, as this program and mtools both read it, or is
// refused before any tool runs, as FitsFatName said; a name that FAT takes
// for one already there waits. Among them names that mtools, making up the
// short name itself, spelled another way in its code page (česky.txt as
// cesky.txt, €uro.txt), and pairs of a name and one spelled like it, on
// which it looped for ever. Each case names its files in the order they are
// copied, with the error each copy must give (0: copied).
struct NamesCase {
  std::vector<std::pair<std::string, int>> copies;
};
class ImageNames : public ImageDriveTest, public ::testing::WithParamInterface<NamesCase> {};
TEST_P(ImageNames, EachLandsOnceUnderItsOwnNameOrIsRefusedAndNothingElseIsWritten) {
  ToolLog log;
  ImageDrive drive(folder.path, log);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  std::vector<std::string> copied;
  for (const auto& [name, error] : GetParam().copies) {
    WriteFile(source / name, "content of " + name);
    const std::size_t toolsBefore = log.tools.size();
    const Outcome outcome = drive.Copy(source / name, name, CopyMode::NewFileOnly);
    EXPECT_EQ(outcome.error, error) << name << ": " << outcome.reason;
    EXPECT_EQ(FitsFatName(name), outcome.error != err::kBadFileName)
        << name << ": the check and the copy disagree";
    if (outcome.error == err::kBadFileName) {
      EXPECT_EQ(outcome.reason, "A FAT diskette cannot hold the name " + name);
      EXPECT_EQ(log.tools.size(), toolsBefore) << name << " is refused before any tool runs";
    }
    if (outcome.ok()) copied.push_back(name);
  }

  std::vector<std::string> read;
  for (const FatRootEntry& entry : ReadFatImage(Image(made.name)).root) read.push_back(entry.name);
  EXPECT_EQ(read, copied) << "as this program reads the image";
  // As mtools reads it: each file found by its name, and no other file.
  // (mtools' own listing lower-cases only the ASCII letters of an 8.3 name
  // with the lower-case flags, "cafÉ.txt", where FAT readers show café.txt.)
  for (const std::string& name : copied) {
    EXPECT_EQ(Mtools("mtype -i " + Image(made.name) + " '::" + name + "'"), "content of " + name)
        << name;
  }
  const std::string listing = Mtools("mdir -i " + Image(made.name) + " ::");
  EXPECT_NE(listing.find(copied.empty() ? "No files"
                                        : "        " + std::to_string(copied.size()) + " file"),
            std::string::npos)
      << listing;
  EXPECT_EQ(std::system(("fsck.fat -n " + Image(made.name) + " >/dev/null").c_str()), 0);
}
INSTANTIATE_TEST_SUITE_P(
    Names, ImageNames,
    ::testing::Values(
        NamesCase{{{"café.txt", 0}}}, NamesCase{{{"ÄRGER.TXT", 0}}}, NamesCase{{{"é.TXT", 0}}},
        NamesCase{{{"naïve résumé.doc", 0}, {"日本語.txt", 0}}},
        NamesCase{{{"Ärger.txt", 0}, {"ärger.txt", err::kFileAlreadyExists}}},
        NamesCase{{{"ÄRGER.TXT", 0}, {"ärger.txt", err::kFileAlreadyExists}}},
        NamesCase{{{"café.txt", 0}, {"CAFÉ.TXT", err::kFileAlreadyExists}}},
        NamesCase{{{"smile \U0001F600.txt", err::kBadFileName}, {"smile.txt", 0}}},
        NamesCase{{{"NUL.TXT", err::kBadFileName}, {"aux.c", err::kBadFileName}}},
        NamesCase{{{"česky.txt", 0}, {"€uro.txt", 0}, {"ǆ.TXT", 0}}},
        NamesCase{{{"cesky.txt", 0}, {"česky.txt", 0}}},
        NamesCase{{{"česky.txt", 0}, {"cesky.txt", 0}}}, NamesCase{{{"o.txt", 0}, {"ő.txt", 0}}},
        NamesCase{{{"y.txt", 0}, {"ÿ.txt", 0}}}, NamesCase{{{"d.txt", 0}, {"ǆ.TXT", 0}}},
        NamesCase{{{"ı.txt", 0}, {"I.TXT", err::kFileAlreadyExists}}},
        NamesCase{{{"Long file name.txt", 0},
                   {"LONGFI~1.TXT", err::kFileAlreadyExists},
                   {"long FILE name.TXT", err::kFileAlreadyExists}}}));

// The 8.3 names the program makes read the same in code page 437, which DOS
// and DOSBox use unless told otherwise, as in code page 850, which mtools
// uses: a capital that 437 lacks or keeps elsewhere (Ï, Ó, Ø) stands as its
// plain letter, one that both keep in one place (É, Ü, Ñ) stays, and a name
// that needs such a change is kept whole in its long name. The short name
// the drive gives for each file, which the set's list shows, is the one mdir
// lists under either code page. Files are copied in the order given.
TEST_F(ImageDriveTest, ShortNamesItMakes_ReadTheSameInCodePages437And850) {
  struct Named {
    std::string name;
    std::string shortName;  // as the drive reports it
    bool alone = false;     // an 8.3 entry holds the name with no long name
  };
  const std::vector<Named> files = {
      {"naïve résumé.txt", "NAIVER~1.TXT"}, {"NAIVE~1.TXT", "NAIVE~1.TXT", true},
      {"NAÏVE.TXT", "NAIVE~2.TXT"},  // held by no 8.3 entry alone; ~1 is taken
      {"café.txt", "CAFÉ.TXT", true},       {"Ünïcode Brief.txt", "ÜNICOD~1.TXT"},
      {"canción.txt", "CANCIO~1.TXT"},      {"ØRE.TXT", "ORE~1.TXT"},
      {"año.txt", "AÑO.TXT", true},         {"crème brûlée.doc", "CREMEB~1.DOC"},
      {"Þing ×2.txt", "_ING_2~1.TXT"},      {"česky.txt", "CESKY~1.TXT"},
  };
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  for (const Named& file : files) {
    WriteFile(source / file.name, file.name);
    ASSERT_TRUE(drive.Copy(source / file.name, file.name, CopyMode::NewFileOnly).ok()) << file.name;
    const std::optional<DirectoryEntry> entry = drive.Entry(file.name);
    ASSERT_TRUE(entry.has_value()) << file.name;
    EXPECT_EQ(entry->shortName, file.shortName) << file.name;
  }

  // mdir's line for a file: the 8.3 name's base padded to 8 characters, its
  // extension, ... and the long name last, if it has one. (A name in small
  // letters that the entry holds with the lower-case flags mdir shows as it is.)
  const auto mdirName = [](const std::string& name) {
    const std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::size_t characters = 0;
    for (const char c : base) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return base + std::string(8 - characters, ' ') + " " + name.substr(dot + 1);
  };
  const TempDir settings;
  for (const char* codePage : {"437", "850"}) {
    SCOPED_TRACE(std::string("code page ") + codePage);
    WriteFile(settings / "mtoolsrc", std::string("default_codepage=") + codePage + "\n");
    const std::string listing =
        Mtools("MTOOLSRC=" + (settings / "mtoolsrc") + " mdir -i " + Image(made.name) + " ::");
    for (const Named& file : files) {
      const std::string expected = file.alone && file.name != file.shortName
                                       ? mdirName(file.name)
                                       : mdirName(file.shortName) + " ";
      const std::string tail = file.alone ? "" : "  " + file.name;
      bool found = false;
      std::istringstream lines(listing);
      for (std::string line; std::getline(lines, line);)
        found = found || (line.starts_with(expected) && line.ends_with(tail));
      EXPECT_TRUE(found) << file.name << " as " << file.shortName << " in\n" << listing;
    }
  }
}

// A host whose copy tool does its work and then reports a failure.
class CopyThenFail : public ChildProcessHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    ToolRun run = ChildProcessHost::Run(arguments, environment, workingFolder, timeLimit);
    if (arguments[0] == "mcopy" && arguments.back().starts_with("::")) run.exitCode = 1;
    return run;
  }
};

TEST_F(ImageDriveTest, CopyToolWritesAndThenFails_TheCopyFailsAndTheImageHoldsNoSuchFile) {
  CopyThenFail failing;
  ImageDrive drive(folder.path, failing);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  WriteFile(source / "report.txt", std::string(3'000, 'r'));
  WriteFile(source / "A long name.txt", "long");

  // Each copied twice, as Retry would.
  for (const char* name : {"report.txt", "report.txt", "A long name.txt", "A long name.txt"})
    EXPECT_FALSE(drive.Copy(source / name, name, CopyMode::NewFileOnly).ok()) << name;

  EXPECT_TRUE(drive.List().entries.empty());
  EXPECT_NE(Mtools("mdir -i " + Image(made.name) + " ::").find("No files"), std::string::npos);
  const RawDiskSpace space = drive.Space();
  EXPECT_EQ(space.freeClusters, space.totalClusters) << "no cluster stays taken";
  EXPECT_EQ(std::system(("fsck.fat -n " + Image(made.name) + " >/dev/null").c_str()), 0);
}

// A host whose copy tool is killed half way through a file's data: mcopy
// reads the source from a pipe that the host fills halfway, then kills it.
class KilledMidCopy : public ChildProcessHost {
 public:
  explicit KilledMidCopy(std::string fifo) : fifo_(std::move(fifo)) {}
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    if (arguments[0] != "mcopy" || !arguments.back().starts_with("::"))
      return ChildProcessHost::Run(arguments, environment, workingFolder, timeLimit);
    std::vector<std::string> changed = arguments;
    changed[changed.size() - 2] = fifo_;
    std::vector<char*> argv, envp;
    for (std::string& argument : changed) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, "mcopy", nullptr, nullptr, argv.data(), envp.data()) != 0)
      return {false, -1, "mcopy could not be started"};
    const int pipe = ::open(fifo_.c_str(), O_WRONLY);
    const std::string half(500'000, 'h');
    // The pipe holds 64 KiB: most of this has been read by mcopy once written.
    const bool written =
        pipe >= 0 && ::write(pipe, half.data(), half.size()) == static_cast<ssize_t>(half.size());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (pipe >= 0) ::close(pipe);
    killed = written && WIFSIGNALED(status);
    return {true, -1, ""};
  }
  bool killed = false;

 private:
  std::string fifo_;
};

TEST_F(ImageDriveTest, CopyToolKilledMidFile_LeavesNoFileOfThatNameAndNoTakenClusters) {
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
  KilledMidCopy killing(source / "pipe");
  ImageDrive drive(folder.path, killing);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  WriteFile(source / "BIG.DAT", std::string(1'000'000, 'b'));

  EXPECT_FALSE(drive.Copy(source / "BIG.DAT", "BIG.DAT", CopyMode::NewFileOnly).ok());

  ASSERT_TRUE(killing.killed) << "mcopy was not killed half way";
  EXPECT_TRUE(drive.List().entries.empty());
  const RawDiskSpace space = drive.Space();
  EXPECT_EQ(space.freeClusters, space.totalClusters);
  EXPECT_EQ(std::system(("fsck.fat -n " + Image(made.name) + " >/dev/null").c_str()), 0);
}

TEST_F(ImageDriveTest, OneRunAtATime_ASecondDriveOnTheFolderMakesNoImageUntilTheFirstRunIsOver) {
  ImageDrive first(folder.path, host);
  ImageDrive second(folder.path, host);
  ASSERT_EQ(first.MakeDiskette().name, "DSKA0000.IMG");

  const NewDiskette refused = second.MakeDiskette();
  EXPECT_EQ(refused.outcome.error, err::kPathFileAccess);
  EXPECT_EQ(refused.outcome.reason, "another run of VANTREL is writing diskette images into " +
                                        folder.path + " now; try again when it is over");
  EXPECT_EQ(first.MakeDiskette().name, "DSKA0001.IMG") << "the first run goes on";
  first.RunOver();
  EXPECT_EQ(second.MakeDiskette().name, "DSKA0002.IMG");
  EXPECT_FALSE(first.MakeDiskette().outcome.ok()) << "now the second run holds the folder";
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path))
    ++files;
  EXPECT_EQ(files, 3u) << "nothing else is left in the folder";
}

// A part's copy changed in the image between its copy and its read-back,
// as on a bad medium under the image folder: one that grew past its range
// (the source's next bytes, or bytes of no source) would join into a longer
// file; one cut short or changed inside would join into another. Each reads
// back as differing; the exact bytes put back read back equal again.
TEST_F(ImageDriveTest, PartChangedInTheImageBeforeItsReadBack_ReadsBackAsDifferingFromItsRange) {
  ImageDrive drive(folder.path, host);
  const NewDiskette made = drive.MakeDiskette();
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  std::string content(300'000, '\0');
  for (std::size_t k = 0; k < content.size(); ++k)
    content[k] = static_cast<char>((k * 7919 + k / 251) & 0xFF);
  WriteFile(source / "big.bin", content);
  const ByteRange range{100'000, 120'000};
  const std::string part = content.substr(100'000, 120'000);
  const PartCopy copied =
      drive.CopyPart(source / "big.bin", range, "BIG.002", CopyMode::NewFileOnly);
  ASSERT_TRUE(copied.outcome.ok()) << copied.outcome.reason;
  ASSERT_TRUE(drive.VerifyPart(source / "big.bin", range, "BIG.002").ok());

  // Puts other bytes in the image under the part's name, as mtools reads them.
  const auto replace = [&](const std::string& bytes) {
    WriteFile(source / "changed", bytes);
    const std::string said =
        Mtools("mcopy -o -i " + Image(made.name) + " " + (source / "changed") + " ::BIG.002");
    ASSERT_EQ(Mtools("mtype -i " + Image(made.name) + " ::BIG.002"), bytes) << said;
  };
  struct Case {
    const char* change;
    std::string bytes;
  };
  const Case cases[] = {
      {"grown by the source's next byte", part + content.substr(220'000, 1)},
      {"grown by the source's rest", part + content.substr(220'000)},
      {"grown by a cluster of zeros", part + std::string(512, '\0')},
      {"one byte short", part.substr(0, part.size() - 1)},
      {"one byte changed inside", part.substr(0, 60'000) + "x" + part.substr(60'001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    replace(c.bytes);
    const Outcome read = drive.VerifyPart(source / "big.bin", range, "BIG.002");
    EXPECT_EQ(read.error, err::kDeviceIo);
    EXPECT_EQ(read.reason, "The copy in the diskette image differs from its source");
  }
  replace(part);
  EXPECT_TRUE(drive.VerifyPart(source / "big.bin", range, "BIG.002").ok());
}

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
