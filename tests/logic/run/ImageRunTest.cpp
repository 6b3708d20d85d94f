// The copy run onto a drive that makes its own diskettes (a folder of
// diskette images): no diskette prompt, no erase offer, a new image for each
// diskette, and the images named in the summary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"
#include "app/set/DisketteSet.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using testing::FakeView;
using testing::MessageCall;

// The drive text the view offers; "i:" is in imageFolders, so the logic treats it as a drive that
// makes its own diskettes, and the stop message checked in ImageCannotBeMade quotes this whole
// string.
constexpr char kImageDrive[] = "i: [images in /home/ann/floppies]";
// A little less than the erase offer's threshold: a diskette drive of this
// size would be offered for erasing each time.
constexpr std::int64_t kSmallImage = 1'400'000;

// Builds the expected text of the final "Note:" box, so extra must end each of its lines with "\r"
// itself: Summary("Vantrel 1.0 - Complete!", 1, 1, "") gives the head, "\r \rSummary:\r \r", the
// two counted lines, then " \r".
std::string Summary(const std::string& head, int files, int diskettes, const std::string& extra) {
  return head + "\r \rSummary:\r \rTotal Files copied.............. " + std::to_string(files) +
         "\rTotal Diskettes Used......... " + std::to_string(diskettes) + "\r" + extra + " \r";
}

class ImageRunTest : public ::testing::Test {
 protected:
  // Members are set up in declaration order, platform before view before logic, so view gets a
  // live journal and logic gets a built view and platform; reordering the fields below would hand
  // them unbuilt objects.
  ImageRunTest() : view(&platform.journal), logic(view, platform) {
    platform.imageFolders.insert("i:");
    platform.disks["i:"] = {kSmallImage, true};
    view.destDrive = kImageDrive;
    // Every box title is recorded, and only "Note:" gets OK; any diskette prompt or erase offer is
    // answered Cancel, so it would both stop the run and show up in boxTitles.
    platform.onMessage = [this](const MessageCall& box) {
      boxTitles.push_back(box.title);
      return box.title == "Note:" ? static_cast<int>(mb::kIdOk) : static_cast<int>(mb::kIdCancel);
    };
    logic.Load();
  }

  // The files must be added before SourceDirChange, which makes the list from what the folder
  // holds at that moment.
  void Source(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    for (const auto& [name, size] : files) platform.AddFile("c:\\src", name, size);
    logic.SourceDirChange();
  }

  void RunOk() {
    // Clearing the journal first leaves Images and DiskNumbers only the lines of this run.
    platform.journal.clear();
    logic.StartItClick();
  }

  // The names copied onto each image, from the journal: an image begins
  // where the drive is asked to make one.
  std::vector<std::vector<std::string>> Images() const {
    std::vector<std::vector<std::string>> images;
    for (const std::string& line : platform.journal) {
      // Copy lines seen before the first "make-diskette" line are dropped by the empty check
      // below; each later one names the file by the text after its last backslash.
      if (line == "make-diskette i:\\") images.emplace_back();
      if (line.starts_with("copy ") && !images.empty())
        images.back().push_back(line.substr(line.rfind('\\') + 1));
    }
    return images;
  }

  std::vector<std::string> DiskNumbers() const {
    std::vector<std::string> shown;
    for (const std::string& line : platform.journal)
      if (line.starts_with("repaint DiskNumber=")) shown.push_back(line.substr(19));
    return shown;
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  std::vector<std::string> boxTitles;
};

TEST_F(ImageRunTest, ThreeImages_NoPromptNoEraseOfferAndTheSummaryNamesFirstAndLast) {
  // With 1,400,000-byte images and first fit: a (600k) opens image 1, b (900k) would make
  // 1,500,000 so opens image 2, c joins image 1 at 1,200,000, d (700k) fits neither and opens
  // image 3, e (100k) fills image 1 to 1,300,000.
  Source({{"a", 600'000}, {"b", 900'000}, {"c", 600'000}, {"d", 700'000}, {"e", 100'000}});
  view.eraseFiles = true;
  RunOk();

  EXPECT_THAT(boxTitles, ElementsAre("Note:")) << "no diskette prompt, no erase offer";
  EXPECT_THAT(Images(), ElementsAre(ElementsAre("a", "c", "e"), ElementsAre("b"), ElementsAre("d")))
      << "first fit in table order, as on diskettes";
  EXPECT_THAT(DiskNumbers(), ElementsAre("1", "2", "2", "3", "3")) << "Disk # counts images";
  EXPECT_THAT(platform.imageLabels, ElementsAre("SRC 1", "SRC 2", "SRC 3"))
      << "each image labelled after the set and its number";
  ASSERT_TRUE(view.offeredSet);
  EXPECT_EQ(view.offeredSet->diskettes.at(2).label, "SRC 3") << "the set shows each label";
  EXPECT_EQ(platform.messages.back().text,
            Summary("Vantrel 1.0 - Complete!", 5, 3,
                    "Images written.................. DSKA0000.IMG to DSKA0002.IMG\r"));
  EXPECT_TRUE(platform.Names("c:\\src").empty()) << "a finished run erases its sources";
}

TEST_F(ImageRunTest, ImageRootFull_TheFileGoesOnTheNextImageWithoutAQuestion) {
  Source({{"a", 1'000}, {"long name b", 1'000}, {"c", 1'000}});
  // The root of the first image has no room left for the long name.
  platform.copyHook = [this](const std::string& from, const std::string&) {
    // The failure holds only while the first image is the one made, so the second attempt of "long
    // name b", on image 2, succeeds.
    return from.ends_with("long name b") && platform.imagesMade == 1
               ? Outcome{err::kDiskFull, "No space left on the diskette image DSKA0000.IMG"}
               : Outcome{};
  };
  RunOk();

  EXPECT_THAT(boxTitles, ElementsAre("Note:"));
  EXPECT_THAT(Images(),
              ElementsAre(ElementsAre("a", "long name b"), ElementsAre("long name b", "c")))
      << "the journal shows the attempt that failed on the first image";
  EXPECT_EQ(platform.messages.back().text,
            Summary("Vantrel 1.0 - Complete!", 3, 2,
                    "Images written.................. DSKA0000.IMG to DSKA0001.IMG\r"));
}

TEST_F(ImageRunTest, OneImage_TheSummaryNamesIt) {
  Source({{"a", 1'000}});
  RunOk();
  EXPECT_EQ(
      platform.messages.back().text,
      Summary("Vantrel 1.0 - Complete!", 1, 1, "Images written.................. DSKA0000.IMG\r"));
}

struct FailedImage {
  const char* situation;
  // Compared with a 0-based count of makes; copied is the file count the summary then shows.
  int failingImage;  // 0: the first image cannot be made
  int copied;
};

class ImageCannotBeMade : public ImageRunTest, public ::testing::WithParamInterface<FailedImage> {};

TEST_P(ImageCannotBeMade, OneMessage_TheRunStopsAndEverySourceIsKept) {
  const FailedImage c = GetParam();
  Source({{"a", 900'000}, {"b", 900'000}, {"c", 900'000}});
  view.eraseFiles = true;
  int made = 0;
  // For TheSecond: the first make succeeds, a (900k) goes on it, b does not fit beside it, and the
  // second make fails, so one file counts as copied and none is deleted.
  platform.makeDisketteHook = [&](const std::string&) {
    return made++ == c.failingImage
               ? Outcome{err::kDiskFull,
                         "DSKA0001.IMG could not be written: No space left on device"}
               : Outcome{};
  };
  RunOk();

  EXPECT_THAT(boxTitles, ElementsAre("VANTREL 1.0", "Note:"));
  // The platform's own error text is carried inside the message, after the drive text and a colon.
  EXPECT_EQ(platform.messages.front().text,
            std::string("No new diskette image could be made in Drive ") + kImageDrive +
                ": DSKA0001.IMG could not be written: No space left on device.\r\rThe run stops; "
                "no source file is deleted.");
  EXPECT_EQ(platform.messages.front().style, mb::kOkOnly + mb::kStop);
  EXPECT_TRUE(platform.messages.back().text.starts_with("Vantrel 1.0 - Stopped!\r"));
  EXPECT_NE(platform.messages.back().text.find("Total Files copied.............. " +
                                               std::to_string(c.copied) + "\r"),
            std::string::npos)
      << platform.messages.back().text;
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a", "b", "c"));
}

INSTANTIATE_TEST_SUITE_P(ImageRun, ImageCannotBeMade,
                         ::testing::Values(FailedImage{"TheFirst", 0, 0},
                                           FailedImage{"TheSecond", 1, 1}),
                         [](const auto& info) { return std::string(info.param.situation); });

TEST_F(ImageRunTest, FileLargerThanAnEmptyImage_OneMessageAndNoEndlessRowOfImages) {
  // Images of a smaller size than the file: a new one would not take it either.
  platform.disks["i:"] = {200'000, true};
  Source({{"a", 150'000}, {"big", 300'000}});
  RunOk();

  EXPECT_THAT(boxTitles, ElementsAre("VANTREL 1.0", "Note:"));
  EXPECT_EQ(platform.messages.front().text,
            "No remaining file fits on an empty diskette image (1 left).");
  EXPECT_THAT(Images(), ElementsAre(ElementsAre("a"), ElementsAre()));
  EXPECT_TRUE(platform.messages.back().text.starts_with("Vantrel 1.0 - Stopped!\r"));
}

TEST_F(ImageRunTest, FileThatGrewPastADiskette_NamedOnceLeftOutAndTheRestFinishes) {
  Source({{"a", 300'000}, {"big", 1'000'000}, {"c", 200'000}});
  // The list was made at 1,000,000 bytes; at run time the file reads as 1,500,000, more than a
  // 1,400,000-byte image holds.
  platform.sizes["c:\\src\\big"] = 1'500'000;
  RunOk();

  EXPECT_THAT(boxTitles, ElementsAre("VANTREL 1.0", "Note:"));
  EXPECT_TRUE(platform.messages.front().text.starts_with("c:\\src\\big has grown to 1,500,000"));
  EXPECT_THAT(Images(), ElementsAre(ElementsAre("a", "c")));
  EXPECT_EQ(platform.messages.back().text,
            Summary("Vantrel 1.0 - Finished with files left out!", 2, 1,
                    "Files not copied................ 1\rImages written.................. "
                    "DSKA0000.IMG\r"));
}

TEST_F(ImageRunTest, DisketteDrive_TheSummaryHasNoImageLine) {
  view.destDrive = "a: [/mnt/floppy]";
  // 1,457,664 bytes free on an empty 1.44 MB diskette; every box is answered OK here, so a
  // diskette prompt does not stop the run.
  platform.disks["a:"] = {1'457'664, true};
  platform.onMessage = [](const MessageCall&) { return static_cast<int>(mb::kIdOk); };
  Source({{"a", 1'000}});
  RunOk();
  EXPECT_EQ(platform.messages.back().text, Summary("Vantrel 1.0 - Complete!", 1, 1, ""));
}

// An image whose one part failed its read-back holds nothing of the set:
// the batch asks for each image by the number the contents file beside the
// images gives it, and that number leaves the empty image out.
TEST_F(ImageRunTest, ImageThatTookNothing_TheBatchAndTheContentsBesideTheImagesNumberAlike) {
  // 3,000,000 bytes over images of 1,457,664 make three parts, GAME.001 to GAME.003.
  platform.disks["i:"] = {1'457'664, true};
  view.splitFiles = true;
  view.eraseFiles = true;
  Source({{"game.zip", 3'000'000}});
  bool failed = false;
  // std::exchange returns false only the first time, so GAME.002 fails its read-back once and the
  // second copy of it passes.
  platform.verifyHook = [&](const std::string&, const std::string& copy) {
    if (copy.ends_with("GAME.002") && !std::exchange(failed, true))
      return Outcome{err::kDeviceIo, "The copy differs from its source"};
    return Outcome{};
  };
  RunOk();
  // Four images: one per part, plus the one whose copy of GAME.002 failed.
  ASSERT_EQ(Images().size(), 4u);
  ASSERT_EQ(platform.besideImages["i:"].size(), 1u);
  const std::string contents = platform.besideImages["i:"].begin()->second;
  const std::string batch = platform.texts.at("i:\\GAME.BAT");
  // DSKA0001.IMG took GAME.002, which did not read back; DSKA0002.IMG took it again.
  for (const auto& [part, image, number] :
       {std::tuple{"GAME.001", "DSKA0000.IMG", "1"}, std::tuple{"GAME.002", "DSKA0002.IMG", "2"},
        std::tuple{"GAME.003", "DSKA0003.IMG", "3"}}) {
    // The contents file numbers disks 1 to 3 and skips DSKA0001.IMG, which holds nothing of the
    // set, so disk 2 is DSKA0002.IMG.
    EXPECT_NE(contents.find(std::string("Disk ") + number + " of 3, image " + image),
              std::string::npos)
        << contents;
    // The batch must ask for each part by that same number, or a user would be sent to the wrong
    // image.
    EXPECT_NE(batch.find(std::string("Put diskette ") + number + " of the set (with " + part + ")"),
              std::string::npos)
        << part;
  }
  EXPECT_EQ(contents.find("DSKA0001.IMG"), std::string::npos) << contents;
}

}  // namespace
}  // namespace vantrel
