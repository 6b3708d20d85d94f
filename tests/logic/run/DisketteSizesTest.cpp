// Diskettes of every common size: what the list takes for images of each
// size, and a run onto real diskettes smaller than 1.44 MB, where a listed
// file may not fit even an empty one: left out at the user's word, or cut
// into parts in the diskette's clusters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "FakeView.h"
#include "FakeWindow.h"
#include "app/form/MainFormLogic.h"
#include "app/set/DisketteSet.h"
#include "platform/DisketteFormat.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using testing::FakeView;
using testing::FakeWindow;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MessageCall;

constexpr char kImageDrive[] = "i: [720 KB images in /home/ann/floppies]";

// The largest file each size lists whole: for 1.44 MB 1,440,000 bytes as
// ever, for any other size an empty image's data area.
struct LimitCase {
  int kilobytes;
  std::int64_t whole;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.kilobytes << " KB"; }

class ListingLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ListingLimit, OneByteUnderAndOverEachLimit_ListedAsTheSizeAndOptionAllow) {
  const LimitCase c = GetParam();
  for (const bool parts : {false, true}) {
    FakePlatform platform;
    FakeView view(&platform.journal);
    MainFormLogic logic(view, platform);
    platform.imageFolders.insert("i:");
    platform.imageFormats["i:"] = *DisketteFormatOf(c.kilobytes);
    view.destDrive = kImageDrive;
    view.splitFiles = parts;
    platform.AddFile("c:\\src", "under.bin", c.whole - 1);
    platform.AddFile("c:\\src", "at.bin", c.whole);
    platform.AddFile("c:\\src", "over.bin", c.whole + 1);
    platform.AddFile("c:\\src", "hundred.bin", 100 * c.whole);
    platform.AddFile("c:\\src", "more.bin", 100 * c.whole + 1);
    logic.Load();
    logic.SourceDirChange();
    std::vector<std::string> listed(view.items.begin(), view.items.end());
    std::erase(listed, "");
    std::sort(listed.begin(), listed.end());
    if (parts) {
      EXPECT_THAT(listed, ElementsAre("at.bin", "hundred.bin", "over.bin", "under.bin"));
      EXPECT_EQ(view.Text(Field::FilesToCopy), "4");
    } else {
      EXPECT_THAT(listed, ElementsAre("at.bin", "under.bin"));
      EXPECT_EQ(view.Text(Field::FilesToCopy), "2");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ListingLimit,
                         ::testing::Values(LimitCase{360, 362'496}, LimitCase{720, 730'112},
                                           LimitCase{1200, 1'213'952}, LimitCase{1440, 1'440'000},
                                           LimitCase{2880, 2'931'712}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           return std::to_string(info.param.kilobytes) + "KB";
                         });

TEST(ListingLimitDestination, ImagesOfAnotherSizeChosen_TheListIsMadeAgainOnlyThen) {
  FakePlatform platform;
  FakeView view(&platform.journal);
  MainFormLogic logic(view, platform);
  platform.imageFolders.insert("i:");
  platform.AddFile("c:\\src", "song.syx", 1'000'000);
  platform.AddFile("c:\\src", "patch.syx", 700'000);
  logic.Load();
  logic.DestDriveChange();
  EXPECT_THAT(platform.journal, IsEmpty()) << "nothing is listed before a source is chosen";
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "2");

  // Another drive that lists up to the same size: the list stays as it was.
  platform.journal.clear();
  view.destDrive = "b: [/mnt/b]";
  logic.DestDriveChange();
  EXPECT_THAT(platform.journal, IsEmpty());

  platform.imageFormats["i:"] = *DisketteFormatOf(720);
  view.destDrive = kImageDrive;
  logic.DestDriveChange();
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
  EXPECT_THAT(view.items, ::testing::Not(::testing::Contains("song.syx")));

  view.destDrive = "a: [/mnt/floppy]";
  logic.DestDriveChange();
  EXPECT_EQ(view.Text(Field::FilesToCopy), "2");
}

// A run onto 720 KB diskettes in drive a: of a list made for 1.44 MB.
class SmallerDisketteRun : public ::testing::Test, protected FakeWindow {
 protected:
  SmallerDisketteRun() {
    platform.disks["a:"] = {730'112, true};
    platform.disks["a:"].cluster = 1'024;
    platform.onMessage = [this](const MessageCall& box) {
      if (box.title == "NOTE:") {
        if (prompts++ > 0) platform.Eject("a:");
        return static_cast<int>(mb::kIdOk);
      }
      if (box.title == "Note:") return static_cast<int>(mb::kIdOk);
      if (box.title == kProgramTitleText) {
        tooLarge.push_back(box.text);
        return tooLargeAnswer;
      }
      return static_cast<int>(mb::kIdCancel);
    };
    logic.Load();
  }

  std::string Summary() const {
    for (const auto& box : platform.messages)
      if (box.title == "Note:") return box.text;
    return {};
  }

  static constexpr char kProgramTitleText[] = "VANTREL 1.0";
  int prompts = 0;
  int tooLargeAnswer = mb::kIdYes;
  std::vector<std::string> tooLarge;
};

TEST_F(SmallerDisketteRun, FileLargerThanTheDiskette_LeftOut_RunFinishesAndOtherSourcesGo) {
  view.eraseFiles = true;
  Source({{"one.syx", 200'000},
          {"big.dat", 1'000'000},
          {"two.syx", 200'000},
          {"huge.dat", 1'400'000},
          {"three.syx", 200'000},
          {"four.syx", 200'000},
          {"five.syx", 200'000}});
  logic.StartItClick();
  platform.Eject("a:");

  // Asked once, when nothing more fit the first diskette: both large
  // files go with the answer.
  ASSERT_EQ(tooLarge.size(), 1u);
  EXPECT_EQ(tooLarge[0],
            "big.dat needs 1,000,000 bytes: it cannot fit even on an empty 720 KB diskette like "
            "this one. One more file is too large for it as well.\r\rYes leaves it out of this "
            "run, with every other file too large for this diskette; No keeps it for a larger "
            "diskette; Cancel stops the run.");
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("one.syx", "two.syx", "three.syx"),
                                          ElementsAre("four.syx", "five.syx")));
  EXPECT_THAT(Summary(), HasSubstr("Vantrel 1.0 - Finished with files left out!"));
  EXPECT_THAT(Summary(), HasSubstr("Total Files copied.............. 5\r"));
  EXPECT_THAT(Summary(), HasSubstr("Total Diskettes Used......... 2\r"));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("big.dat", "huge.dat"));

  ASSERT_NE(view.offeredSet, nullptr);
  std::map<std::string, std::string> why;
  for (const LeftOutFile& file : view.offeredSet->leftOut) why[file.name] = file.why;
  EXPECT_EQ(why,
            (std::map<std::string, std::string>{{"big.dat", "larger than this 720 KB diskette"},
                                                {"huge.dat", "larger than this 720 KB diskette"}}));
  EXPECT_EQ(view.offeredSet->diskettes.size(), 2u);
}

TEST_F(SmallerDisketteRun, OnlyTheLargeFileLeft_AnEmptyDisketteIsNotOfferedForErasing) {
  Source({{"big.dat", 1'000'000}});
  tooLargeAnswer = mb::kIdYes;
  logic.StartItClick();
  for (const auto& box : platform.messages) EXPECT_NE(box.title, "WARNING!") << box.text;
  ASSERT_EQ(tooLarge.size(), 1u);
  EXPECT_THAT(Summary(), HasSubstr("Vantrel 1.0 - Finished with files left out!"));
  EXPECT_THAT(Summary(), HasSubstr("Total Files copied.............. 0\r"));
  EXPECT_EQ(view.offeredSet, nullptr) << "a diskette that took nothing makes no set";
}

// A diskette of no common size is named by its bytes.
TEST_F(SmallerDisketteRun, DisketteOfNoCommonSize_NamedByItsBytes) {
  platform.disks["a:"].capacity = 163'840;
  Source({{"big.dat", 200'000}});
  tooLargeAnswer = mb::kIdCancel;
  logic.StartItClick();
  ASSERT_EQ(tooLarge.size(), 1u);
  EXPECT_THAT(tooLarge[0],
              HasSubstr("cannot fit even on an empty diskette of 163,840 bytes like this one."));
  EXPECT_THAT(Summary(), HasSubstr("Vantrel 1.0 - Stopped!"));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("big.dat"));
}

// With parts allowed, a file larger than the diskette in the drive is cut
// to fit, each part in whole clusters of the diskette it goes onto, and no
// box asks about it.
TEST_F(SmallerDisketteRun, FileLargerThanTheDisketteWithParts_CutInItsClusters) {
  view.splitFiles = true;
  view.eraseFiles = true;
  Source({{"small.syx", 100'001}, {"big.dat", 1'000'000}});
  logic.StartItClick();
  platform.Eject("a:");
  EXPECT_THAT(tooLarge, IsEmpty());
  std::int64_t total = 0;
  std::vector<std::int64_t> lengths;
  for (const auto& [path, part] : platform.parts) {
    lengths.push_back(part.second.length);
    total += part.second.length;
  }
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(total, 1'000'000);
  // The first part fills what small.syx leaves on the first diskette.
  const std::int64_t smallTakes = (100'001 + 1'023) / 1'024 * 1'024;
  EXPECT_EQ(platform.shelvedFiles[0][1].size, 730'112 - smallTakes);
  EXPECT_EQ(platform.shelvedFiles[0][1].size % 1'024, 0);
  EXPECT_THAT(Summary(), HasSubstr("Vantrel 1.0 - Complete!"));
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
}

}  // namespace
}  // namespace vantrel
