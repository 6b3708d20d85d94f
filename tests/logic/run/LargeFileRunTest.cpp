// Files larger than a diskette with "Split Larger Files?" checked: which
// files the list takes, and runs onto diskette images that cut them into
// parts, each part on the image after the one before, with the batch file
// that joins them beside the last part.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>

#include "FakePlatform.h"
#include "FakeView.h"
#include "FakeWindow.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using testing::FakeView;
using testing::FakeWindow;
using ::testing::HasSubstr;
using testing::MessageCall;

constexpr char kImageDrive[] = "i: [images in /home/ann/floppies]";
constexpr std::int64_t kImageBytes = 1'457'664;  // free on an empty 1.44 MB diskette
constexpr std::int64_t kCluster = 512;

struct ListingCase {
  std::int64_t size;
  bool listedWithoutParts;
  bool listedWithParts;
};

class LargeFileListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(LargeFileListing, SizeAroundTheLimits_ListedAsTheOptionAllows) {
  const ListingCase c = GetParam();
  for (const bool parts : {false, true}) {
    FakePlatform platform;
    FakeView view(&platform.journal);
    MainFormLogic logic(view, platform);
    platform.AddFile("c:\\src", "small.txt", 10);
    platform.AddFile("c:\\src", "big.bin", c.size);
    view.splitFiles = parts;
    logic.Load();
    logic.SourceDirChange();
    const bool expected = parts ? c.listedWithParts : c.listedWithoutParts;
    EXPECT_EQ(view.Text(Field::FilesToCopy), expected ? "2" : "1")
        << c.size << " bytes, parts " << (parts ? "allowed" : "not allowed");
    EXPECT_EQ(std::count(view.items.begin(), view.items.end(), "big.bin"), expected ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFileListing,
                         ::testing::Values(ListingCase{1'440'000, true, true},
                                           ListingCase{1'440'001, false, true},
                                           ListingCase{3'000'000, false, true},
                                           ListingCase{144'000'000, false, true},
                                           ListingCase{144'000'001, false, false}));

TEST(LargeFileOption, CheckedAndUnchecked_TheListIsMadeAgain) {
  FakePlatform platform;
  FakeView view(&platform.journal);
  MainFormLogic logic(view, platform);
  platform.AddFile("c:\\src", "game.zip", 3'000'000);
  logic.Load();
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "0");
  view.splitFiles = true;
  logic.SplitFilesChange();
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
  view.splitFiles = false;
  logic.SplitFilesChange();
  EXPECT_EQ(view.Text(Field::FilesToCopy), "0");
}

class LargeFileRunTest : public ::testing::Test, protected FakeWindow {
 protected:
  LargeFileRunTest() {
    platform.imageFolders.insert("i:");
    platform.disks["i:"] = {kImageBytes, true};
    view.destDrive = kImageDrive;
    view.splitFiles = true;
    platform.onMessage = [this](const MessageCall& box) {
      boxes.push_back(box.title + ": " + box.text);
      return box.title == "Note:" ? static_cast<int>(mb::kIdOk) : static_cast<int>(mb::kIdCancel);
    };
    logic.Load();
  }

  // The names written onto each image, in order, from the journal.
  std::vector<std::vector<std::string>> Images() const {
    std::vector<std::vector<std::string>> images;
    for (const std::string& line : platform.journal) {
      if (line == "make-diskette i:\\") images.emplace_back();
      if ((line.starts_with("copy ") || line.starts_with("write ")) && !images.empty())
        images.back().push_back(line.substr(line.rfind('\\') + 1));
    }
    return images;
  }

  // The image (from 1) that holds each name.
  std::map<std::string, std::size_t> WhereIs() const {
    std::map<std::string, std::size_t> where;
    const auto images = Images();
    for (std::size_t k = 0; k < images.size(); ++k)
      for (const std::string& name : images[k]) where[name] = k + 1;
    return where;
  }

  std::vector<std::string> boxes;
};

TEST_F(LargeFileRunTest,
       TwoLargeFilesAndSmallOnes_PartsOnConsecutiveImagesAndNoImageMoreThanBytesNeed) {
  const std::vector<std::pair<std::string, std::int64_t>> files = {
      {"a.txt", 300'000},   {"game.zip", 3'000'000},  {"b.txt", 700'000},
      {"c.txt", 1'200'000}, {"setup.exe", 2'500'000}, {"d.txt", 50'000}};
  Source(files);
  logic.StartItClick();

  const auto where = WhereIs();
  // Each file's parts follow one another on consecutive images, its batch
  // and check files on the image of its last part.
  for (const std::string stem : {"GAME", "SETUP"}) {
    std::vector<std::size_t> on;
    for (int k = 1; k < 10; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "%s.%03d", stem.c_str(), k);
      if (!where.contains(name)) break;
      on.push_back(where.at(name));
    }
    ASSERT_GE(on.size(), 2u) << stem;
    for (std::size_t k = 1; k < on.size(); ++k)
      EXPECT_EQ(on[k], on[k - 1] + 1) << stem << " part " << k + 1;
    EXPECT_EQ(where.at(stem + ".BAT"), on.back()) << stem;
    EXPECT_EQ(where.at(stem + ".CRC"), on.back()) << stem;
  }
  // As few images as the bytes need, in clusters, with the join files.
  std::int64_t bytes = 0;
  for (const auto& [name, size] : files) bytes += (size + kCluster - 1) / kCluster * kCluster;
  bytes += 4 * 4 * kCluster;
  EXPECT_EQ(Images().size(), static_cast<std::size_t>((bytes + kImageBytes - 1) / kImageBytes));
  // Each large file counts once.
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), HasSubstr("Vantrel 1.0 - Complete!"));
  EXPECT_THAT(boxes.back(), HasSubstr("Total Files copied.............. 6"));
}

TEST_F(LargeFileRunTest, OptionUncheckedDuringTheRun_AFileThatGrewStillGoesInParts) {
  Source({{"small.txt", 1'000}, {"data.bin", 1'000'000}});
  // Once the run has begun, data.bin grows past a diskette and the box is
  // unchecked: the run keeps the choice it started with and copies the file
  // in parts, rather than leaving it out.
  platform.makeDisketteHook = [this](const std::string&) {
    view.splitFiles = false;
    platform.AddFile("c:\\src", "data.bin", 2'000'000);
    return Outcome{};
  };
  logic.StartItClick();
  const auto where = WhereIs();
  EXPECT_TRUE(where.contains("DATA.001"));
  EXPECT_TRUE(where.contains("DATA.002"));
  EXPECT_TRUE(where.contains("DATA.BAT"));
  for (const std::string& box : boxes) EXPECT_THAT(box, ::testing::Not(HasSubstr("has grown")));
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), HasSubstr("Total Files copied.............. 2"));
}

TEST_F(LargeFileRunTest, BatchFile_JoinsThePartsInOrderAskingForEachDisketteByNumber) {
  Source({{"small.txt", 1'000'000}, {"Game Archive.zip", 3'000'000}});
  logic.StartItClick();
  const auto where = WhereIs();
  const std::string batch = platform.texts.at("i:\\GAMEARCH.BAT");
  const std::vector<std::string> parts = {"GAMEARCH.001", "GAMEARCH.002", "GAMEARCH.003"};
  std::size_t from = batch.find(":DASK1");
  ASSERT_NE(from, std::string::npos) << batch;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string ask = "ECHO Put diskette " + std::to_string(where.at(parts[k])) +
                            " of the set (with " + parts[k] + ")";
    const std::size_t asked = batch.find(ask, from);
    ASSERT_NE(asked, std::string::npos) << ask << "\n" << batch;
    const std::string join = k == 0
                                 ? "COPY /B %3\\" + parts[0] + " %1\\GAMEARCH.ZIP"
                                 : "COPY /B %1\\GAMEARCH.ZIP+%3\\" + parts[k] + " %1\\GAMEARCH.$$$";
    const std::size_t joined = batch.find(join, asked);
    ASSERT_NE(joined, std::string::npos) << join << "\n" << batch;
    from = joined;
  }
  // cmd.exe joins under the file's own name.
  EXPECT_THAT(batch, HasSubstr("COPY /B \"%~1\\GAMEARCH.$$$\" \"%~1\\Game Archive.zip\" > NUL"));
  EXPECT_THAT(platform.texts.at("i:\\GAMEARCH.CRC"),
              ::testing::StartsWith("filename=Game Archive.zip\r\nsize=3000000\r\ncrc32="));
  for (const std::string& line : platform.journal)
    if (line.starts_with("copy part")) {
      EXPECT_THAT(line, HasSubstr("c:\\src\\Game Archive.zip"));
    }
}

TEST_F(LargeFileRunTest, NamesTakenInTheSet_PartsBatchAndCheckFileGetAnotherStem) {
  Source({{"game.zip", 2'000'000}, {"game.bat", 100}, {"game.exe", 2'000'000}});
  logic.StartItClick();
  const auto where = WhereIs();
  // game.bat is a file of the set: neither large file may use GAME.
  EXPECT_FALSE(where.contains("GAME.001"));
  EXPECT_TRUE(where.contains("GAME~1.001"));
  EXPECT_TRUE(where.contains("GAME~2.001"));
  EXPECT_TRUE(where.contains("GAME~1.BAT"));
  EXPECT_TRUE(where.contains("GAME~2.BAT"));
  EXPECT_EQ(where.count("game.bat"), 1u);
}

TEST_F(LargeFileRunTest, PartFailsReadBack_CopiedAgainAndTheSourceGoesOnlyAtTheEnd) {
  Source({{"game.zip", 3'000'000}});
  view.eraseFiles = true;
  int failures = 0;
  platform.verifyHook = [&](const std::string&, const std::string& copy) -> Outcome {
    if (copy.ends_with("GAME.002") && failures++ == 0) return {err::kDeviceIo, "differs"};
    return {};
  };
  logic.StartItClick();
  std::vector<std::string> copies;
  std::size_t lastVerify = 0, deleted = 0;
  for (std::size_t k = 0; k < platform.journal.size(); ++k) {
    const std::string& line = platform.journal[k];
    if (line.starts_with("copy part")) copies.push_back(line.substr(line.rfind('\\') + 1));
    if (line.starts_with("verify ")) lastVerify = k;
    if (line == "delete c:\\src\\game.zip") deleted = k;
  }
  EXPECT_THAT(copies, ElementsAre("GAME.001", "GAME.002", "GAME.002", "GAME.003"));
  ASSERT_NE(deleted, 0u) << "the source is deleted once every part read back";
  EXPECT_GT(deleted, lastVerify);
  EXPECT_THAT(boxes.back(), HasSubstr("Total Files copied.............. 1"));
}

TEST_F(LargeFileRunTest, LastPartFailsReadBack_TheSourceIsKept) {
  Source({{"game.zip", 2'000'000}});
  view.eraseFiles = true;
  platform.verifyHook = [&](const std::string&, const std::string& copy) -> Outcome {
    if (copy.ends_with("GAME.002")) return {err::kDeviceIo, "differs"};
    return {};
  };
  logic.StartItClick();
  EXPECT_TRUE(platform.Exists("c:\\src\\game.zip"));
  EXPECT_THAT(boxes.back(), HasSubstr("Total Files copied.............. 0"));
}

// A large file whose size changes after its first part is on an image,
// growing or shrinking: its parts would join into a file that never was.
// It is left out and said to be, counts as not copied, gets no batch or
// check file, and is not deleted; the small file beside it goes as ever.
class LargeFileChangesSize : public LargeFileRunTest,
                             public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(LargeFileChangesSize, AfterItsFirstPart_LeftOutNotCountedNoJoinFilesSourceKept) {
  Source({{"game.zip", 3'000'000}, {"small.txt", 1'000}});
  view.eraseFiles = true;
  const std::int64_t changed = 3'000'000 + GetParam();
  platform.copyHook = [&](const std::string&, const std::string& to) -> Outcome {
    if (to.ends_with("GAME.001")) platform.sizes.at("c:\\src\\game.zip") = changed;
    return {};
  };

  logic.StartItClick();

  const auto where = WhereIs();
  ASSERT_TRUE(where.contains("GAME.001")) << "the size changed before the first part";
  EXPECT_FALSE(where.contains("GAME.BAT"));
  EXPECT_FALSE(where.contains("GAME.CRC"));
  EXPECT_FALSE(where.contains("GAME.002")) << "no part is cut after the change";
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const std::string& box) {
    return box.find("c:\\src\\game.zip") != std::string::npos &&
           box.find("left out of this run") != std::string::npos;
  })) << ::testing::PrintToString(boxes);
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(boxes.back(), HasSubstr("Finished with files left out!"));
  EXPECT_THAT(boxes.back(), HasSubstr("Total Files copied.............. 1\r"));
  EXPECT_THAT(boxes.back(), HasSubstr("Files not copied................ 1\r"));
  ASSERT_TRUE(platform.Exists("c:\\src\\game.zip"));
  EXPECT_EQ(*platform.Find("c:\\src\\game.zip"), changed);
  EXPECT_FALSE(platform.Exists("c:\\src\\small.txt")) << "the file copied whole is deleted";
  // The list beside the images names it among the files on no diskette.
  ASSERT_EQ(platform.besideImages["i:"].size(), 1u);
  EXPECT_THAT(platform.besideImages["i:"].begin()->second,
              HasSubstr("Not on any diskette (1):\r\n  game.zip: "));
}

INSTANTIATE_TEST_SUITE_P(GrowsOrShrinks, LargeFileChangesSize,
                         ::testing::Values(100'000, 1, -1, -100'000),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                           return (info.param > 0 ? "Grows" : "Shrinks") +
                                  std::to_string(info.param > 0 ? info.param : -info.param);
                         });

}  // namespace
}  // namespace vantrel
