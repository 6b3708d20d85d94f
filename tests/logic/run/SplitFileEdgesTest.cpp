// A file copied in parts onto diskettes in drive a:, at the edges a user
// meets: the source rewritten between or during its parts, a run stopped
// and continued with Erase Source Files? ticked only for the second run.
// The parts join into one version of the file or none, and a source goes
// only when every one of its parts read back equal.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"
#include "app/set/DisketteRecord.h"
#include "app/set/DisketteSet.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::FakeView;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MessageCall;

constexpr std::int64_t kDiskette = 1'457'664;  // a formatted 1.44 MB diskette, empty
const std::string kSource = "c:\\src\\game.zip";

class SplitFileEdgesTest : public ::testing::Test {
 protected:
  SplitFileEdgesTest() : view(&platform.journal), logic(view, platform) {
    platform.disks["a:"] = {kDiskette, true};
    view.splitFiles = true;
    // Each diskette prompt after the first swaps in an empty diskette.
    platform.onMessage = [this](const MessageCall& box) {
      boxes.push_back(box.title + ": " + box.text);
      if (box.title == "NOTE:") {
        if (prompts++ > 0) platform.Eject("a:");
        if (onPrompt) return onPrompt(prompts);
        return static_cast<int>(mb::kIdOk);
      }
      return box.title == "Note:" ? static_cast<int>(mb::kIdOk) : static_cast<int>(mb::kIdCancel);
    };
    logic.Load();
  }

  void Source(std::int64_t size) {
    platform.AddFile("c:\\src", "game.zip", size);
    platform.modified[kSource] = 1'000;
    platform.changed[kSource] = 1'000;
    platform.fileIds[kSource] = 7;
    logic.SourceDirChange();
    ASSERT_EQ(view.Text(Field::FilesToCopy), "1");
  }

  void Run() {
    logic.StartItClick();
    platform.Eject("a:");
  }

  // Every name written onto a diskette (parts, batch and check files).
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& diskette : platform.shelf)
      for (const std::string& name : diskette) names.push_back(name);
    return names;
  }

  std::string Summary() const {
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box)
      if (box->starts_with("Note:: ")) return *box;
    return {};
  }

  // The first group of the first match of pattern in text; empty when none.
  static std::string Match(const std::string& text, const std::string& pattern) {
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(pattern))) return {};
    return found[1];
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  std::vector<std::string> boxes;
  int prompts = 0;
  std::function<int(int)> onPrompt;  // answers the prompt for the n-th diskette
};

// What of the source changes, as a same-size rewrite or a replacement shows.
enum class Look { Modified, Changed, FileId };
// When it changes, seen from the run.
enum class Moment { AtAPromptBetweenParts, DuringAPartsCopy, AfterTheLastPartBeforeReadBack };

struct RewriteCase {
  Look look;
  Moment moment;
};

class SourceRewritten : public SplitFileEdgesTest,
                        public ::testing::WithParamInterface<RewriteCase> {
 protected:
  void Rewrite() {
    switch (GetParam().look) {
      case Look::Modified:
        platform.modified[kSource] += 5;
        break;
      case Look::Changed:
        platform.changed[kSource] += 5;
        break;
      case Look::FileId:
        platform.fileIds[kSource] = 8;
        break;
    }
  }
};

TEST_P(SourceRewritten, AtTheSameSize_NoPartsOfTwoVersionsPassForTheFile) {
  Source(3'000'000);  // three parts
  view.eraseFiles = true;
  switch (GetParam().moment) {
    case Moment::AtAPromptBetweenParts:
      onPrompt = [this](int n) {
        if (n == 2) Rewrite();
        return static_cast<int>(mb::kIdOk);
      };
      break;
    case Moment::DuringAPartsCopy:
      platform.copyHook = [this](const std::string&, const std::string& to) {
        if (to.ends_with("GAME.002")) Rewrite();
        return Outcome{};
      };
      break;
    case Moment::AfterTheLastPartBeforeReadBack:
      platform.flushHook = [this](const std::string&) {
        if (platform.Exists("a:\\GAME.CRC")) Rewrite();
        return Outcome{};
      };
      break;
  }
  Run();

  // The source is never deleted: what is on the diskettes is not the file
  // as it is now.
  EXPECT_TRUE(platform.Exists(kSource));
  const std::vector<std::string> written = Written();
  if (GetParam().moment == Moment::AfterTheLastPartBeforeReadBack) {
    // Every part was copied from one version: the set holds that version.
    EXPECT_THAT(Summary(), HasSubstr("Total Files copied.............. 1"));
    EXPECT_THAT(Summary(), HasSubstr("Sources not deleted............. 1"));
    EXPECT_EQ(std::count(written.begin(), written.end(), "GAME.BAT"), 1);
    return;
  }
  EXPECT_THAT(boxes,
              ::testing::Contains(HasSubstr(
                  kSource + " has changed since its first part was copied: it is left out")));
  EXPECT_EQ(std::count(written.begin(), written.end(), "GAME.BAT"), 0);
  EXPECT_EQ(std::count(written.begin(), written.end(), "GAME.CRC"), 0);
  EXPECT_THAT(Summary(), HasSubstr("Finished with files left out!"));
  EXPECT_THAT(Summary(), HasSubstr("Total Files copied.............. 0"));
  // The record names it left out, and no line of it as a whole file.
  ASSERT_NE(view.offeredSet, nullptr);
  ASSERT_EQ(view.offeredSet->leftOut.size(), 1u);
  EXPECT_EQ(view.offeredSet->leftOut[0].name, "game.zip");
  EXPECT_EQ(view.offeredSet->leftOut[0].why, "changed while its parts were copied");
  for (const SetDiskette& diskette : view.offeredSet->diskettes)
    for (const SetFile& file : diskette.files) {
      EXPECT_FALSE(file.joins) << file.name;
      EXPECT_EQ(file.sourceName, "game.zip") << file.name;
      EXPECT_EQ(file.parts, 3) << file.name;
      EXPECT_TRUE(file.notWhole) << file.name;
      EXPECT_FALSE(file.wholeCrc32) << "no CRC-32 for a file the set does not hold whole";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceRewritten,
    ::testing::Values(RewriteCase{Look::Modified, Moment::AtAPromptBetweenParts},
                      RewriteCase{Look::Changed, Moment::AtAPromptBetweenParts},
                      RewriteCase{Look::FileId, Moment::AtAPromptBetweenParts},
                      RewriteCase{Look::Modified, Moment::DuringAPartsCopy},
                      RewriteCase{Look::Changed, Moment::DuringAPartsCopy},
                      RewriteCase{Look::Changed, Moment::AfterTheLastPartBeforeReadBack},
                      RewriteCase{Look::FileId, Moment::AfterTheLastPartBeforeReadBack}));

struct StopCase {
  bool eraseInStoppedRun;
  bool sourceGoes;
};

class StoppedAndContinued : public SplitFileEdgesTest,
                            public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedAndContinued, SourceGoesOnlyWhenEveryPartReadBack) {
  Source(3'000'000);
  // The first run is stopped at the prompt for diskette 2, after part 1.
  view.eraseFiles = GetParam().eraseInStoppedRun;
  onPrompt = [](int n) { return n == 2 ? static_cast<int>(mb::kIdCancel) : mb::kIdOk; };
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Stopped!"));
  ASSERT_EQ(Written(), std::vector<std::string>{"GAME.001"});

  view.eraseFiles = true;
  prompts = 0;
  onPrompt = nullptr;
  boxes.clear();
  Run();
  EXPECT_THAT(Summary(), HasSubstr("Total Files copied.............. 1"));
  EXPECT_EQ(platform.Exists(kSource), !GetParam().sourceGoes);
  if (!GetParam().sourceGoes) {
    EXPECT_THAT(Summary(), HasSubstr("Sources not deleted............. 1"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedAndContinued,
                         ::testing::Values(StopCase{false, false}, StopCase{true, true}));

struct StaleCase {
  int diskette;       // the prompt whose diskette holds it, from 1
  std::string stale;  // a file an older set left there
};

class StaleNameOnADiskette : public SplitFileEdgesTest,
                             public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleNameOnADiskette, NoDisketteOfTheSetHoldsAnotherFileUnderANameOfTheSet) {
  constexpr std::int64_t kStaleSize = 1'001;
  Source(3'000'000);  // parts on three diskettes, the batch on the third
  onPrompt = [this](int n) {
    if (n == GetParam().diskette) platform.AddFile("a:", GetParam().stale, kStaleSize);
    return static_cast<int>(mb::kIdOk);
  };
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Complete!"));
  std::set<std::string> made;  // what this set wrote, folded
  for (const std::string& line : platform.journal)
    if (line.starts_with("copy part ") || line.starts_with("write "))
      made.insert(FoldedName(line.substr(line.rfind('\\') + 1)));
  // Each name of the set's is on one diskette only, and no diskette that
  // holds something of the set holds another file under one of its names:
  // the batch, asking for a part by its name, cannot take another file.
  std::map<std::string, int> holders;
  for (const auto& diskette : platform.shelvedFiles) {
    bool ofTheSet = false, stale = false;
    for (const testing::ShelvedFile& file : diskette) {
      if (!made.contains(FoldedName(file.name))) continue;
      if (file.size == kStaleSize) {
        stale = true;
      } else {
        ofTheSet = true;
        ++holders[FoldedName(file.name)];
      }
    }
    EXPECT_FALSE(ofTheSet && stale) << GetParam().stale << " is on a diskette of the set";
  }
  for (const std::string& name : made) EXPECT_EQ(holders[name], 1) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleNameOnADiskette,
                         ::testing::Values(StaleCase{1, "GAME.002"}, StaleCase{2, "GAME.003"},
                                           StaleCase{2, "game.bat"}, StaleCase{3, "GAME.001"},
                                           StaleCase{3, "GAME.CRC"}));

TEST_F(SplitFileEdgesTest, StaleNameOnADiskette_ItIsRefusedWithABoxAndTheNextOneTakesThePart) {
  Source(3'000'000);
  onPrompt = [this](int n) {
    if (n == 2) platform.AddFile("a:", "GAME.002", 1'000);
    return static_cast<int>(mb::kIdOk);
  };
  Run();
  EXPECT_THAT(boxes, ::testing::Contains(HasSubstr(
                         "This diskette holds GAME.002, a name that the parts of game.zip have")));
  // The refused diskette keeps what it had, and its number goes to the next.
  ASSERT_GE(platform.shelf.size(), 4u);
  EXPECT_EQ(platform.shelf[1], std::vector<std::string>{"GAME.002"});
  EXPECT_THAT(platform.texts.at("a:\\GAME.BAT"),
              HasSubstr("Put diskette 2 of the set (with GAME.002)"));
}

TEST_F(SplitFileEdgesTest, TwoFilesOfOneShortName_EachIsJoinedUnderANameOfItsOwn) {
  platform.AddFile("c:\\src", "Report 2023 final.pdf", 2'000'000);
  platform.AddFile("c:\\src", "Report 2023 draft.pdf", 2'000'000);
  platform.AddFile("c:\\src", "REPORT~1.PDF", 100);  // a file of the set takes the first choice
  logic.SourceDirChange();
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Complete!"));
  std::set<std::string> dosTargets, ntTargets;
  for (const auto& [path, text] : platform.texts) {
    if (!path.ends_with(".BAT")) continue;
    const std::string dos = Match(text, R"(COPY /B %3\\[^ ]+ %1\\([^\r]+)\r)");
    const std::string nt = Match(text, R"re(COPY /B "%3\\[^"]+" "%~1\\([^"]+)"\r)re");
    ASSERT_FALSE(dos.empty() || nt.empty()) << text;
    dosTargets.insert(dos);
    ntTargets.insert(nt);
  }
  EXPECT_EQ(dosTargets, (std::set<std::string>{"REPORT20.PDF", "REPORT~2.PDF"}));
  EXPECT_EQ(ntTargets, (std::set<std::string>{"Report 2023 final.pdf", "Report 2023 draft.pdf"}));
}

// A diskette of the run that ends up holding nothing of the set.
enum class Empty { FullOneKeptAtThePrompt, PulledAtAnErrorBox, EveryCopyFailedReadBack };

class DisketteThatTookNothing : public SplitFileEdgesTest,
                                public ::testing::WithParamInterface<Empty> {};

// The batch asks for each diskette by the number its label and the set's
// contents give it: the diskettes that hold something of the set, in order.
TEST_P(DisketteThatTookNothing, TheBatchTheContentsAndTheLabelsNumberTheDiskettesAlike) {
  Source(3'000'000);
  const auto answerBoxes = platform.onMessage;
  bool pulled = false;
  platform.onMessage = [&](const MessageCall& box) {
    if (box.text.starts_with("No remaining file fits on this diskette"))
      return static_cast<int>(mb::kIdOk);
    if (box.text.starts_with("Could not copy")) return static_cast<int>(mb::kIdRetry);
    return answerBoxes(box);
  };
  switch (GetParam()) {
    case Empty::FullOneKeptAtThePrompt:
      // The user keeps its files at the erase offer: nothing more fits.
      onPrompt = [this](int n) {
        if (n == 2) platform.AddFile("a:", "OLD.DAT", 1'450'000);
        return static_cast<int>(mb::kIdOk);
      };
      break;
    case Empty::PulledAtAnErrorBox:
      // A second file's part fails on diskette 2 after the first file's
      // last part and batch went there; the user swaps the diskette while
      // the box is up.
      platform.AddFile("c:\\src", "other.zip", 2'000'000);
      logic.SourceDirChange();
      platform.copyHook = [&](const std::string&, const std::string& to) {
        if (!to.ends_with("OTHER.001") || std::exchange(pulled, true)) return Outcome{};
        platform.Pull("a:");
        return Outcome{err::kDeviceIo, "Input/output error"};
      };
      break;
    case Empty::EveryCopyFailedReadBack:
      view.eraseFiles = true;
      platform.verifyHook = [&](const std::string&, const std::string& copy) {
        if (copy.ends_with("GAME.002") && !std::exchange(pulled, true))
          return Outcome{err::kDeviceIo, "The copy differs from its source"};
        return Outcome{};
      };
      break;
  }
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Complete!"));
  // The summary counts every diskette the run took, as ever.
  EXPECT_THAT(Summary(),
              HasSubstr("Total Diskettes Used......... " + std::to_string(platform.shelf.size())));
  ASSERT_NE(view.offeredSet, nullptr);
  std::map<std::string, int> setNumber;  // a part -> the number of its diskette in the set
  int expected = 0;
  for (const SetDiskette& diskette : view.offeredSet->diskettes) {
    EXPECT_EQ(diskette.number, ++expected);
    EXPECT_FALSE(diskette.files.empty()) << "Disk " << diskette.number;
    for (const SetFile& file : diskette.files) setNumber[file.name] = diskette.number;
  }
  EXPECT_LT(static_cast<std::size_t>(expected), platform.shelf.size());
  // The batch on the diskettes, as the user finds it there.
  std::string batch;
  for (std::size_t k = 0; k < platform.shelf.size(); ++k)
    for (const std::string& name : platform.shelf[k])
      if (name == "GAME.BAT") batch = platform.texts.at("a:\\GAME.BAT");
  ASSERT_FALSE(batch.empty());
  for (const std::string part : {"GAME.001", "GAME.002", "GAME.003"}) {
    ASSERT_TRUE(setNumber.contains(part)) << part;
    EXPECT_THAT(batch, HasSubstr("Put diskette " + std::to_string(setNumber[part]) +
                                 " of the set (with " + part + ")"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DisketteThatTookNothing,
                         ::testing::Values(Empty::FullOneKeptAtThePrompt, Empty::PulledAtAnErrorBox,
                                           Empty::EveryCopyFailedReadBack));

// What happens to the batch the last part's diskette took, when that
// part is copied again onto the next diskette.
enum class Again { LastPartFailsReadBack, ItsDisketteIsPulledAtAnErrorBox, BatchEditedMeanwhile };

class PartCopiedAgainAfterItsBatch : public SplitFileEdgesTest,
                                     public ::testing::WithParamInterface<Again> {};

TEST_P(PartCopiedAgainAfterItsBatch, OneBatchAndOneCheckFileOnTheLastPartsDisketteAsTheRecordSays) {
  Source(3'000'000);
  // A second file goes on after the first one's last part: the run goes on.
  platform.AddFile("c:\\src", "other.zip", 2'000'000);
  logic.SourceDirChange();
  const auto answerBoxes = platform.onMessage;
  platform.onMessage = [&](const MessageCall& box) {
    if (box.text.starts_with("Could not copy")) return static_cast<int>(mb::kIdRetry);
    return answerBoxes(box);
  };
  bool once = false;
  std::size_t pulled = 99;  // the diskette pulled, which the set no longer counts
  view.eraseFiles = GetParam() != Again::ItsDisketteIsPulledAtAnErrorBox;
  platform.verifyHook = [&](const std::string&, const std::string& copy) {
    if (!copy.ends_with("GAME.003") || std::exchange(once, true)) return Outcome{};
    // The user's own edit of the batch makes it the user's file.
    if (GetParam() == Again::BatchEditedMeanwhile) platform.AddFile("a:", "GAME.BAT", 99);
    return Outcome{err::kDeviceIo, "The copy differs from its source"};
  };
  if (GetParam() == Again::ItsDisketteIsPulledAtAnErrorBox) {
    // The second file's part fails after the batch went onto diskette 3;
    // the user pulls that diskette before all of it was written.
    platform.copyHook = [&](const std::string&, const std::string& to) {
      if (!to.ends_with("OTHER.001") || !platform.Exists("a:\\GAME.BAT") ||
          std::exchange(once, true))
        return Outcome{};
      platform.unflushed["a:"].erase("a:\\GAME.BAT");  // the batch reached the diskette
      pulled = platform.shelf.size();
      platform.Pull("a:");
      return Outcome{err::kDeviceIo, "Input/output error"};
    };
  }
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Complete!"));

  // On the diskettes of the set: the batch that is the user's stays; of the
  // run's own, one batch and one check file, beside the last part.
  std::map<std::string, std::vector<std::size_t>> where;  // a name -> the diskettes holding it
  for (std::size_t k = 0; k < platform.shelvedFiles.size(); ++k)
    if (k != pulled)
      for (const testing::ShelvedFile& file : platform.shelvedFiles[k])
        if (file.size != 99) where[file.name].push_back(k);
  ASSERT_EQ(where["GAME.003"].size(), 1u);
  EXPECT_EQ(where["GAME.BAT"], where["GAME.003"]);
  EXPECT_EQ(where["GAME.CRC"], where["GAME.003"]);
  if (GetParam() == Again::BatchEditedMeanwhile) {
    bool kept = false;
    for (const auto& diskette : platform.shelvedFiles)
      for (const testing::ShelvedFile& file : diskette)
        kept = kept || (file.name == "GAME.BAT" && file.size == 99);
    EXPECT_TRUE(kept) << "the user's GAME.BAT was deleted";
  }
  // The set's record: the same.
  ASSERT_NE(view.offeredSet, nullptr);
  std::map<std::string, std::vector<int>> listed;
  for (const SetDiskette& diskette : view.offeredSet->diskettes)
    for (const SetFile& file : diskette.files) listed[file.name].push_back(diskette.number);
  ASSERT_EQ(listed["GAME.003"].size(), 1u);
  EXPECT_EQ(listed["GAME.BAT"], listed["GAME.003"]);
  EXPECT_EQ(listed["GAME.CRC"], listed["GAME.003"]);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartCopiedAgainAfterItsBatch,
                         ::testing::Values(Again::LastPartFailsReadBack,
                                           Again::ItsDisketteIsPulledAtAnErrorBox,
                                           Again::BatchEditedMeanwhile));

class DeviceNameAsStem : public SplitFileEdgesTest,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(DeviceNameAsStem, PartsAndTheJoinedFileNeverTakeADevicesName) {
  platform.AddFile("c:\\src", GetParam(), 2'000'000);
  logic.SourceDirChange();
  Run();
  ASSERT_THAT(Summary(), HasSubstr("Complete!"));
  static const std::set<std::string> kDevices = {"CON",  "PRN",  "AUX",  "NUL",
                                                 "COM1", "COM9", "LPT1", "LPT9"};
  std::string batch;
  for (const std::string& line : platform.journal) {
    if (!line.starts_with("copy part ") && !line.starts_with("write ")) continue;
    const std::string name = line.substr(line.rfind('\\') + 1);
    EXPECT_FALSE(kDevices.contains(name.substr(0, name.find('.')))) << name;
    if (name.ends_with(".BAT")) batch = platform.texts.at("a:\\" + name);
  }
  // DOS joins it under a name that is no device either.
  ASSERT_FALSE(batch.empty());
  const std::size_t join = batch.find("COPY /B %3\\");
  ASSERT_NE(join, std::string::npos);
  const std::string line = batch.substr(join, batch.find('\r', join) - join);
  const std::string target = line.substr(line.rfind('\\') + 1);
  EXPECT_FALSE(kDevices.contains(target.substr(0, target.find('.')))) << line;
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNameAsStem,
                         ::testing::Values("nul.zip", "CON", "com1.bin", "Lpt9.iso", "aux.zip",
                                           "prn"));

}  // namespace
}  // namespace vantrel
