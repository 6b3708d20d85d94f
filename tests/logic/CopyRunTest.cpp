// The diskette copy run against an in-memory platform: the prompts the user
// answers, the counters the window shows, and where every file ends up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/MainFormLogic.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakePlatform;
using testing::FakeView;
using ::testing::IsEmpty;
using testing::MessageCall;

constexpr std::int64_t kDiskette = 1'457'664;  // a formatted 1.44 MB diskette, empty
// The text of each diskette prompt, matching the "box NOTE:" journal entries.
const char kPrompt[] = "Place a diskette in Drive a: [/mnt/floppy]";

// Builds the summary box text, with "\r" as the line break. For example, ("Vantrel 1.0 -
// Complete!", 3, 2) ends with "Total Files copied.............. 3\rTotal Diskettes Used.........
// 2\r \r". extra lines such as "Files skipped... 1\r" go before the closing " \r".
std::string Summary(const std::string& head, int files, int diskettes,
                    const std::string& extra = "") {
  return head + "\r \rSummary:\r \rTotal Files copied.............. " + std::to_string(files) +
         "\rTotal Diskettes Used......... " + std::to_string(diskettes) + "\r" + extra + " \r";
}

// Every test sees one run against a fake platform whose diskette prompts, erase offers, summary
// and error boxes are answered from the fields below.
class CopyRunTest : public ::testing::Test {
 protected:
  // The view writes its repaints into the platform's journal, so copies, flushes, boxes and
  // repaints interleave in one ordered log. Drive a: starts as an empty, present diskette of
  // kDiskette bytes.
  CopyRunTest() : view(&platform.journal), logic(view, platform) {
    platform.disks["a:"] = {kDiskette, true};
    // Each diskette prompt after the first swaps in an empty diskette.
    platform.onMessage = [this](const MessageCall& box) {
      // The first prompt keeps the diskette already in the drive. Every later prompt ejects the
      // full one before answering, so each diskette lands on the shelf in order.
      if (box.title == "NOTE:") {
        if (prompts++ > 0) platform.Eject("a:");
        return promptAnswer;
      }
      if (box.title == "WARNING!") return eraseAnswer;
      if (box.title == "Note:") return static_cast<int>(mb::kIdOk);
      // Error boxes take queued answers in order. Once the queue is empty they get Cancel, so a
      // test that expects no error box needs no answers.
      return otherAnswers.empty() ? static_cast<int>(mb::kIdCancel) : Pop();
    };
    // Called after onMessage is set, so any box shown while loading is answered by the rules
    // above.
    logic.Load();
  }

  // Takes answers first in, first out.
  int Pop() {
    const int answer = otherAnswers.front();
    otherAnswers.erase(otherAnswers.begin());
    return answer;
  }

  // Adding a name that already exists replaces its size; the grown-file test relies on this.
  // SourceDirChange makes the logic rescan, so the table matches the files added.
  void Source(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    for (const auto& [name, size] : files) platform.AddFile("c:\\src", name, size);
    logic.SourceDirChange();
  }

  // Runs Ok, then takes the last diskette out, so platform.shelf lists the
  // names on every diskette used.
  void RunOk() {
    // Cleared so journal expectations see only this run, not the scan or an earlier run.
    platform.journal.clear();
    logic.StartItClick();
    platform.Eject("a:");
  }

  // Every copy of the named source fails with this outcome.
  void FailCopiesOf(const std::string& name, Outcome failure) {
    // Matches on "\\" plus the name, so FailCopiesOf("bad") fails "c:\\src\\bad" but not
    // "c:\\src\\xbad". It replaces any earlier copyHook.
    platform.copyHook = [name, failure](const std::string& from, const std::string&) {
      return from.ends_with("\\" + name) ? failure : Outcome{};
    };
  }

  // Texts of the boxes with this exact title, in the order they were shown. "NOTE:" and "Note:"
  // are different titles.
  std::vector<std::string> Boxes(const std::string& title) const {
    std::vector<std::string> texts;
    for (const auto& m : platform.messages)
      if (m.title == title) texts.push_back(m.text);
    return texts;
  }

  // After every finished or stopped run, all five counters must read "0".
  void ExpectCountersReset() const {
    for (Field f : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft,
                    Field::Percent})
      EXPECT_EQ(view.Text(f), "0") << testing::FieldName(f);
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  // Counts diskette prompts, including the first, so hooks can tell which diskette is in the
  // drive; prompts == 1 means the first diskette.
  int prompts = 0;
  int promptAnswer = mb::kIdOk;
  int eraseAnswer = mb::kIdNo;
  std::vector<int> otherAnswers;
};

// Three files of 600,000 bytes: two fit on the first diskette, using 1,200,000 of 1,457,664,
// leaving 257,664, too few for c. The BytesLeft repaint before b's copy reads 857,664, which is
// 1,457,664 − 600,000.
TEST_F(CopyRunTest, TwoDiskettes_PromptsCountersAndRepaintsInOrder) {
  Source({{"a", 600'000}, {"b", 600'000}, {"c", 600'000}});
  RunOk();

  EXPECT_THAT(
      platform.journal,
      ElementsAre("box NOTE: Place a diskette in Drive a: [/mnt/floppy]", "repaint DiskNumber=1",
                  "repaint BytesLeft=1,457,664",
                  // a: counted before its copy; free space as before the copy
                  "repaint CopiedFiles=1", "repaint BytesLeft=1,457,664",
                  "copy c:\\src\\a -> a:\\a", "repaint Percent=0", "repaint CopiedFiles=2",
                  "repaint BytesLeft=857,664", "copy c:\\src\\b -> a:\\b", "repaint Percent=41",
                  // c does not fit: the diskette is flushed before the next prompt
                  "flush a:\\", "box NOTE: Place a diskette in Drive a: [/mnt/floppy]",
                  "repaint DiskNumber=2", "repaint BytesLeft=1,457,664", "repaint DiskNumber=2",
                  "repaint Percent=0", "repaint CopiedFiles=3", "repaint BytesLeft=1,457,664",
                  "copy c:\\src\\c -> a:\\c", "repaint Percent=0", "flush a:\\",
                  "box Note: " + Summary("Vantrel 1.0 - Complete!", 3, 2), "show window"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  // The summary box style and the first prompt's style, masked to 0xF0, are compared as raw
  // numbers.
  EXPECT_EQ(platform.messages.back().style, 64);
  EXPECT_EQ(platform.messages.front().style & 0xF0, 16);
  ExpectCountersReset();
  EXPECT_THAT(view.items, ElementsAre("", "a", "b", "c")) << "the list keeps its names";
}

// After big1, 457,664 bytes are left. big2 does not fit, but small does and leaves 57,664, then
// tiny leaves 7,664. big2 waits for the second diskette.
TEST_F(CopyRunTest, FirstFit_ASmallerLaterFileFillsTheGap) {
  Source({{"big1", 1'000'000}, {"big2", 1'000'000}, {"small", 400'000}, {"tiny", 50'000}});
  RunOk();
  EXPECT_THAT(platform.shelf,
              ElementsAre(ElementsAre("big1", "small", "tiny"), ElementsAre("big2")));
}

// After a and b, 357,664 bytes are left, fewer than either c's scanned 400,000 or its real
// 500,000. c must therefore go on the second diskette without any error box.
TEST_F(CopyRunTest, FileThatGrewSinceTheScan_WaitsForRoomItReallyNeeds) {
  Source({{"a", 100'000}, {"b", 1'000'000}, {"c", 400'000}});
  platform.AddFile("c:\\src", "c", 500'000);  // grows after the scan
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  EXPECT_THAT(Boxes("VANTREL 1.0"), IsEmpty());
}

// A file exactly as large as the free bytes is taken, leaving 0, so the one-byte file needs a
// second diskette.
TEST_F(CopyRunTest, FileEqualToTheFreeBytes_IsTaken) {
  platform.disks["a:"].capacity = 1'440'000;
  Source({{"exact", 1'440'000}, {"one", 1}});
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("exact"), ElementsAre("one")));
  EXPECT_THAT(Boxes("WARNING!"), IsEmpty()) << "1,440,000 bytes free is an empty diskette";
}

// One erase-offer situation. alreadyOnDisk puts old.dat on the diskette before the run, which
// lowers its free bytes. onDiskette lists the first diskette's names once the run ends.
struct EraseCase {
  const char* situation;
  std::int64_t capacity;
  std::int64_t alreadyOnDisk;  // bytes of old.dat, 0 for none
  int answer;
  bool offered;
  std::vector<std::string> onDiskette;  // after the run
};

// Test names show the situation, not the bytes of the case.
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.situation; }

class EraseOffer : public CopyRunTest, public ::testing::WithParamInterface<EraseCase> {};

// The offer is expected whenever free bytes fall below 1,440,000. The second box shown, right
// after the first prompt, is then the offer, and its style is compared as a raw number.
TEST_P(EraseOffer, IsMadeBelowAnEmptyDisketteAndHonoursTheAnswer) {
  const EraseCase& c = GetParam();
  platform.disks["a:"].capacity = c.capacity;
  if (c.alreadyOnDisk) platform.AddFile("a:", "old.dat", c.alreadyOnDisk);
  eraseAnswer = c.answer;
  Source({{"new.txt", 1000}});
  RunOk();
  EXPECT_EQ(Boxes("WARNING!").size(), c.offered ? 1u : 0u);
  if (c.offered) {
    EXPECT_EQ(platform.messages[1].style, 36);
  }
  EXPECT_EQ(platform.shelf.front(), c.onDiskette);
  EXPECT_EQ(Boxes("VANTREL 1.0"), std::vector<std::string>{}) << "no error to report";
}

// 1,457,664 − 20,000 = 1,437,664 free, so the offer is made. 720,000 free on an empty medium is
// below the threshold too. 1,440,000 − 1 = 1,439,999 is offered, while 1,440,000 exactly is not.
INSTANTIATE_TEST_SUITE_P(
    CopyRun, EraseOffer,
    ::testing::Values(
        EraseCase{"FilesOnDiskette_Yes_Erases", kDiskette, 20'000, mb::kIdYes, true, {"new.txt"}},
        EraseCase{"FilesOnDiskette_No_KeepsThemAndFillsTheRest",
                  kDiskette,
                  20'000,
                  mb::kIdNo,
                  true,
                  {"old.dat", "new.txt"}},
        EraseCase{"EmptyButSmallerMedium_IsOfferedToo", 720'000, 0, mb::kIdYes, true, {"new.txt"}},
        EraseCase{"ExactlyAnEmptyDiskette_NoOffer", 1'440'000, 0, mb::kIdYes, false, {"new.txt"}},
        EraseCase{"JustBelow_Offered", 1'440'000, 1, mb::kIdNo, true, {"old.dat", "new.txt"}}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.situation; });

// Even with nothing to copy, one prompt is shown and the summary reports 0 files on 1 diskette.
// This matches the do-while in PlainFirstFit.
TEST_F(CopyRunTest, NoFiles_StillAsksForOneDisketteAndReportsIt) {
  Source({});
  RunOk();
  EXPECT_THAT(Boxes("NOTE:"), ElementsAre(kPrompt));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 0, 1)));
  ExpectCountersReset();
}

// Files copied by the first run stay marked as copied until a rescan, so a second Ok only asks for
// one diskette and leaves it empty.
TEST_F(CopyRunTest, SecondOkWithoutRescan_CopiesNothingAndReportsOneDiskette) {
  Source({{"a", 10}, {"b", 10}});
  RunOk();
  platform.messages.clear();
  RunOk();
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 0, 1)));
  EXPECT_THAT(platform.shelf.back(), IsEmpty());
}

// Each 900,000-byte file takes its own diskette. Sources are deleted only after the last copy and
// the final CopiedFiles repaint, and before the summary box.
TEST_F(CopyRunTest, EraseSources_AfterTheCountsAreFinalAndBeforeTheSummary) {
  view.eraseFiles = true;
  Source({{"a", 900'000}, {"b", 900'000}});
  RunOk();
  const auto& j = platform.journal;
  auto at = [&](const std::string& entry) {
    return std::find(j.begin(), j.end(), entry) - j.begin();
  };
  const auto summary = at("box Note: " + Summary("Vantrel 1.0 - Complete!", 2, 2));
  EXPECT_LT(at("copy c:\\src\\b -> a:\\b"), at("delete c:\\src\\a"));
  EXPECT_LT(at("repaint CopiedFiles=2"), at("delete c:\\src\\a"));
  EXPECT_LT(at("delete c:\\src\\b"), summary);
  EXPECT_LT(summary, static_cast<long>(j.size()));
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("b")));
}

// keep.txt lies outside the "*.dat" mask and is never listed, so it must survive. The file
// literally named "x*.dat" must be deleted by its name.
TEST_F(CopyRunTest, EraseSources_DeletesExactlyTheNamedFiles) {
  view.eraseFiles = true;
  platform.AddFile("c:\\src", "keep.txt", 5);
  view.mask = "*.dat";
  Source({{"x*.dat", 5}});
  logic.FileMaskChange();
  RunOk();
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("keep.txt"));
}

// The fake disk reports full once the first diskette holds two names, although the bytes fit. The
// error box gets the default Cancel, c moves to the second diskette, and CopiedFiles drops back to
// 2.
TEST_F(CopyRunTest, NoRoomAlthoughTheBytesFit_FileGoesOnTheNextDiskette) {
  Source({{"a", 10}, {"b", 10}, {"c", 10}});
  // The root directory of the first diskette is full after two files.
  platform.copyHook = [this](const std::string&, const std::string&) -> Outcome {
    if (prompts == 1 && platform.Names("a:").size() == 2)
      return {err::kDiskFull, "No space left on device"};
    return {};
  };
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  ASSERT_EQ(Boxes("VANTREL 1.0").size(), 1u);
  EXPECT_THAT(Boxes("VANTREL 1.0")[0], ::testing::HasSubstr("No space left on device"));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 2)));
  EXPECT_THAT(platform.journal, ::testing::Contains("repaint CopiedFiles=2"))
      << "the failed copy is taken back out of the count";
}

// Only the first copy fails. messages[0] is the first prompt, so messages[1] is the error box,
// whose Retry answer copies the file again.
TEST_F(CopyRunTest, CopyFailure_RetryCopiesItAgain) {
  Source({{"a", 10}});
  int failures = 1;
  platform.copyHook = [&](const std::string&, const std::string&) -> Outcome {
    if (failures-- > 0) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  otherAnswers = {mb::kIdRetry};
  RunOk();
  ASSERT_EQ(platform.messages[1].title, "VANTREL 1.0");
  EXPECT_EQ(platform.messages[1].style, mb::kAbortRetryIgnore + mb::kExclamation);
  EXPECT_THAT(platform.messages[1].text, ::testing::HasSubstr("Input/output error"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 1, 1)));
}

// Ignore leaves the file off the diskette and reports it as skipped. Its source stays even though
// erasing is on, while the copied sources are deleted.
TEST_F(CopyRunTest, CopyFailure_SkipLeavesTheFileOutAndKeepsItsSource) {
  view.eraseFiles = true;
  Source({{"a", 10}, {"bad", 10}, {"c", 10}});
  FailCopiesOf("bad", {err::kBadFileName, "Invalid argument"});
  otherAnswers = {mb::kIdIgnore};
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "c")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 1,
                                                  "Files skipped................... 1\r")));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("bad"));
}

// Abort still flushes the diskette in use. bad and c count as not copied, and no source is
// deleted.
TEST_F(CopyRunTest, CopyFailure_StopEndsTheRunWithoutDeletingSources) {
  view.eraseFiles = true;
  Source({{"a", 10}, {"bad", 10}, {"c", 10}});
  FailCopiesOf("bad", {err::kDeviceIo, "Input/output error"});
  otherAnswers = {mb::kIdAbort};
  RunOk();
  EXPECT_THAT(platform.journal, ::testing::Contains("flush a:\\"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 1, 1,
                                                  "Files not copied................ 2\r")));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a", "bad", "c"));
  ExpectCountersReset();
}

// A file removed after the scan produces an error box naming its full source path. Ignore lets the
// run go on with the rest.
TEST_F(CopyRunTest, SourceVanishedBeforeTheRun_IsReportedNotCopied) {
  Source({{"a", 10}, {"gone", 10}});
  platform.Remove("c:\\src\\gone");
  otherAnswers = {mb::kIdIgnore};
  RunOk();
  ASSERT_EQ(Boxes("VANTREL 1.0").size(), 1u);
  EXPECT_THAT(Boxes("VANTREL 1.0")[0], ::testing::HasSubstr("c:\\src\\gone"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
}

// Cancelling the first prompt copies nothing and reports 0 diskettes, unlike the one diskette a
// run with no files reports.
TEST_F(CopyRunTest, CancelAtTheFirstPrompt_NothingCountedNothingCopied) {
  view.eraseFiles = true;
  Source({{"a", 10}});
  promptAnswer = mb::kIdCancel;
  RunOk();
  EXPECT_EQ(platform.messages.front().style, mb::kOkCancel + mb::kStop);
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 0, 0,
                                                  "Files not copied................ 1\r")));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a"));
  ExpectCountersReset();
}

// The wrapper answers Cancel to the second prompt and counts it itself, because the base handler
// that normally counts is not called. Each 1,000,000-byte file needs its own diskette, so b is the
// file not copied.
TEST_F(CopyRunTest, CancelAtALaterPrompt_KeepsEverySource) {
  view.eraseFiles = true;
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  platform.onMessage = [this, base = platform.onMessage](const MessageCall& box) {
    if (box.title == "NOTE:" && prompts == 1) {
      ++prompts;
      return static_cast<int>(mb::kIdCancel);
    }
    return base(box);
  };
  RunOk();
  EXPECT_THAT(platform.shelf.front(), ElementsAre("a"));
  EXPECT_THAT(platform.journal, ::testing::Contains("flush a:\\"));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 1, 1,
                                                  "Files not copied................ 1\r")));
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a", "b"));
}

// 720,000 bytes can never hold the 1,000,000-byte file. The erase offer, made because 720,000 is
// below 1,440,000, is declined. The first "no file fits" box is answered Ok, which asks for
// another diskette, and the second is answered Cancel, which stops the run.
TEST_F(CopyRunTest, NothingFitsAFreshDiskette_UserCanStop) {
  platform.disks["a:"].capacity = 720'000;  // a smaller medium
  Source({{"big", 1'000'000}});
  eraseAnswer = mb::kIdNo;
  otherAnswers = {mb::kIdOk, mb::kIdCancel};  // try another diskette once, then stop
  RunOk();
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre(::testing::HasSubstr("No remaining file fits on this diskette"),
                          ::testing::HasSubstr("No remaining file fits on this diskette")));
  EXPECT_EQ(Boxes("NOTE:").size(), 2u);
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 0, 2,
                                                  "Files not copied................ 1\r")));
}

// Names are compared ignoring case, so A.TXT clashes with a.txt and moves to a second diskette,
// while b.txt still joins the first.
TEST_F(CopyRunTest, NamesDifferingOnlyInCase_NeverShareADiskette) {
  Source({{"a.txt", 10}, {"A.TXT", 10}, {"b.txt", 10}});
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a.txt", "b.txt"), ElementsAre("A.TXT")));
}

// The destination drive is spelled in upper case, yet it must still be recognised as the source
// a:\. The run is refused with a single box and no prompt, and the files and counters stay as they
// were.
TEST_F(CopyRunTest, DestinationRootIsTheSource_RunIsRefused) {
  view.eraseFiles = true;
  view.sourceDir = "a:\\";
  platform.AddFile("a:", "x.txt", 10);
  logic.SourceDirChange();
  view.destDrive = "A: [/mnt/floppy]";
  RunOk();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0].text, ::testing::HasSubstr("is the source directory"));
  EXPECT_THAT(Boxes("NOTE:"), IsEmpty());
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("x.txt")));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1") << "the window is left as it was";
}

// The fake platform reports c:\mnt\floppy and a: as the same directory, so this run must be
// refused as well.
TEST_F(CopyRunTest, SourceIsTheDestinationUnderAnotherLetter_RunIsRefused) {
  view.eraseFiles = true;
  view.sourceDir = "c:\\mnt\\floppy";
  platform.AddFile("c:\\mnt\\floppy", "x.txt", 10);
  platform.sameDirectories.insert({"c:\\mnt\\floppy", "a:"});
  logic.SourceDirChange();
  RunOk();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0].text, ::testing::HasSubstr("is the source directory"));
  EXPECT_THAT(platform.Names("c:\\mnt\\floppy"), ElementsAre("x.txt"));
}

// Only the first flush fails. The diskette holding a is set aside and a is copied again to a new
// one, so three diskettes are used for two files.
TEST_F(CopyRunTest, FlushFails_TheDiskettesFilesAreCopiedAgain) {
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  int flushes = 0;
  platform.flushHook = [&](const std::string&) -> Outcome {
    if (flushes++ == 0) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("a"), ElementsAre("b")));
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre(::testing::HasSubstr("could not be written to it: Input/output error")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 3)));
}

// The space query reads 0 until the erase offer is answered, because the hook then inserts the
// diskette. 0 free is below 1,440,000, so the offer is made, and a 0-byte file still fits in 0
// bytes.
TEST_F(CopyRunTest, EmptyFileFitsEvenWhenTheSpaceQueryFails) {
  platform.disks["a:"].present = false;  // no diskette: the query reads 0 bytes free
  Source({{"empty", 0}});
  platform.copyHook = [](const std::string&, const std::string&) -> Outcome { return {}; };
  platform.disks["a:"].present = false;
  eraseAnswer = mb::kIdNo;
  platform.onMessage = [this, base = platform.onMessage](const MessageCall& box) {
    const int answer = base(box);
    if (box.title == "WARNING!") platform.disks["a:"].present = true;  // inserted late
    return answer;
  };
  RunOk();
  EXPECT_EQ(Boxes("WARNING!").size(), 1u);
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("empty")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 1, 1)));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The plain first-fit the run must agree with: for each diskette, again and
// again take the first uncopied file in table order that fits what is left
// and whose name does not clash with one already on it.
std::vector<std::vector<std::string>> PlainFirstFit(
    const std::vector<std::pair<std::string, std::int64_t>>& files, std::int64_t capacity) {
  // copied marks files already placed, and left counts down to zero to end the outer loop.
  std::vector<bool> copied(files.size(), false);
  std::vector<std::vector<std::string>> diskettes;
  std::size_t left = files.size();
  do {  // a run asks for one diskette even when there is nothing to copy
    std::vector<std::string>& disk = diskettes.emplace_back();
    std::set<std::string> names;
    std::int64_t free = capacity;
    // Each placement restarts the scan from the first file, so the next pick is always the
    // earliest fitting file in table order. The diskette is complete when a full pass finds
    // nothing.
    for (bool found = true; found;) {
      found = false;
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::string lower = files[i].first;
        // Names are lowered to compare them ignoring case, as the run does.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (copied[i] || files[i].second > free || names.count(lower)) continue;
        copied[i] = found = true;
        free -= files[i].second;
        names.insert(lower);
        disk.push_back(files[i].first);
        --left;
        break;
      }
    }
  } while (left > 0);
  return diskettes;
}

// Compares the real run with PlainFirstFit over 40 random tables. The fixed seed makes every round
// reproducible. Each round builds its own platform, view and logic, so nothing carries over
// between rounds.
TEST_F(CopyRunTest, RandomTables_SameDiskettesAsThePlainFirstFit) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 40; ++round) {
    FakePlatform p;
    FakeView v(&p.journal);
    MainFormLogic l(v, p);
    p.disks["a:"] = {kDiskette, true};
    int promptsSeen = 0;
    // Prompts after the first eject the full diskette, and every erase offer is declined.
    p.onMessage = [&](const MessageCall& box) {
      if (box.title == "NOTE:" && promptsSeen++ > 0) p.Eject("a:");
      return static_cast<int>(box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk);
    };
    std::vector<std::pair<std::string, std::int64_t>> files;
    const int n = std::uniform_int_distribution<int>(0, 120)(random);
    // Odd rounds draw sizes up to 1,440,000 and even rounds up to 200,000. Every size is below
    // kDiskette, so each file fits an empty diskette and PlainFirstFit's loop ends.
    std::uniform_int_distribution<std::int64_t> size(0, round % 2 ? 1'440'000 : 200'000);
    for (int i = 0; i < n; ++i) {
      // A few names clash with an earlier one but for case.
      std::string name = "f" + std::to_string(i);
      if (i > 0 && random() % 8 == 0) {
        // For example, "f7" becomes "F7". The clash is skipped when that exact name was already
        // added, so the source holds no two identical names.
        const std::string clash = "F" + files[random() % i].first.substr(1);
        if (!p.Exists("c:\\src\\" + clash)) name = clash;
      }
      files.emplace_back(name, size(random));
      p.AddFile("c:\\src", name, files.back().second);
    }
    l.SourceDirChange();
    l.StartItClick();
    p.Eject("a:");
    ASSERT_EQ(p.shelf, PlainFirstFit(files, kDiskette)) << "round " << round;
  }
}

}  // namespace
}  // namespace vantrel
