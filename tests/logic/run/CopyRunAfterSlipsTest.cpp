// The copy run after slips that span more than one step: Ok again after a
// stopped or a finished run with its diskette still in the drive, a source
// that goes away before the read-back, another diskette put in at an error
// box, a diskette whose flush failed left in the drive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeWindow.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakeWindow;
using ::testing::HasSubstr;
using testing::MessageCall;

// What passes on the platform's clock while the user reads a summary and
// presses Ok again.
constexpr std::int64_t kMinute = 60'000'000'000;

class CopyRunAfterSlipsTest : public ::testing::Test, protected FakeWindow {
 protected:
  CopyRunAfterSlipsTest() {
    platform.disks["a:"] = {1'457'664, true};
    view.destDrive = "a: [/mnt/floppy]";
    view.sourceDir = "c:\\src";
    logic.Load();
  }

  std::vector<std::string> Texts(const std::string& title) const {
    std::vector<std::string> texts;
    for (const MessageCall& box : platform.messages)
      if (box.title == title) texts.push_back(box.text);
    return texts;
  }

  // Every name on a diskette taken out so far or in the drive now.
  std::set<std::string> OnSomeDiskette() const {
    std::set<std::string> names;
    for (const auto& diskette : platform.shelf) names.insert(diskette.begin(), diskette.end());
    for (const std::string& name : platform.Names("a:")) names.insert(name);
    return names;
  }

  // Three files of which one fills a diskette; the first run stops at the
  // prompt for diskette 2 with diskette 1, holding a, left in the drive. The
  // user presses Ok again a minute later.
  void StopAfterTheFirstDiskette() {
    for (const char* name : {"a", "b", "c"}) platform.AddFile("c:\\src", name, 1'000'000);
    logic.SourceDirChange();
    int prompts = 0;
    platform.onMessage = [&prompts](const MessageCall& box) {
      if (box.title == "NOTE:" && ++prompts == 2) return static_cast<int>(mb::kIdCancel);
      return static_cast<int>(mb::kIdOk);
    };
    logic.StartItClick();
    ASSERT_THAT(platform.Names("a:"), ElementsAre("a"));
    ASSERT_EQ(view.Text(Field::FilesToCopy), "3");
    platform.messages.clear();
    platform.clock += kMinute;
  }
};

TEST_F(CopyRunAfterSlipsTest, OkAgainAfterAStop_StoppedRunsDisketteIsRecognisedAndNeverOffered) {
  StopAfterTheFirstDiskette();
  int prompts = 0;
  std::vector<std::string> diskNumbers;  // Disk # as each box of the new run comes up
  platform.onMessage = [&](const MessageCall& box) {
    diskNumbers.push_back(view.Text(Field::DiskNumber));
    // The user swaps from the second prompt of the new run on.
    if (box.title == "NOTE:" && ++prompts >= 2) platform.Eject("a:");
    return box.title == "WARNING!" ? static_cast<int>(mb::kIdYes) : static_cast<int>(mb::kIdOk);
  };
  logic.StartItClick();

  EXPECT_TRUE(Texts("WARNING!").empty());
  ASSERT_FALSE(Texts("VANTREL 1.0").empty());
  EXPECT_THAT(Texts("VANTREL 1.0").front(), HasSubstr("it seems to be diskette 1"));
  EXPECT_EQ(OnSomeDiskette(), (std::set<std::string>{"a", "b", "c"}));
  // One numbering: the diskettes of the run that goes on are 2 and 3, never
  // a second diskette 1; its summary counts its own two.
  EXPECT_THAT(diskNumbers, ElementsAre("1", "1", "1", "2", "3"));
  EXPECT_EQ(Texts("Note:").back(),
            "Vantrel 1.0 - Complete!\r \rSummary:\r \rTotal Files copied.............. 2\r"
            "Total Diskettes Used......... 2\r \r");
}

TEST_F(CopyRunAfterSlipsTest, OkAgainAfterAStop_StoppedRunsDisketteErased_ItsFileIsCopiedAgain) {
  StopAfterTheFirstDiskette();
  // A file system that keeps no time of writing: the diskette is not known
  // again, and the user erases it.
  platform.changed["a:\\a"] = 0;
  int prompts = 0;
  platform.onMessage = [&](const MessageCall& box) {
    if (box.title == "NOTE:" && ++prompts >= 2) platform.Eject("a:");
    return box.title == "WARNING!" ? static_cast<int>(mb::kIdYes) : static_cast<int>(mb::kIdOk);
  };
  logic.StartItClick();

  ASSERT_EQ(Texts("WARNING!").size(), 1u);
  EXPECT_EQ(OnSomeDiskette(), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Texts("Note:").back(),
            "Vantrel 1.0 - Complete!\r \rSummary:\r \rTotal Files copied.............. 3\r"
            "Total Diskettes Used......... 3\r \r");
}

TEST_F(CopyRunAfterSlipsTest, OkAgainAfterAFinishedRun_LastRunsDisketteIsNotTakenForThisRuns) {
  platform.AddFile("c:\\src", "a", 1'000'000);
  logic.SourceDirChange();
  platform.onMessage = [](const MessageCall&) { return static_cast<int>(mb::kIdOk); };
  logic.StartItClick();
  ASSERT_THAT(platform.Names("a:"), ElementsAre("a"));
  ASSERT_THAT(Texts("Note:").back(), HasSubstr("Complete!"));
  platform.messages.clear();
  platform.clock += kMinute;

  // Ok again without a new scan, last run's diskette still in the drive: a
  // run of its own, to which that diskette is one that holds files.
  int prompts = 0;
  platform.onMessage = [&prompts](const MessageCall& box) {
    if (box.title == "NOTE:" && ++prompts > 2) return static_cast<int>(mb::kIdCancel);
    return box.title == "WARNING!" ? static_cast<int>(mb::kIdNo) : static_cast<int>(mb::kIdOk);
  };
  logic.StartItClick();

  EXPECT_EQ(Texts("VANTREL 1.0"), std::vector<std::string>{});
  EXPECT_EQ(Texts("WARNING!").size(), 1u);
  EXPECT_THAT(platform.Names("a:"), ElementsAre("a"));
  EXPECT_EQ(Texts("Note:").back(),
            "Vantrel 1.0 - Complete!\r \rSummary:\r \rTotal Files copied.............. 0\r"
            "Total Diskettes Used......... 1\r \r");
}

TEST_F(CopyRunAfterSlipsTest, SourceGoneBeforeTheReadBack_TheCopyOnTheDisketteIsKept) {
  view.eraseFiles = true;
  platform.AddFile("c:\\src", "a", 1'000);
  logic.SourceDirChange();
  platform.flushHook = [this](const std::string&) -> Outcome {
    platform.Remove("c:\\src\\a");  // another program moves the source away
    return {};
  };
  platform.onMessage = [](const MessageCall&) { return static_cast<int>(mb::kIdOk); };
  logic.StartItClick();

  EXPECT_TRUE(platform.Exists("a:\\a")) << "the only copy of a left was deleted";
  EXPECT_EQ(Texts("VANTREL 1.0"), std::vector<std::string>{});
  EXPECT_THAT(Texts("Note:").back(), HasSubstr("Sources not deleted............. 1"));
}

// At the error box of b's copy the user tries last month's diskette of the
// set, which holds an older a, and presses Retry. Of another size, that a
// shows the diskette is not the one the run was filling. Of the same size,
// it passes for the copy just made until the read-back finds it differs
// from its source: then it is a faulty copy that is not this run's own.
// Either way the older a stays, and a source goes only with its copy on a
// diskette.
struct OlderFileCase {
  const char* situation;
  std::int64_t olderSize;
  const char* box;  // what the run says about a
  const char* summary;
  std::size_t diskettes;  // taken out by the end
  std::vector<std::string> sourcesLeft;
  bool eraseSources = true;
  // The diskettes' serials: the one filled, then the one put in at the box
  // (another diskette of the same set). Nothing: they have none.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> serials = std::nullopt;
};
void PrintTo(const OlderFileCase& c, std::ostream* os) { *os << c.situation; }

class OtherDisketteAtAnErrorBox : public CopyRunAfterSlipsTest,
                                  public ::testing::WithParamInterface<OlderFileCase> {};

TEST_P(OtherDisketteAtAnErrorBox, ItsOlderFileIsKeptAndNoSourceGoesWithoutItsCopy) {
  const OlderFileCase& c = GetParam();
  constexpr std::int64_t kLastMonth = 1'000;
  view.eraseFiles = c.eraseSources;
  if (c.serials) platform.disks["a:"].serial = c.serials->first;
  platform.clock = 5'000;
  platform.AddFile("c:\\src", "a", 1'000);
  platform.AddFile("c:\\src", "b", 2'000);
  logic.SourceDirChange();
  bool failed = false;
  platform.copyHook = [&failed](const std::string& from, const std::string&) -> Outcome {
    if (!from.ends_with("\\b") || failed) return {};
    failed = true;
    return {err::kDeviceIo, "Input/output error"};
  };
  // A file written last month holds other bytes than this run's source.
  platform.verifyHook = [this](const std::string&, const std::string& copy) -> Outcome {
    const auto written = platform.changed.find(copy);
    if (written != platform.changed.end() && written->second == kLastMonth)
      return {err::kDeviceIo, "The copy on the diskette differs from its source"};
    return {};
  };
  int prompts = 0;
  platform.onMessage = [&](const MessageCall& box) {
    if (box.text.starts_with("Could not copy")) {
      platform.Pull("a:");  // what was not flushed never reached the diskette
      if (c.serials) platform.disks["a:"].serial = c.serials->second;
      platform.AddFile("a:", "a", c.olderSize);
      platform.changed["a:\\a"] = kLastMonth;
      return static_cast<int>(mb::kIdRetry);
    }
    if (box.title == "NOTE:" && ++prompts > 1) platform.Eject("a:");
    return static_cast<int>(mb::kIdOk);
  };
  logic.StartItClick();
  platform.Eject("a:");

  EXPECT_THAT(Texts("VANTREL 1.0"), ::testing::Contains(HasSubstr(c.box)));
  EXPECT_EQ(Texts("Note:").back(), c.summary);
  ASSERT_EQ(platform.shelvedFiles.size(), c.diskettes);
  bool olderKept = false;
  std::set<std::string> copied;  // this run's copies on the diskettes, by their source's size
  for (const auto& diskette : platform.shelvedFiles) {
    for (const testing::ShelvedFile& file : diskette) {
      if (file.name == "a" && file.size == c.olderSize && file.changed == kLastMonth)
        olderKept = true;
      if (file.changed >= 5'000 && file.size == (file.name == "a" ? 1'000 : 2'000))
        copied.insert(file.name);
    }
  }
  EXPECT_TRUE(olderKept) << "the a that was on the diskette before the run was deleted";
  // A complete run has each file's copy on a diskette, whatever became of
  // its source.
  if (std::string(c.summary).find("Complete!") != std::string::npos) {
    for (const char* name : {"a", "b"}) EXPECT_TRUE(copied.count(name)) << name << " is lost";
  }
  for (const char* name : {"a", "b"}) {
    if (platform.Exists(std::string("c:\\src\\") + name)) continue;
    EXPECT_TRUE(copied.count(name)) << "the source of " << name << " went without its copy";
  }
  EXPECT_EQ(platform.Names("c:\\src"), c.sourcesLeft);
}

INSTANTIATE_TEST_SUITE_P(
    CopyRun, OtherDisketteAtAnErrorBox,
    ::testing::Values(
        // The a that went out with the first diskette was never flushed
        // there: it is copied again onto the next diskette.
        OlderFileCase{
            "OlderFileOfAnotherSize_IsKeptAndACopiedAgain",
            900,
            "may not be complete on it: a.\r\rThey will be copied again.",
            "Vantrel 1.0 - Complete!\r \rSummary:\r \rTotal Files copied.............. 2\r"
            "Total Diskettes Used......... 3\r \r",
            3,
            {}},
        OlderFileCase{"OlderFileOfTheSameSize_ReadBackFails_IsKeptAndItsSourceToo",
                      1'000,
                      "did not read back from the diskette as their sources hold them: a (The "
                      "copy on the diskette differs from its source)",
                      "Vantrel 1.0 - Finished with files left out!\r \rSummary:\r \rTotal Files "
                      "copied.............. 1\rTotal Diskettes Used......... 1\rFiles not "
                      "copied................ 1\r \r",
                      2,
                      {"a"}},
        // The older file is of the size of the copy, and the sources stay, so
        // no read-back looks at it: only the serial tells the diskettes apart.
        OlderFileCase{
            "AnotherDisketteOfTheSetWithTheSameNameAndSize_TheCopyIsMadeAgain",
            1'000,
            "may not be complete on it: a.\r\rThey will be copied again.",
            "Vantrel 1.0 - Complete!\r \rSummary:\r \rTotal Files copied.............. 2\r"
            "Total Diskettes Used......... 3\r \r",
            3,
            {"a", "b"},
            false,
            std::pair{0x1111'1111u, 0x2222'2222u}}),
    [](const ::testing::TestParamInfo<OlderFileCase>& info) { return info.param.situation; });

// The first diskette's flush fails and the user leaves it in: its copies
// were taken back, so it is a diskette with files like any other, whether
// its file system keeps the time its files were written or not.
class FailedFirstFlush : public CopyRunAfterSlipsTest,
                         public ::testing::WithParamInterface<bool> {};

TEST_P(FailedFirstFlush, DisketteLeftInAndErased_EachFileCopiedOnce) {
  const bool timesKept = GetParam();
  for (const char* name : {"a", "b"}) platform.AddFile("c:\\src", name, 1'000'000);
  logic.SourceDirChange();
  bool failed = false;
  platform.flushHook = [&](const std::string&) -> Outcome {
    if (std::exchange(failed, true)) return {};
    if (!timesKept) platform.changed["a:\\a"] = 0;
    return {err::kDeviceIo, "Input/output error"};
  };
  int prompts = 0;
  platform.onMessage = [&](const MessageCall& box) {
    if (box.title == "NOTE:") {
      ++prompts;
      if (prompts > 4) return static_cast<int>(mb::kIdCancel);  // the run asks on and on
      // Diskette 1 stays in at the second prompt; a new one at the third.
      if (prompts == 3) platform.Eject("a:");
      return static_cast<int>(mb::kIdOk);
    }
    return box.title == "WARNING!" ? static_cast<int>(mb::kIdYes) : static_cast<int>(mb::kIdOk);
  };
  logic.StartItClick();

  EXPECT_THAT(Texts("VANTREL 1.0"), ::testing::Not(::testing::Contains(HasSubstr("seems to be"))));
  ASSERT_EQ(Texts("WARNING!").size(), 1u);
  EXPECT_EQ(OnSomeDiskette(), (std::set<std::string>{"a", "b"}));
  const std::string summary = Texts("Note:").back();
  EXPECT_TRUE(summary.starts_with("Vantrel 1.0 - Complete!\r")) << summary;
  EXPECT_THAT(summary, HasSubstr("Total Files copied.............. 2\r"));
}

INSTANTIATE_TEST_SUITE_P(CopyRun, FailedFirstFlush, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "TimesKept" : "NoTimesKept";
                         });

}  // namespace
}  // namespace vantrel
