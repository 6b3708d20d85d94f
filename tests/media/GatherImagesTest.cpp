// Image sets the program made itself, gathered back through its own FAT
// reading: with parts, long and accented names, and a stop that was gone
// on with, every file comes back byte for byte; an image gone, a file's
// bytes changed in an image, a part deleted: each is named in the report,
// nothing else is, and the good files are gathered.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FakeView.h"
#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "app/gather/Gathering.h"
#include "app/set/DisketteSet.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/images/SetFolders.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Answering;
using testing::Box;
using testing::FakeView;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

using SetPlatform = testing::ImagePlatform<testing::FailOnceHost>;

// A fixture that builds one image set for the whole suite and gives each test its own copy of the
// images, plus an empty folder to gather into, so one test's damage never reaches another.
class GatherImagesTest : public ::testing::Test {
 protected:
  // One set for every test, made once: each test works on a copy.
  static void SetUpTestSuite() {
    // The shared set is created here and deleted in TearDownTestSuite; its TempDirs keep the
    // source files and the pristine images alive until every test has run.
    made = new Made;
    SetPlatform platform;
    FakeView view;
    MainFormLogic logic(view, platform);
    // Later steps set the view's destination drive from this choice's drive text, so without one
    // the run cannot start and the suite stops here.
    const auto choice = platform.images.UseImageFolder(made->images.path);
    ASSERT_TRUE(choice.driveText.has_value()) << choice.problem;
    // A fixed seed gives the same file bytes on every run, and so the same layout of files across
    // the images.
    std::mt19937 random(36);
    // The 2,600,000-byte zip cannot fit on one diskette, so with splitFiles on it becomes the
    // set's only split file; the 0- and 12-byte files and the long, spaced and accented names are
    // meant to survive FAT.
    const std::map<std::string, std::size_t> sizes = {
        {"A rather long name for a file, with spaces.document", 600'000},
        {"Ünïcode Brief.txt", 5'000},
        {"Ελληνικά γράμματα.txt", 300'000},
        {"README.TXT", 2'000},
        {"stop here.bin", 700'000},
        {"Game Archive, 1994.zip", 2'600'000},
        {"notes", 12},
        {"empty.dat", 0},
    };
    for (const auto& [name, size] : sizes) {
      made->sources[name] = RandomBytes(random, size);
      WriteFile(made->source / name, made->sources[name]);
    }
    // The host fails once when copying this file; the answer below returns Abort only at the
    // "Could not copy" box, so the first StartItClick stops the run there.
    platform.host.failOn = "stop here.bin";
    logic.Load();
    view.destDrive = *choice.driveText;
    view.sourceDir = *platform.system.ToDosPath(made->source.path);
    view.splitFiles = true;
    logic.SourceDirChange();
    // Every other box, including the diskette prompts, is answered OK.
    platform.answer = [](const Box& box) {
      return box.text.find("Could not copy") != std::string::npos ? mb::kIdAbort : mb::kIdOk;
    };
    logic.StartItClick();
    ASSERT_TRUE(platform.host.failed) << "the run was stopped";
    // The second click goes on with the stopped run, and only a completed run offers the set to
    // the view.
    logic.StartItClick();
    ASSERT_TRUE(view.offeredSet);
    made->set = *view.offeredSet;
    // Later tests rely on these: diskettes[1] exists, exactly one file has a part 2, and no source
    // was left out.
    ASSERT_TRUE(made->set.leftOut.empty());
    ASSERT_GE(made->set.diskettes.size(), 3u);
    ASSERT_EQ(made->set.SplitFileCount(), 1u);
  }
  static void TearDownTestSuite() {
    delete made;
    made = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(made, nullptr);
    // Each test damages its own copy of the images and never the suite's images, which serve as
    // the originals for restoring.
    fs::copy(made->images.path, images.path, fs::copy_options::recursive);
  }

  GatherReport Gather(bool checkOnly = false) {
    ImageFolderSource source(images.path);
    IntoFolder folder(into.path);
    // A null folder turns the gathering into a check only: the report is built and nothing is
    // written.
    return GatherSet(source, std::nullopt, checkOnly ? nullptr : &folder);
  }

  // The folder gathered into holds the set's files but these, byte for byte, and nothing else.
  void ExpectGatheredAllBut(const std::set<std::string>& notGathered) {
    // Names are compared as sets first, so a missing or extra file shows up at once; contents are
    // then compared byte for byte.
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(into.path))
      found.insert(entry.path().filename());
    std::set<std::string> expected;
    for (const auto& [name, bytes] : made->sources)
      if (notGathered.count(name) == 0) expected.insert(name);
    EXPECT_EQ(found, expected);
    for (const std::string& name : expected)
      EXPECT_TRUE(ReadFile(into / name) == made->sources[name]) << name << " differs";
  }

  // The image that holds a file of the set, and the file's entry there.
  std::pair<std::string, FatRootEntry> Find(const std::string& name) const {
    // Searches the root directory of each diskette's image in set order and returns the first
    // entry whose name matches.
    for (const SetDiskette& diskette : made->set.diskettes)
      for (const FatRootEntry& entry : ReadFatImage(images / diskette.image).root)
        if (entry.name == name) return {images / diskette.image, entry};
    ADD_FAILURE() << name << " is on no image";
    return {};
  }

  struct Made {
    TempDir source, images;
    std::map<std::string, std::string> sources;
    DisketteSet set;
  };
  static Made* made;
  TempDir images, into;
};

GatherImagesTest::Made* GatherImagesTest::made = nullptr;

// Gathers the untouched set, then gathers it a second time into the same folder to check that
// nothing already there is overwritten.
TEST_F(GatherImagesTest, WholeSet_GatheredByteForByteAndCheckedAgainstTheContentsFile) {
  const GatherReport report = Gather();
  SCOPED_TRACE(GatherReportText(report));
  EXPECT_TRUE(report.withList) << "the contents file beside the images";
  EXPECT_TRUE(report.AllWell());
  EXPECT_TRUE(report.extra.empty() && report.skipped.empty());
  EXPECT_EQ(report.diskettesRead, static_cast<int>(made->set.diskettes.size()));
  for (const auto& file : report.gathered) EXPECT_TRUE(file.checked) << file.name;
  ExpectGatheredAllBut({});

  // Again into the same folder: nothing there is replaced; each file
  // comes under a free name, and the report says so.
  const GatherReport again = Gather();
  EXPECT_TRUE(again.AllWell());
  for (const auto& file : again.gathered) {
    EXPECT_FALSE(file.savedAs.empty()) << file.name;
    EXPECT_TRUE(ReadFile(into / file.savedAs) == made->sources[file.name]) << file.savedAs;
  }
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(into.path)) {
    static_cast<void>(entry);
    ++files;
  }
  // Each source file should now be there twice, once under its own name and once under a free
  // name; a leftover temporary file would make the count too high.
  EXPECT_EQ(files, 2 * made->sources.size()) << "no temporary file left";
  for (const auto& [name, bytes] : made->sources)
    EXPECT_TRUE(ReadFile(into / name) == bytes) << name << " was replaced";
}

TEST_F(GatherImagesTest, EachDamage_NamedAloneInTheReport_TheGoodFilesGathered) {
  // A part of the large file, a whole file, and the image of the set's
  // second diskette, whatever it holds.
  std::string partName;
  // Only one file is split, so at most one entry has part 2; its name is the part deleted below.
  for (const SetDiskette& diskette : made->set.diskettes)
    for (const SetFile& file : diskette.files)
      if (file.part == 2) partName = file.name;
  ASSERT_FALSE(partName.empty());

  {
    SCOPED_TRACE("a byte flipped in a whole file");
    const auto [image, entry] = Find("Ünïcode Brief.txt");
    const FatImage fat = ReadFatImage(image);
    std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
    // FAT numbers its data clusters from 2, so cluster n starts (n - 2) clusters into the data
    // area; for example, with 512-byte sectors and one sector per cluster, cluster 5 starts 1,536
    // bytes in. The extra 100 stays inside the 5,000-byte file.
    const std::uint64_t at =
        fat.dataOffset +
        std::uint64_t{entry.firstCluster - 2} * fat.bytesPerSector * fat.sectorsPerCluster + 100;
    bytes.seekg(static_cast<std::streamoff>(at));
    const char was = static_cast<char>(bytes.get());
    bytes.seekp(static_cast<std::streamoff>(at));
    // XOR with 0x20 always changes the byte, so the stored CRC-32 no longer matches.
    bytes.put(static_cast<char>(was ^ 0x20));
    bytes.close();
    const GatherReport report = Gather();
    SCOPED_TRACE(GatherReportText(report));
    ASSERT_EQ(report.damaged.size(), 1u);
    EXPECT_EQ(report.damaged[0].name, "Ünïcode Brief.txt");
    EXPECT_EQ(report.damaged[0].diskette.find("disk "), 0u);
    EXPECT_NE(report.damaged[0].expected, report.damaged[0].found);
    EXPECT_TRUE(report.missing.empty() && report.partsMissing.empty() && report.diskettes.empty() &&
                report.extra.empty());
    ExpectGatheredAllBut({"Ünïcode Brief.txt"});
    // The gather folder is emptied and the image restored from the suite's original, so the next
    // block sees only its own damage.
    fs::remove_all(into.path);
    fs::create_directory(into.path);
    fs::copy_file(made->images / fs::path(image).filename().string(), image,
                  fs::copy_options::overwrite_existing);
  }
  {
    SCOPED_TRACE("a part deleted");
    const auto [image, entry] = Find(partName);
    // mdel removes the part from inside the FAT image; the environment variable tells mtools to
    // skip its sanity checks of the image.
    ASSERT_EQ(
        RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "mdel", "-i", image, "::" + partName}).status, 0);
    const GatherReport report = Gather();
    SCOPED_TRACE(GatherReportText(report));
    ASSERT_EQ(report.partsMissing.size(), 1u);
    EXPECT_EQ(report.partsMissing[0].name, "Game Archive, 1994.zip");
    ASSERT_EQ(report.partsMissing[0].parts.size(), 1u);
    EXPECT_NE(report.partsMissing[0].parts[0].find("part 2 of"), std::string::npos);
    EXPECT_TRUE(report.missing.empty() && report.damaged.empty() && report.diskettes.empty() &&
                report.extra.empty());
    ExpectGatheredAllBut({"Game Archive, 1994.zip"});
    fs::remove_all(into.path);
    fs::create_directory(into.path);
    fs::copy_file(made->images / fs::path(image).filename().string(), image,
                  fs::copy_options::overwrite_existing);
  }
  {
    SCOPED_TRACE("an image gone");
    // The setup asserts at least three diskettes, so the second one always exists.
    const SetDiskette& gone = made->set.diskettes[1];
    fs::remove(images / gone.image);
    std::set<std::string> lost, wholeLost, partsLost;
    // Batch and check files are not source files and are left out; a part counts under the name of
    // its source file, and a whole file under its own name.
    for (const SetFile& file : gone.files) {
      if (file.joins) continue;
      (file.part > 0 ? partsLost : wholeLost).insert(file.part > 0 ? file.sourceName : file.name);
    }
    lost.insert(wholeLost.begin(), wholeLost.end());
    lost.insert(partsLost.begin(), partsLost.end());
    ASSERT_FALSE(lost.empty());
    // A check-only pass must report the lost image exactly as a gathering pass does.
    for (const bool checkOnly : {false, true}) {
      SCOPED_TRACE(checkOnly ? "checked only" : "gathered");
      const GatherReport report = Gather(checkOnly);
      SCOPED_TRACE(GatherReportText(report));
      // The image is named once, every file it held under it.
      ASSERT_EQ(report.notRead.size(), 1u);
      EXPECT_EQ(report.notRead[0].diskette, "disk 2 (" + gone.image + ")");
      std::set<std::string> under, partsMissing;
      for (const std::string& line : report.notRead[0].files)
        under.insert(line.substr(0, line.find(", part ")));
      for (const auto& file : report.partsMissing) partsMissing.insert(file.name);
      EXPECT_EQ(under, lost);
      // One line for each non-batch file the lost image held, so a split source appears once for
      // each of its parts.
      EXPECT_EQ(report.notRead[0].files.size(),
                static_cast<std::size_t>(std::count_if(gone.files.begin(), gone.files.end(),
                                                       [](const SetFile& f) { return !f.joins; })));
      EXPECT_TRUE(report.missing.empty() && report.diskettes.empty());
      EXPECT_EQ(partsMissing, partsLost);
      EXPECT_NE(GatherReportText(report).find("  Disk 2 (" + gone.image + ") was not read: its " +
                                              std::to_string(report.notRead[0].files.size()) +
                                              " files are missing\n"),
                std::string::npos);
      EXPECT_TRUE(report.damaged.empty() && report.extra.empty());
      EXPECT_EQ(report.gathered.size(), made->sources.size() - lost.size());
    }
    // The check-only pass must leave the folder as the gathering pass left it: every file except
    // the lost ones.
    ExpectGatheredAllBut(lost);
  }
}

}  // namespace
}  // namespace vantrel
