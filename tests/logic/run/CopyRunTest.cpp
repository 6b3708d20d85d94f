// The diskette copy run against an in-memory platform: the prompts the user
// answers, the counters the window shows, and where every file ends up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using testing::FakeDisk;
using testing::FakeFile;
using testing::FakePlatform;
using testing::FakeView;
using ::testing::IsEmpty;
using testing::MessageCall;

// The free bytes every fresh diskette in drive a: reports. Most sizes in these tests are set
// against it: two files of 600,000 bytes (1,200,000) fit, but two of 900,000 or 1,000,000 do not.
constexpr std::int64_t kDiskette = 1'457'664;  // a formatted 1.44 MB diskette, empty
// The exact text of the NOTE: box that asks for each diskette. Runs that expect only prompts
// compare whole texts against it.
const char kPrompt[] = "Place a diskette in Drive a: [/mnt/floppy]";
// The destination drive as the view shows it. The erase-offer cases take its first two characters
// ("a:") as the key into platform.disks.
const char kPromptDrive[] = "a: [/mnt/floppy]";

// Builds the exact text of the closing Note: box. The box's lines are separated by \r, and any
// extra line goes just before the closing " \r". For example, Summary("Vantrel 1.0 - Complete!",
// 3, 2) ends with "Total Files copied.............. 3\rTotal Diskettes Used......... 2\r \r".
std::string Summary(const std::string& head, int files, int diskettes,
                    const std::string& extra = "") {
  // The dot runs differ from label to label and must match the program's text character for
  // character, because the tests compare whole strings.
  return head + "\r \rSummary:\r \rTotal Files copied.............. " + std::to_string(files) +
         "\rTotal Diskettes Used......... " + std::to_string(diskettes) + "\r" + extra + " \r";
}

// A run in which the user's answers are scripted. promptAnswer answers each diskette prompt,
// eraseAnswer answers each erase offer, and otherAnswers answers every other box in turn. Tests
// that need more replace platform.onMessage or wrap it.
class CopyRunTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, and platform is declared before view and logic.
  // That order is needed because the view writes its repaints into platform.journal. The copies,
  // flushes, boxes and repaints therefore land in one list whose order the tests check.
  CopyRunTest() : view(&platform.journal), logic(view, platform) {
    // The three FakeDisk values used in these tests are capacity, whether a diskette is present,
    // and whether it is write-protected. Here a:, a writable empty 1.44 MB diskette, is in the
    // drive before the first prompt.
    platform.disks["a:"] = {kDiskette, true};
    // Each diskette prompt after the first swaps in an empty diskette.
    platform.onMessage = [this](const MessageCall& box) {
      if (box.title == "NOTE:") {
        // prompts is read before it goes up, so the first prompt sees 0 and keeps the diskette
        // already in the drive. Each later prompt sees 1 or more and puts an empty one in.
        if (prompts++ > 0) platform.Eject("a:");
        return promptAnswer;
      }
      if (box.title == "WARNING!") return eraseAnswer;
      if (box.title == "Note:") return static_cast<int>(mb::kIdOk);
      // Once the script runs out, Cancel is the answer, so a box no test planned for ends the run
      // and does not loop. Tests that expect no such box check Boxes("VANTREL 1.0") instead.
      return otherAnswers.empty() ? static_cast<int>(mb::kIdCancel) : Pop();
    };
    logic.Load();
  }

  // Hands out scripted answers oldest first. The queue must not be empty; the general handler
  // checks this before calling.
  int Pop() {
    const int answer = otherAnswers.front();
    otherAnswers.erase(otherAnswers.begin());
    return answer;
  }

  // Files are added under c:\src and then scanned by SourceDirChange. The sizes given here are the
  // sizes as of that scan. Files added or resized later are not seen by the scan, which lets tests
  // make a file grow or appear after the list was made.
  void Source(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    for (const auto& [name, size] : files) platform.AddFile("c:\\src", name, size);
    logic.SourceDirChange();
  }

  // Runs Ok, then takes the last diskette out, so platform.shelf lists the
  // names on every diskette used.
  void RunOk() {
    // The scan's journal entries are dropped, so the journal holds only this run's steps.
    platform.journal.clear();
    // The same handler as the window's Ok button; the whole run, with all its boxes, completes
    // within this call.
    logic.StartItClick();
    // The last diskette is still in the drive when the run ends. Taking it out adds it to
    // platform.shelf, just as each later prompt did for the diskettes before it.
    platform.Eject("a:");
  }

  // Every copy of the named source fails with this outcome.
  void FailCopiesOf(const std::string& name, Outcome failure) {
    // Only a path ending in a backslash plus the name fails. FailCopiesOf("bad", ...) fails
    // c:\src\bad but not c:\src\xbad; every other copy gets the empty, successful Outcome.
    platform.copyHook = [name, failure](const std::string& from, const std::string&) {
      return from.ends_with("\\" + name) ? failure : Outcome{};
    };
  }

  // Collects box texts in the order the boxes were shown. Titles match exactly, so "NOTE:"
  // (prompts) and "Note:" (summary) are kept apart.
  std::vector<std::string> Boxes(const std::string& title) const {
    std::vector<std::string> texts;
    for (const auto& m : platform.messages)
      if (m.title == title) texts.push_back(m.text);
    return texts;
  }

  // After a run that ends as Complete or with files left out, all five counters read "0", Total
  // Files included.
  void ExpectCountersReset() const {
    for (Field f : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft,
                    Field::Percent})
      EXPECT_EQ(view.Text(f), "0") << testing::FieldName(f);
  }
  // After a stopped run Total Files keeps its count, so that Ok goes on.
  void ExpectCountersResetButTotal(const std::string& total) const {
    // Total Files still shows the whole list after a stop, because the next Ok goes on with the
    // files not yet copied.
    EXPECT_EQ(view.Text(Field::FilesToCopy), total);
    for (Field f : {Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft, Field::Percent})
      EXPECT_EQ(view.Text(f), "0") << testing::FieldName(f);
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  // Counts the diskette prompts. Copy and message hooks read it to know which diskette is in the
  // drive: 1 while the first one is being filled.
  int prompts = 0;
  // The answer to every diskette prompt; Cancel here stops the run at the first prompt.
  int promptAnswer = mb::kIdOk;
  // No by default, so no diskette is erased unless a test asks for it.
  int eraseAnswer = mb::kIdNo;
  // Answers for boxes other than prompts, offers and the summary, used front first.
  std::vector<int> otherAnswers;
};

// Three files of 600,000 bytes: a and b fit together (1,200,000 of 1,457,664), and c needs a
// second diskette. BytesLeft drops to 857,664 (1,457,664 − 600,000) after a. Percent is 0 after a
// and 41 after b, matching the 600,000 bytes used before b's copy.
TEST_F(CopyRunTest, TwoDiskettes_PromptsCountersAndRepaintsInOrder) {
  Source({{"a", 600'000}, {"b", 600'000}, {"c", 600'000}});
  RunOk();

  EXPECT_THAT(
      platform.journal,
      ElementsAre(
          // Every prompt, the first too, comes once the diskette in the drive
          // may be taken out.
          "release a:", "box NOTE: Place a diskette in Drive a: [/mnt/floppy]",
          "load a:", "repaint DiskNumber=1", "repaint BytesLeft=1,457,664",
          // a: counted before its copy; free space as before the copy
          "repaint CopiedFiles=1", "repaint BytesLeft=1,457,664", "copy c:\\src\\a -> a:\\a",
          "repaint Percent=0", "repaint CopiedFiles=2", "repaint BytesLeft=857,664",
          "copy c:\\src\\b -> a:\\b", "repaint Percent=41",
          // c does not fit: the diskette is flushed before the next prompt
          "flush a:\\", "release a:", "box NOTE: Place a diskette in Drive a: [/mnt/floppy]",
          "load a:", "repaint DiskNumber=2", "repaint BytesLeft=1,457,664", "repaint DiskNumber=2",
          "repaint Percent=0", "repaint CopiedFiles=3", "repaint BytesLeft=1,457,664",
          "copy c:\\src\\c -> a:\\c", "repaint Percent=0", "flush a:\\",
          // and so does the summary.
          "release a:", "box Note: " + Summary("Vantrel 1.0 - Complete!", 3, 2), "show window"));
  // The first diskette holds a and b, and the second holds c.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  // The summary box's style value is fixed at 64.
  EXPECT_EQ(platform.messages.back().style, 64);
  // Masking with 0xF0 keeps only the icon bits of the first prompt's style (16) and ignores its
  // buttons in the low four bits.
  EXPECT_EQ(platform.messages.front().style & 0xF0, 16);
  ExpectCountersReset();
  // The list keeps an empty first entry before the file names.
  EXPECT_THAT(view.items, ElementsAre("", "a", "b", "c")) << "the list keeps its names";
}

// big1 leaves 457,664 bytes, so big2 (1,000,000) waits. small (400,000) then leaves 57,664, and
// tiny (50,000) still fits. Each diskette takes the first file in list order that fits, not the
// next one only.
TEST_F(CopyRunTest, FirstFit_ASmallerLaterFileFillsTheGap) {
  Source({{"big1", 1'000'000}, {"big2", 1'000'000}, {"small", 400'000}, {"tiny", 50'000}});
  RunOk();
  EXPECT_THAT(platform.shelf,
              ElementsAre(ElementsAre("big1", "small", "tiny"), ElementsAre("big2")));
}

// c is checked at its size on disk, 500,000, not its scanned 300,000. The 357,664 bytes left after
// a and b are then too few for it, but d (50,000) still fits.
TEST_F(CopyRunTest, FileThatGrewSinceTheScan_WaitsForRoomItReallyNeeds) {
  // After a and b, 357,664 bytes are free: c fits by its scanned size only.
  Source({{"a", 100'000}, {"b", 1'000'000}, {"c", 300'000}, {"d", 50'000}});
  // Adding the name again gives c its new size without a rescan.
  platform.AddFile("c:\\src", "c", 500'000);  // grows after the scan
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b", "d"), ElementsAre("c")));
  // One copy of c in the whole journal means it was never tried on the first diskette and then
  // undone.
  EXPECT_EQ(
      std::count(platform.journal.begin(), platform.journal.end(), "copy c:\\src\\c -> a:\\c"), 1)
      << "c is never tried on the first diskette";
  // A file that has merely grown but still fits a diskette causes no box.
  EXPECT_THAT(Boxes("VANTREL 1.0"), IsEmpty());
}

// A file exactly as large as the free bytes is taken, because only a file larger than the free
// bytes is refused. "one" (1 byte) then needs the second diskette.
TEST_F(CopyRunTest, FileEqualToTheFreeBytes_IsTaken) {
  platform.disks["a:"].capacity = 1'440'000;
  Source({{"exact", 1'440'000}, {"one", 1}});
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("exact"), ElementsAre("one")));
  // The offer is not made at 1,440,000 free with nothing on the diskette. In JustBelow_Offered,
  // one byte fewer with a file on it gets the offer.
  EXPECT_THAT(Boxes("WARNING!"), IsEmpty()) << "1,440,000 bytes free is an empty diskette";
}

struct EraseCase {
  // The case's name, shown by PrintTo and used as the test name.
  const char* situation;
  // Its first two characters name the drive in platform.disks.
  const char* dest;  // the destination drive's text
  std::int64_t capacity;
  std::int64_t alreadyOnDisk;  // bytes of old.dat, 0 for none
  // The answer given to the erase offer if it comes.
  int answer;
  // Whether exactly one erase offer is expected; false means none.
  bool offered;
  // For a:, the first shelved diskette; for any other drive, its file names after the run.
  std::vector<std::string> onDiskette;  // after the run
};

// Test names show the situation, not the bytes of the case.
void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.situation; }

// Reuses the fixture's scripted answers, with an EraseCase as the test parameter.
class EraseOffer : public CopyRunTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseOffer, IsMadeBelowAnEmptyDisketteAndHonoursTheAnswer) {
  const EraseCase& c = GetParam();
  // "d: [/data]" gives "d:", and "b: [/mnt/b]" gives "b:".
  const std::string drive = std::string(c.dest).substr(0, 2);
  view.destDrive = c.dest;
  // operator[] makes the drive's entry if there is none yet, then sets its capacity.
  platform.disks[drive].capacity = c.capacity;
  // Zero means the drive starts with nothing on it.
  if (c.alreadyOnDisk) platform.AddFile(drive, "old.dat", c.alreadyOnDisk);
  eraseAnswer = c.answer;
  Source({{"new.txt", 1000}});
  RunOk();
  // At most one offer per diskette, and none when the drive is not a diskette drive or holds
  // nothing to erase.
  EXPECT_EQ(Boxes("WARNING!").size(), c.offered ? 1u : 0u);
  if (c.offered) {
    // No is the default button: Enter does not erase.
    EXPECT_EQ(platform.messages[1].style, mb::kYesNo + mb::kQuestion + mb::kDefButton2);
  }
  // RunOk takes only a:'s diskette out to the shelf, so other drives are read in place.
  EXPECT_EQ(drive == "a:" ? platform.shelf.front() : platform.Names(drive), c.onDiskette);
  // Erasing or keeping old.dat never shows an error box.
  EXPECT_EQ(Boxes("VANTREL 1.0"), std::vector<std::string>{}) << "no error to report";
}

// For example, JustBelow_Offered has 1,440,000 bytes capacity less 1 byte of old.dat, so 1,439,999
// bytes are free and the offer is made. No then keeps old.dat next to new.txt.
// ExactlyAnEmptyDiskette_NoOffer has 1,440,000 free and gets no offer.
INSTANTIATE_TEST_SUITE_P(
    CopyRun, EraseOffer,
    ::testing::Values(EraseCase{"FilesOnDiskette_Yes_Erases",
                                kPromptDrive,
                                kDiskette,
                                20'000,
                                mb::kIdYes,
                                true,
                                {"new.txt"}},
                      EraseCase{"FilesOnDiskette_No_KeepsThemAndFillsTheRest",
                                kPromptDrive,
                                kDiskette,
                                20'000,
                                mb::kIdNo,
                                true,
                                {"old.dat", "new.txt"}},
                      // An empty 720 KB or 360 KB diskette has less free than a
                      // 1.44 MB one, and nothing to erase.
                      EraseCase{"EmptySmallerMedium_NothingToErase_NoOffer",
                                kPromptDrive,
                                737'280,
                                0,
                                mb::kIdYes,
                                false,
                                {"new.txt"}},
                      EraseCase{"SmallerMediumWithFiles_Offered",
                                kPromptDrive,
                                362'496,
                                1,
                                mb::kIdYes,
                                true,
                                {"new.txt"}},
                      EraseCase{"ExactlyAnEmptyDiskette_NoOffer",
                                kPromptDrive,
                                1'440'000,
                                0,
                                mb::kIdYes,
                                false,
                                {"new.txt"}},
                      EraseCase{"JustBelow_Offered",
                                kPromptDrive,
                                1'440'000,
                                1,
                                mb::kIdNo,
                                true,
                                {"old.dat", "new.txt"}},
                      // A drive that is not a diskette drive is never erased, however full.
                      EraseCase{"NearlyFullHardDisk_NoOfferNothingDeleted",
                                "d: [/data]",
                                kDiskette,
                                20'000,
                                mb::kIdYes,
                                false,
                                {"old.dat", "new.txt"}},
                      EraseCase{"SecondDisketteDrive_Offered",
                                "b: [/mnt/b]",
                                kDiskette,
                                20'000,
                                mb::kIdYes,
                                true,
                                {"new.txt"}}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.situation; });

// The diskette is changed while the offer's deletes run: after the first
// file is gone another diskette comes in, with files of its own under names
// still to be erased. The erasing stops there, and nothing of that diskette
// goes: neither a file that shares only a name, nor any file after it, nor
// one that shares name and size on a diskette whose serial differs. It is
// offered for erasing on its own, and the user keeps it.
struct SwapWhileErasingCase {
  // The case's name, shown by PrintTo and used as the test name.
  const char* situation;
  // The serial of the diskette in the drive when the run starts; nullopt means it has none.
  std::optional<std::uint32_t> oldSerial;
  // The serial of the diskette swapped in during the erasing; nullopt means none.
  std::optional<std::uint32_t> newSerial;
  // Files under names that the first diskette also had, so that a delete by name alone would hit
  // them.
  std::vector<FakeFile> newFiles;  // on the diskette that comes in
};
void PrintTo(const SwapWhileErasingCase& c, std::ostream* os) { *os << c.situation; }

class SwapWhileErasing : public CopyRunTest,
                         public ::testing::WithParamInterface<SwapWhileErasingCase> {};

TEST_P(SwapWhileErasing, ErasingStopsAndTheDisketteThatCameInKeepsEveryFile) {
  const SwapWhileErasingCase& c = GetParam();
  // The starting diskette gets the case's serial before its three files are added.
  platform.disks["a:"].serial = c.oldSerial;
  for (const FakeFile& file :
       {FakeFile{"old1", 10'000}, FakeFile{"old2", 20'000}, FakeFile{"old3", 30'000}})
    platform.AddFile("a:", file.name, file.size);
  // Counts deletes on a:; only the first one triggers the swap.
  int deletes = 0;
  platform.afterDelete = [&](const std::string& path) {
    // Source files are never deleted here, because eraseFiles is left off. Every delete on a:
    // comes from the erase offer, and only the first (old1) triggers the swap.
    if (!path.starts_with("a:") || ++deletes != 1) return;
    // Eject shelves the diskette the user erased. What is left in the drive, an empty diskette,
    // then gets the case's serial and files.
    platform.Eject("a:");
    platform.disks["a:"].serial = c.newSerial;
    for (const FakeFile& file : c.newFiles) platform.AddFile("a:", file.name, file.size);
  };
  int offers = 0;
  // base is copied into the lambda when the lambda is made, so the fixture's prompt handling,
  // which puts a fresh diskette in from the second prompt on, still runs. The first offer is
  // answered Yes and any later offer No.
  platform.onMessage = [&, base = platform.onMessage](const MessageCall& box) {
    if (box.title == "WARNING!") return static_cast<int>(++offers == 1 ? mb::kIdYes : mb::kIdNo);
    return base(box);
  };
  Source({{"new.txt", 1000}});
  RunOk();

  // The second offer is for the diskette that came in, shown on its own after the erasing stopped.
  EXPECT_EQ(offers, 2);
  // Two diskettes were shelved: the one ejected in the hook and the one RunOk took out.
  ASSERT_EQ(platform.shelvedFiles.size(), 2u);
  // The diskette taken out lost its first file only.
  EXPECT_THAT(platform.shelf[0], ElementsAre("old2", "old3"));
  std::map<std::string, std::int64_t> cameIn;
  // Maps each name on the diskette that came in to its size.
  for (const testing::ShelvedFile& file : platform.shelvedFiles[1]) cameIn[file.name] = file.size;
  for (const FakeFile& file : c.newFiles) {
    // operator[] reads 0 for a name that is missing. A deleted file, or one replaced at another
    // size, therefore fails here.
    EXPECT_EQ(cameIn[file.name], file.size)
        << file.name << " of the diskette that came in was erased";
  }
  // The run's own copy went onto the diskette that came in, below the user's files.
  EXPECT_EQ(cameIn["new.txt"], 1000);
  // Only one diskette counts, although two were in the drive, because the first one was taken out
  // during the erasing.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 1, 1)));
}

// In the first case no serials exist: old2 comes back at another size (25,000 instead of 20,000)
// and old3 at the same size. In the second case the serials differ, and old2 matches in both name
// and size.
INSTANTIATE_TEST_SUITE_P(
    CopyRun, SwapWhileErasing,
    ::testing::Values(SwapWhileErasingCase{"NoSerials_NextNameOtherSize_LaterNameSameSize",
                                           std::nullopt,
                                           std::nullopt,
                                           {{"old2", 25'000}, {"old3", 30'000}}},
                      SwapWhileErasingCase{"AnotherSerial_NextNameSameSize",
                                           0x1234ABCD,
                                           0x0BAD0F00,
                                           {{"old2", 20'000}, {"old3", 30'000}}}),
    [](const ::testing::TestParamInfo<SwapWhileErasingCase>& info) {
      // The situation text names each instantiated test.
      return info.param.situation;
    });

// Even with nothing to copy, one prompt is shown and one diskette is counted.
TEST_F(CopyRunTest, NoFiles_StillAsksForOneDisketteAndReportsIt) {
  Source({});
  RunOk();
  // Exactly one prompt, with the text held in kPrompt.
  EXPECT_THAT(Boxes("NOTE:"), ElementsAre(kPrompt));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 0, 1)));
  ExpectCountersReset();
}

// The second Ok uses the same list without a rescan. Both files already count as copied, so that
// run copies nothing, yet still asks for and reports one diskette.
TEST_F(CopyRunTest, SecondOkWithoutRescan_CopiesNothingAndReportsOneDiskette) {
  Source({{"a", 10}, {"b", 10}});
  RunOk();
  // Clearing the boxes lets Boxes see only the second run's.
  platform.messages.clear();
  RunOk();
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 0, 1)));
  // The diskette of the second run stays empty.
  EXPECT_THAT(platform.shelf.back(), IsEmpty());
}

// The 900,000-byte files need a diskette each, since 1,800,000 is more than 1,457,664.
TEST_F(CopyRunTest, EraseSources_AfterTheCountsAreFinalAndBeforeTheSummary) {
  view.eraseFiles = true;
  Source({{"a", 900'000}, {"b", 900'000}});
  RunOk();
  const auto& j = platform.journal;
  // Gives the position of an entry in the journal, or the journal's size if the entry is missing.
  auto at = [&](const std::string& entry) {
    return std::find(j.begin(), j.end(), entry) - j.begin();
  };
  // The position of the summary box in the journal.
  const auto summary = at("box Note: " + Summary("Vantrel 1.0 - Complete!", 2, 2));
  // a's source goes only after the last copy, b's, not right after a's own copy.
  EXPECT_LT(at("copy c:\\src\\b -> a:\\b"), at("delete c:\\src\\a"));
  // The counter shows its final value before any source is deleted.
  EXPECT_LT(at("repaint CopiedFiles=2"), at("delete c:\\src\\a"));
  EXPECT_LT(at("delete c:\\src\\b"), summary);
  // This proves the summary was found. Without it, a missing summary and a missing delete would
  // both give the journal's size, and the check above could not tell them apart.
  EXPECT_LT(summary, static_cast<long>(j.size()));
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("b")));
}

// The listed name x*.dat holds a literal asterisk. Deleting it must remove that one file and not
// every name the pattern would match.
TEST_F(CopyRunTest, EraseSources_DeletesExactlyTheNamedFiles) {
  view.eraseFiles = true;
  platform.AddFile("c:\\src", "keep.txt", 5);
  // The mask is set before the scan, so keep.txt is never listed.
  view.mask = "*.dat";
  Source({{"x*.dat", 5}});
  // Applies the mask after the scan, so the list still holds only x*.dat.
  logic.FileMaskChange();
  // Arrives after the scan: the name x*.dat, taken as a pattern, matches it.
  platform.AddFile("c:\\src", "xyz.dat", 5);
  RunOk();
  // Both files outside the list are still there after the run.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("keep.txt", "xyz.dat"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("x*.dat")));
}

// The three 10-byte files fit by bytes; the copy hook makes the third one fail for lack of room.
TEST_F(CopyRunTest, NoRoomAlthoughTheBytesFit_FileGoesOnTheNextDiskette) {
  Source({{"a", 10}, {"b", 10}, {"c", 10}});
  // The root directory of the first diskette is full after two files.
  platform.copyHook = [this](const std::string&, const std::string&) -> Outcome {
    if (prompts == 1 && platform.Names("a:").size() == 2)
      return {err::kDiskFull, "No space left on device"};
    return {};
  };
  RunOk();
  // c goes to the second diskette and is not reported as a failure.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  EXPECT_THAT(Boxes("VANTREL 1.0"), IsEmpty()) << "a full diskette is no error";
  // The full diskette leads to one more prompt, not to an error box.
  EXPECT_EQ(Boxes("NOTE:").size(), 2u);
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 2)));
  EXPECT_THAT(platform.journal, ::testing::Contains("repaint CopiedFiles=2"))
      << "the failed copy is taken back out of the count";
}

// The first copy fails with an I/O error; the user answers Retry.
TEST_F(CopyRunTest, CopyFailure_RetryCopiesItAgain) {
  Source({{"a", 10}});
  // Only one failure happens, because the count is tested before it goes down: 1, then 0.
  int failures = 1;
  platform.copyHook = [&](const std::string&, const std::string&) -> Outcome {
    if (failures-- > 0) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  // Retry is the answer to the error box.
  otherAnswers = {mb::kIdRetry};
  RunOk();
  // The error box comes right after the first prompt.
  ASSERT_EQ(platform.messages[1].title, "VANTREL 1.0");
  // The error box offers Abort, Retry and Ignore.
  EXPECT_EQ(platform.messages[1].style, mb::kAbortRetryIgnore + mb::kExclamation);
  // The system's error text appears in the box.
  EXPECT_THAT(platform.messages[1].text, ::testing::HasSubstr("Input/output error"));
  // The second try puts a on the diskette.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 1, 1)));
}

// Ignore, which the summary calls skipping, leaves bad out. The other sources are deleted, but
// bad's source stays because it has no copy.
TEST_F(CopyRunTest, CopyFailure_SkipLeavesTheFileOutAndKeepsItsSource) {
  view.eraseFiles = true;
  Source({{"a", 10}, {"bad", 10}, {"c", 10}});
  // Every copy of bad fails with an invalid-argument error.
  FailCopiesOf("bad", {err::kBadFileName, "Invalid argument"});
  // Ignore is the answer to the error box.
  otherAnswers = {mb::kIdIgnore};
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "c")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Finished with files left out!", 2,
                                                  1, "Files skipped................... 1\r")));
  ExpectCountersReset();
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("bad"));
}

// Abort stops at bad. The diskette is still flushed, so a's copy is kept, but no source is
// deleted, not even a's.
TEST_F(CopyRunTest, CopyFailure_StopEndsTheRunWithoutDeletingSources) {
  view.eraseFiles = true;
  Source({{"a", 10}, {"bad", 10}, {"c", 10}});
  // Every copy of bad fails with an I/O error.
  FailCopiesOf("bad", {err::kDeviceIo, "Input/output error"});
  // Abort is the answer to the error box.
  otherAnswers = {mb::kIdAbort};
  RunOk();
  // The diskette is flushed even though the run stopped.
  EXPECT_THAT(platform.journal, ::testing::Contains("flush a:\\"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
  // bad and c are counted as not copied.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 1, 1,
                                                  "Files not copied................ 2\r")));
  // All three sources stay, a included.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a", "bad", "c"));
  // Total stays 3, so the next Ok takes up the remaining files.
  ExpectCountersResetButTotal("3");
}

// The file is removed between the scan and the run. Its copy fails with a box naming its full
// source path, and Ignore carries on with a.
TEST_F(CopyRunTest, SourceVanishedBeforeTheRun_IsReportedNotCopied) {
  Source({{"a", 10}, {"gone", 10}});
  platform.Remove("c:\\src\\gone");
  otherAnswers = {mb::kIdIgnore};
  RunOk();
  ASSERT_EQ(Boxes("VANTREL 1.0").size(), 1u);
  EXPECT_THAT(Boxes("VANTREL 1.0")[0], ::testing::HasSubstr("c:\\src\\gone"));
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a")));
}

// Cancel at the first prompt: the diskette was never accepted, so the summary counts 0 diskettes
// and the source stays.
TEST_F(CopyRunTest, CancelAtTheFirstPrompt_NothingCountedNothingCopied) {
  view.eraseFiles = true;
  Source({{"a", 10}});
  promptAnswer = mb::kIdCancel;
  RunOk();
  // The first prompt offers OK and Cancel, with the stop icon.
  EXPECT_EQ(platform.messages.front().style, mb::kOkCancel + mb::kStop);
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 0, 0,
                                                  "Files not copied................ 1\r")));
  // The source stays because nothing was copied.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a"));
  // Total stays 1 for a later run.
  ExpectCountersResetButTotal("1");
}

// Each 1,000,000-byte file needs a diskette of its own. Cancel at the second prompt keeps a's
// source as well, although a was copied.
TEST_F(CopyRunTest, CancelAtALaterPrompt_KeepsEverySource) {
  view.eraseFiles = true;
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  // The cancelled prompt is counted here by hand, because base, which would swap the diskette, is
  // not called for it.
  platform.onMessage = [this, base = platform.onMessage](const MessageCall& box) {
    if (box.title == "NOTE:" && prompts == 1) {
      ++prompts;
      return static_cast<int>(mb::kIdCancel);
    }
    return base(box);
  };
  RunOk();
  // The first diskette still holds a.
  EXPECT_THAT(platform.shelf.front(), ElementsAre("a"));
  // The first diskette was flushed before the cancelled prompt.
  EXPECT_THAT(platform.journal, ::testing::Contains("flush a:\\"));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 1, 1,
                                                  "Files not copied................ 1\r")));
  // Neither source is deleted after the stop.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a", "b"));
}

// big (1,000,000) cannot fit an empty 737,280-byte diskette. No asks for another diskette. The
// next one is again 720 KB, since the question comes twice, and Cancel then stops the run.
TEST_F(CopyRunTest, FileLargerThanASmallerDiskette_NoAsksForAnotherThenCancelStops) {
  platform.disks["a:"].capacity = 737'280;  // a 720 KB medium
  Source({{"big", 1'000'000}});
  otherAnswers = {mb::kIdNo, mb::kIdCancel};  // try another diskette once, then stop
  RunOk();
  // The exact question asked about big, both times.
  const std::string tooLarge =
      "big needs 1,000,000 bytes: it cannot fit even on an empty 720 KB diskette like this "
      "one.\r\rYes leaves it out of this run, with every other file too large for this "
      "diskette; No keeps it for a larger diskette; Cancel stops the run.";
  // The question comes twice, once for each 720 KB diskette.
  EXPECT_THAT(Boxes("VANTREL 1.0"), ElementsAre(tooLarge, tooLarge));
  // The question offers Yes, No and Cancel, with the exclamation icon.
  EXPECT_EQ(platform.messages[1].style, mb::kYesNoCancel + mb::kExclamation);
  EXPECT_EQ(Boxes("NOTE:").size(), 2u);
  // An empty smaller diskette gets no erase offer.
  EXPECT_THAT(Boxes("WARNING!"), IsEmpty()) << "an empty 720 KB diskette has nothing to erase";
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 0, 2,
                                                  "Files not copied................ 1\r")));
}

// BIG on the diskette clashes with big, because names are compared without regard to case. The
// only file never fits, and the box says why.
TEST_F(CopyRunTest, NothingFitsAFreshDiskette_UserCanStop) {
  // A name on the diskette keeps the only file off it.
  platform.AddFile("a:", "BIG", 10);
  Source({{"big", 1'000}});
  // Cancel is the answer to that box.
  otherAnswers = {mb::kIdCancel};
  RunOk();
  // The box counts the file still left and names the clashing file.
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre("No remaining file fits on this diskette (1 left). big is on this "
                          "diskette already and is never replaced.\r\rPress OK to try another "
                          "diskette, or Cancel to stop the run."));
  // The run stops with no file copied and one diskette used.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 0, 1,
                                                  "Files not copied................ 1\r")));
}

// A.TXT clashes with a.txt ignoring case and waits for the second diskette, while b.txt still
// joins the first.
TEST_F(CopyRunTest, NamesDifferingOnlyInCase_NeverShareADiskette) {
  Source({{"a.txt", 10}, {"A.TXT", 10}, {"b.txt", 10}});
  RunOk();
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a.txt", "b.txt"), ElementsAre("A.TXT")));
}

// The source is the root of a:, the destination drive, so the run is refused before any prompt.
TEST_F(CopyRunTest, DestinationRootIsTheSource_RunIsRefused) {
  view.eraseFiles = true;
  view.sourceDir = "a:\\";
  platform.AddFile("a:", "x.txt", 10);
  logic.SourceDirChange();
  // The destination is given in upper case. It is set after the scan and still counts as the
  // source's drive.
  view.destDrive = "A: [/mnt/floppy]";
  RunOk();
  // The refusal box is the only box shown.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0].text, ::testing::HasSubstr("is the source directory"));
  EXPECT_THAT(Boxes("NOTE:"), IsEmpty());
  // x.txt is still on the diskette.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("x.txt")));
  // The count from the scan is still shown.
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1") << "the window is left as it was";
}

// The fake reports c:\mnt\floppy and a: as one directory, so the run is refused with the same
// text.
TEST_F(CopyRunTest, SourceIsTheDestinationUnderAnotherLetter_RunIsRefused) {
  view.eraseFiles = true;
  view.sourceDir = "c:\\mnt\\floppy";
  platform.AddFile("c:\\mnt\\floppy", "x.txt", 10);
  // The fake treats these two paths as one directory.
  platform.sameDirectories.insert({"c:\\mnt\\floppy", "a:"});
  logic.SourceDirChange();
  RunOk();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_THAT(platform.messages[0].text, ::testing::HasSubstr("is the source directory"));
  // x.txt stays in the source directory.
  EXPECT_THAT(platform.Names("c:\\mnt\\floppy"), ElementsAre("x.txt"));
}

// The first diskette's flush fails. Its copy of a is not counted, so a goes again onto the second
// diskette, and b onto a third. Diskette 1 still holds its copy of a.
TEST_F(CopyRunTest, FlushFails_TheDiskettesFilesAreCopiedAgain) {
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  int flushes = 0;
  platform.flushHook = [&](const std::string&) -> Outcome {
    // Only the first flush fails, since the count is tested before it goes up.
    if (flushes++ == 0) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  RunOk();
  // The first two diskettes each hold a, and the third holds b.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("a"), ElementsAre("b")));
  // The box gives the flush's error text.
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre(::testing::HasSubstr("could not be written to it: Input/output error")));
  // Two files are copied, but three diskettes are used.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 3)));
}

// With 0 bytes free only the empty file fits the first diskette (0 is not above 0), and "one"
// waits for the second.
TEST_F(CopyRunTest, EmptyFileFitsEvenWhenTheSpaceQueryFails) {
  // The first diskette's space query fails throughout: it reads 0 bytes free.
  platform.disks["a:"].spaceQueryFails = true;
  Source({{"one", 1}, {"empty", 0}});
  platform.onMessage = [this, base = platform.onMessage](const MessageCall& box) {
    // prompts is read before base raises it, so the query works again from the second prompt on.
    if (box.title == "NOTE:" && prompts == 1) platform.disks["a:"].spaceQueryFails = false;
    return base(box);
  };
  RunOk();
  // The offer comes once, for the first diskette, and is answered No.
  EXPECT_EQ(Boxes("WARNING!").size(), 1u) << "0 bytes free looks like a diskette with files";
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("empty"), ElementsAre("one")));
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 2)));
}

// --- Diskettes the user puts in by mistake ---

// At the prompt for the second diskette the user puts the first one back,
// then a new one. The diskettes are tmpfs-like (no serial, real change
// times) or FAT whose creation times cannot be read (a serial; the change
// time is the modification time each copy took from its source).
class DisketteOneComesBack : public CopyRunTest,
                             public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// The first parameter is the answer the erase offer would get, and the second chooses FAT
// diskettes that have serials.
TEST_P(DisketteOneComesBack, IsNamedNotCountedNotErasedAndLosesNothing) {
  view.eraseFiles = true;
  // The answer the erase offer would get, which the test says is never asked for.
  eraseAnswer = std::get<0>(GetParam());
  // Whether the diskettes are FAT ones with serials whose creation times cannot be read.
  const bool fatWithoutCreationTimes = std::get<1>(GetParam());
  // Diskette 1 gets a serial, so it can be told apart from the new diskette later.
  if (fatWithoutCreationTimes) platform.disks["a:"].serial = 0x1111'1111u;
  // Three files of 600,000 bytes: diskette 1 takes a and b, and c needs a second one.
  Source({{"a", 600'000}, {"b", 600'000}, {"c", 600'000}});
  // Replaces the fixture's handler: every box is answered OK, except erase offers, which get the
  // parameter's answer.
  platform.onMessage = [this, fatWithoutCreationTimes](const MessageCall& box) {
    if (box.title == "WARNING!") return eraseAnswer;
    if (box.title == "NOTE:") {
      ++prompts;
      // At the second prompt diskette 1 is taken out, which shelves it, and the diskette at shelf
      // index 0 is put back.
      if (prompts == 2) {
        platform.Eject("a:");
        platform.PutBack("a:", 0);  // diskette 1 again
        // For FAT, the copies' change times are set to 0, so the diskette cannot be recognised by
        // times and must be recognised by its serial.
        if (fatWithoutCreationTimes)
          for (const char* copy : {"a:\\a", "a:\\b"}) platform.changed[copy] = 0;
      } else if (prompts == 3) {
        platform.Remove("a:\\a");  // take it out: diskette 1 is still on the shelf
        platform.Remove("a:\\b");
        if (fatWithoutCreationTimes) platform.disks["a:"].serial = 0x2222'2222u;
      }
    }
    return static_cast<int>(mb::kIdOk);
  };
  RunOk();
  EXPECT_THAT(Boxes("WARNING!"), IsEmpty()) << "diskette 1 is never offered for erasing";
  // The box that names diskette 1 and asks for a new diskette.
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre("This diskette already holds files copied in this run: it seems to be "
                          "diskette 1.\r\rTake it out and insert a new diskette."));
  // Three prompts: the first, the one that brought diskette 1 back, and the one after the box.
  EXPECT_EQ(Boxes("NOTE:").size(), 3u);
  // Diskette 1 as shelved, then the new one with c.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  // Diskette 1 coming back is not counted again: two diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 2)));
  // All sources are deleted, since every file has a copy.
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    CopyRun, DisketteOneComesBack,
    ::testing::Combine(::testing::Values(mb::kIdYes, mb::kIdNo), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
      // The test names show the erase answer and the kind of diskette.
      return std::string(std::get<0>(info.param) == mb::kIdYes ? "EraseWouldBeYes"
                                                               : "EraseWouldBeNo") +
             (std::get<1>(info.param) ? "_FatWithoutCreationTimes" : "_NoSerial");
    });

// A diskette of this run whose entries show no time of writing (as some file
// systems keep none) is not recognised; when the user erases it, its files
// of this run count as not copied and go onto a later diskette.
TEST_F(CopyRunTest, ErasedDisketteHeldFilesOfThisRun_TheyAreCopiedAgain) {
  // Source deletion is on, so the test can check that every source goes in the end.
  view.eraseFiles = true;
  // Yes erases the returned diskette when the offer comes.
  eraseAnswer = mb::kIdYes;
  // Three files of 600,000 bytes: diskette 1 takes a and b, and c needs another.
  Source({{"a", 600'000}, {"b", 600'000}, {"c", 600'000}});
  // Every box other than prompts and offers is answered OK.
  platform.onMessage = [this](const MessageCall& box) {
    if (box.title == "WARNING!") return eraseAnswer;
    if (box.title != "NOTE:") return static_cast<int>(mb::kIdOk);
    // Every prompt after the first ejects the diskette in the drive.
    if (++prompts > 1) platform.Eject("a:");
    if (prompts == 2) {
      // Diskette 1 comes back with its copies' change times set to 0, which hides them as this
      // run's copies. It then gets the offer.
      platform.PutBack("a:", 0);
      for (const char* name : {"a:\\a", "a:\\b"}) platform.changed[name] = 0;
    }
    return static_cast<int>(mb::kIdOk);
  };
  RunOk();
  // One offer is made, for the returned diskette 1, and Yes erases it.
  EXPECT_EQ(Boxes("WARNING!").size(), 1u);
  // Diskette 1, erased, became diskette 2; a third one takes the rest.
  EXPECT_THAT(platform.shelf,
              ElementsAre(ElementsAre("a", "b"), ElementsAre("a", "b"), ElementsAre("c")));
  // Erasing the copies made a and b uncopied again, so three diskettes are counted.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 3)));
  // All sources are deleted, since every file has a copy.
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
}

// A diskette from an earlier run, with older copies of the same files, is
// not this run's: it gets the erase offer.
TEST_F(CopyRunTest, DisketteOfAnEarlierRun_GetsTheEraseOffer) {
  // The clock stands at 5,000. A copy whose change time is 1,000 is older than this run, so the
  // diskette holding it is not this run's.
  platform.clock = 5'000;
  // Yes erases the earlier run's diskette.
  eraseAnswer = mb::kIdYes;
  // Three files of 600,000 bytes: a and b fit the first diskette, and c needs another.
  Source({{"a", 600'000}, {"b", 600'000}, {"c", 600'000}});
  platform.onMessage = [this](const MessageCall& box) {
    if (box.title == "WARNING!") return eraseAnswer;
    // The second prompt takes out diskette 1, and the diskette left in the drive gets an old copy
    // of a.
    if (box.title == "NOTE:" && ++prompts == 2) {
      platform.Eject("a:");
      // The older copy, smaller than the run's a, on the diskette left in the drive.
      platform.AddFile("a:", "a", 500'000);  // last month's copy of a
      // The time the older copy was last changed.
      platform.changed["a:\\a"] = 1'000;
    }
    return static_cast<int>(mb::kIdOk);
  };
  RunOk();
  // The earlier run's diskette gets the offer.
  EXPECT_EQ(Boxes("WARNING!").size(), 1u);
  // No error box: the earlier diskette is not taken for diskette 1.
  EXPECT_THAT(Boxes("VANTREL 1.0"), IsEmpty());
  // Once erased, the earlier diskette takes c as diskette 2.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b"), ElementsAre("c")));
  // Three files on two diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 2)));
}

// A copy of this run changed outside the program, on a diskette put back
// and erased at the offer, no longer counts: it is copied again, and its
// source goes only once a copy of it is safe.
TEST_F(CopyRunTest, CopyChangedOnTheDisketteThenErasedAtTheOffer_IsCopiedAgain) {
  // Source deletion is on, so the test can check when a's source goes.
  view.eraseFiles = true;
  // Yes erases the returned diskette.
  eraseAnswer = mb::kIdYes;
  // Each file needs a diskette of its own.
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  // From the second prompt on, each prompt takes out the diskette in the drive.
  platform.onMessage = [this](const MessageCall& box) {
    if (box.title == "WARNING!") return eraseAnswer;
    if (box.title == "NOTE:" && ++prompts > 1) {
      platform.Eject("a:");
      // Only at the second prompt: diskette 1 comes back, and its copy of a is cut to 600,000
      // bytes and marked as changed now.
      if (prompts == 2) {
        // Diskette 1 again, its copy of a cut short by another program.
        platform.PutBack("a:", 0);
        platform.sizes["a:\\a"] = 600'000;
        platform.changed["a:\\a"] = platform.clock;
      }
    }
    return static_cast<int>(mb::kIdOk);
  };
  RunOk();
  // The returned diskette is offered once and erased.
  ASSERT_EQ(Boxes("WARNING!").size(), 1u);
  bool whole = false;
  for (const auto& diskette : platform.shelvedFiles)
    for (const auto& file : diskette) whole = whole || (file.name == "a" && file.size == 1'000'000);
  // Whatever else happens, a's source may go only while a whole copy exists somewhere.
  EXPECT_TRUE(whole || platform.Exists("c:\\src\\a"))
      << "a's source is gone and no diskette holds a whole copy of it";
  // Once its copy was erased, a must be copied again.
  EXPECT_TRUE(whole) << "a is not copied again";
  // Two files on three diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 3)));
}

// The name copies are written under until complete is never a source's
// copy, and only a diskette's file of that name is a copy cut off: on any
// other drive it is the user's.
TEST_F(CopyRunTest, SourceNamedLikeTheCopyUnderWay_LeftOutWithItsReasonAndKept) {
  // The middle source has the name used for copies still being written. It is left out with a box
  // naming the reason, and a and b are copied as usual.
  Source({{"a", 1'000}, {"~vantrl~.tmp", 2'000}, {"b", 3'000}});
  // Runs the copy with the default answers.
  RunOk();
  // Only a and b are on the diskette.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b")));
  const std::vector<std::string> boxes = Boxes("VANTREL 1.0");
  // Exactly one box, the one for the left-out file.
  ASSERT_EQ(boxes.size(), 1u);
  // The box gives the reason the file was left out.
  EXPECT_THAT(boxes[0], ::testing::HasSubstr("~vantrl~.tmp has the name the program gives each "
                                             "copy while it is written"));
  // The left-out source stays.
  EXPECT_TRUE(platform.Exists("c:\\src\\~vantrl~.tmp"));
  // The summary counts the left-out file as not copied.
  EXPECT_THAT(Boxes("Note:"),
              ElementsAre("Vantrel 1.0 - Finished with files left out!\r \rSummary:\r \rTotal "
                          "Files copied.............. 2\rTotal Diskettes Used......... 1\rFiles "
                          "not copied................ 1\r \r"));
}

// A 64,000,000-byte drive that is not a diskette drive already holds a file under that name, in
// upper case. The run must leave it there.
TEST_F(CopyRunTest, FileNamedLikeTheCopyUnderWayOnAnotherDrive_IsTheUsersAndStays) {
  // Drive d:, present and far larger than a diskette.
  platform.disks["d:"] = {64'000'000, true};
  platform.AddFile("d:", "~VANTRL~.TMP", 5'000);
  // The run copies to d: instead of a:.
  view.destDrive = "d: [/media/ann/STICK]";
  Source({{"a", 1'000}});
  RunOk();
  // The user's file stays on d:.
  EXPECT_TRUE(platform.Exists("d:\\~VANTRL~.TMP"));
  // The run's own file is copied next to it.
  EXPECT_TRUE(platform.Exists("d:\\a"));
}

// Files the diskette held before the run, also under a name that differs
// only in case, are never replaced: the source waits for the next diskette.
TEST_F(CopyRunTest, DisketteHoldsASourcesName_ItsFileIsKeptAndTheSourceGoesOnTheNext) {
  // REPORT.TXT clashes with report.txt ignoring case, and data.bin clashes exactly. Only "other"
  // joins the first diskette, and both clashing sources go onto the second.
  platform.AddFile("a:", "REPORT.TXT", 5);
  platform.AddFile("a:", "data.bin", 7);
  // Sources whose names clash with files already on the diskette.
  Source({{"report.txt", 10}, {"data.bin", 20}, {"other", 30}});
  RunOk();
  // The diskette's own files come first, then the copied one.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("REPORT.TXT", "data.bin", "other"),
                                          ElementsAre("report.txt", "data.bin")));
  // The files already there keep their sizes of 5 and 7 bytes, so neither was overwritten.
  EXPECT_EQ(platform.shelvedFiles[0][0].size, 5);
  EXPECT_EQ(platform.shelvedFiles[0][1].size, 7);
  // Three files copied on two diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 3, 2)));
}

// A file that appears on the diskette between its listing and the copy is
// not replaced either.
TEST_F(CopyRunTest, FileAppearsOnTheDisketteDuringTheRun_IsKept) {
  // Just before a is copied onto the first diskette, a 3-byte b appears there. The run's b, 10
  // bytes, must then wait for the second diskette.
  Source({{"a", 10}, {"b", 10}});
  platform.copyHook = [this](const std::string& from, const std::string&) -> Outcome {
    // Only once, on the first diskette, while b is not there yet.
    if (from.ends_with("\\a") && prompts == 1 && !platform.Exists("a:\\b")) {
      platform.AddFile("a:", "b", 3);
    }
    return {};
  };
  RunOk();
  // The first diskette holds the b that appeared and the run's a; the second holds the run's b.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("b", "a"), ElementsAre("b")));
  // The b that appeared keeps its 3 bytes.
  EXPECT_EQ(platform.shelvedFiles[0][0].size, 3);
}

struct RefusedCase {
  // The case's name, shown by PrintTo and used as the test name.
  const char* situation;
  // The diskette settings used in place of the fixture's first diskette.
  FakeDisk first;  // the diskette in the drive at the first prompt
  // The one error box the case must show.
  std::string message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.situation; }

// Reuses the fixture, with a RefusedCase as the test parameter.
class RefusedDiskette : public CopyRunTest, public ::testing::WithParamInterface<RefusedCase> {};

// The user presses OK with no diskette, or with one that takes no files; a
// good diskette goes in at the next prompt.
TEST_P(RefusedDiskette, IsNamedNotCountedAndNoFileIsSkipped) {
  // Reads this case's settings.
  const RefusedCase& c = GetParam();
  // Replaces the whole entry, so the first diskette is absent or write-protected.
  platform.disks["a:"] = c.first;
  // The file makes the diskette look used, so a good diskette would get an erase offer; this one
  // must not.
  platform.AddFile("a:", "old.dat", 20'000);
  // Two 10-byte files that fit one diskette.
  Source({{"a", 10}, {"b", 10}});
  // At the second prompt the drive's entry is replaced without Eject, so the refused diskette is
  // never shelved. A writable empty one stands in its place.
  platform.onMessage = [this](const MessageCall& box) {
    // Counts prompts; only the second triggers the change.
    if (box.title == "NOTE:" && ++prompts == 2) {
      // Removes the file left on the refused diskette.
      platform.Remove("a:\\old.dat");
      // A writable empty diskette is put in.
      platform.disks["a:"] = {kDiskette, true, false};
    }
    // Any offer would be answered No, but none is expected.
    return static_cast<int>(box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk);
  };
  RunOk();
  // The refusal box text must match the case exactly.
  EXPECT_THAT(Boxes("VANTREL 1.0"), ElementsAre(c.message));
  // No erase offer for the refused diskette.
  EXPECT_THAT(Boxes("WARNING!"), IsEmpty());
  // Two prompts: the one for the refused diskette and the one for the good diskette.
  EXPECT_EQ(Boxes("NOTE:").size(), 2u);
  // The refused diskette never became diskette 1, so the number never reaches 2.
  EXPECT_THAT(platform.journal, ::testing::Not(::testing::Contains("repaint DiskNumber=2")));
  // Both files are on the good diskette.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a", "b")));
  // Both files are copied and one diskette is counted.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 1)));
}

// One case with no diskette in the drive and one with a write-protected diskette.
INSTANTIATE_TEST_SUITE_P(
    CopyRun, RefusedDiskette,
    ::testing::Values(
        RefusedCase{"NoDisketteInTheDrive",
                    {kDiskette, false, false},
                    "There is no diskette in drive a: [/mnt/floppy].\r\rInsert a diskette, then "
                    "press OK at the next prompt."},
        RefusedCase{"WriteProtected",
                    {kDiskette, true, true},
                    "The diskette in drive a: [/mnt/floppy] cannot take files: Read-only file "
                    "system.\r\rTake it out and insert another diskette."}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.situation; });

struct SameVolumeCase {
  // The case's name, shown by PrintTo and used as the test name.
  const char* situation;
  // The source directory this case uses.
  std::string sourceDir;
  // An empty first drive means no pair is added.
  std::pair<std::string, std::string> sameVolume;  // drives on one volume, or none
};
void PrintTo(const SameVolumeCase& c, std::ostream* os) { *os << c.situation; }

// Reuses the fixture, with a SameVolumeCase as the test parameter.
class SourceOnTheDestination : public CopyRunTest,
                               public ::testing::WithParamInterface<SameVolumeCase> {};

// Both a folder on a: itself and a path on c: that the fake reports as the same volume as a: are
// refused with one text.
TEST_P(SourceOnTheDestination, IsRefusedBeforeAnyPrompt) {
  // Reads this case's settings.
  const SameVolumeCase& c = GetParam();
  // Source deletion is on, so the test can check that no source is touched.
  view.eraseFiles = true;
  // The source directory comes from the case.
  view.sourceDir = c.sourceDir;
  // Adds the pair the fake treats as one volume, if the case has one.
  if (!c.sameVolume.first.empty()) platform.sameVolumes.insert(c.sameVolume);
  // The source file that must stay.
  platform.AddFile(c.sourceDir, "x.txt", 10);
  // Scans the source directory.
  logic.SourceDirChange();
  // Starts the run.
  RunOk();
  // The refusal is the only box.
  ASSERT_EQ(platform.messages.size(), 1u);
  // The text names the source with a trailing backslash.
  EXPECT_EQ(platform.messages[0].text,
            "The source directory " + c.sourceDir +
                "\\ is on the destination drive a:\\ itself: after a change of diskette it "
                "would lead into another diskette.\r\rChoose a source directory on another "
                "drive, or another destination drive.");
  // The run is refused before any prompt.
  EXPECT_THAT(Boxes("NOTE:"), IsEmpty());
  // The source file stays.
  EXPECT_THAT(platform.Names(c.sourceDir), ElementsAre("x.txt"));
  // The scan's count stays in the window.
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
}

INSTANTIATE_TEST_SUITE_P(CopyRun, SourceOnTheDestination,
                         ::testing::Values(SameVolumeCase{"FolderOnTheDiskette", "a:\\DOCS", {}},
                                           SameVolumeCase{"DisketteMountedUnderAnotherLetter",
                                                          "c:\\mnt\\floppy\\docs",
                                                          {"c:", "a:"}}),
                         [](const ::testing::TestParamInfo<SameVolumeCase>& info) {
                           return info.param.situation;
                         });

// Both sources start with modification time 100. At the second prompt, after a was copied, a's
// time becomes 200. a's source is then kept and reported, while b's is deleted.
TEST_F(CopyRunTest, SourceChangedAfterItsCopy_IsKeptAndCounted) {
  // Source deletion is on.
  view.eraseFiles = true;
  // Each file needs a diskette of its own.
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  // Modification time 100 before the run.
  platform.modified["c:\\src\\a"] = 100;
  // Modification time 100 before the run.
  platform.modified["c:\\src\\b"] = 100;
  platform.onMessage = [this, base = platform.onMessage](const MessageCall& box) {
    // prompts is read before base raises it, so 1 means the second prompt.
    if (box.title == "NOTE:" && prompts == 1) platform.modified["c:\\src\\a"] = 200;  // saved
    return base(box);
  };
  RunOk();
  // Only a's changed source stays.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("a"));
  // The summary adds a "Sources not deleted" line.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 2,
                                                  "Sources not deleted............. 1\r")));
}

// The second flush, for b's diskette, fails. a's source goes, and b's stays and counts as not
// copied.
TEST_F(CopyRunTest, LastFlushFails_SourcesOfThatDisketteAreKept) {
  // Source deletion is on.
  view.eraseFiles = true;
  // Each file needs a diskette of its own.
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  int flushes = 0;
  platform.flushHook = [&](const std::string&) -> Outcome {
    // The first flush succeeds; only the second fails.
    if (++flushes == 2) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  // Runs the copy.
  RunOk();
  // Exactly two flushes: the failed last one is not tried again.
  EXPECT_EQ(flushes, 2);
  // b's source stays, since its copy was never confirmed.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("b"));
  // The box says the failed diskette's files are not counted.
  EXPECT_THAT(Boxes("VANTREL 1.0"), ElementsAre(::testing::HasSubstr("not counted as copied")));
  // Two diskettes were used, but one file counts as copied.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Finished with files left out!", 1,
                                                  2, "Files not copied................ 1\r")));
}

// Each 1,000,000-byte file needs a diskette of its own.
TEST_F(CopyRunTest, CancelThenOk_CopiesOnlyWhatIsLeft) {
  Source({{"a", 1'000'000}, {"b", 1'000'000}, {"c", 1'000'000}});
  // Makes sure only the first run's second prompt is cancelled.
  bool cancelled = false;
  platform.onMessage = [&, base = platform.onMessage](const MessageCall& box) {
    // This cancel neither raises prompts nor calls base, so the diskette holding a stays in until
    // RunOk takes it out.
    if (box.title == "NOTE:" && prompts == 1 && !cancelled) {
      cancelled = true;
      return static_cast<int>(mb::kIdCancel);
    }
    return base(box);
  };
  // The first run stops after a.
  RunOk();
  // Total stays 3 after the stop.
  ExpectCountersResetButTotal("3");
  // One file copied, two not.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Stopped!", 1, 1,
                                                  "Files not copied................ 2\r")));
  // Clears the boxes so Boxes sees only the second run's.
  platform.messages.clear();
  // With the count back at 0, the second run's first prompt keeps the empty diskette RunOk left.
  // That diskette takes b, and the next prompt brings one for c.
  prompts = 0;
  // Runs Ok again without a rescan.
  RunOk();
  // One file per diskette: a from the first run, then b and c from the second.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("b"), ElementsAre("c")));
  // The second run counts only what it copied: two files on two diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 2)));
  // All counters are back to 0 after the second run.
  ExpectCountersReset();
}

// big was scanned at 100 bytes and grew to 1,440,001. That is still below the 1,457,664 free, yet
// the box calls it too large for a 1.44 MB diskette. It is named once, and its source is kept.
TEST_F(CopyRunTest, FileGrewPastADiskette_IsNamedOnceAndLeftOut) {
  // Source deletion is on.
  view.eraseFiles = true;
  // The two 1,000,000-byte files need a diskette each.
  Source({{"a", 1'000'000}, {"big", 100}, {"b", 1'000'000}});
  // Resizes big after the scan.
  platform.AddFile("c:\\src", "big", 1'440'001);
  // Runs the copy.
  RunOk();
  // The box names big's source path and its new size.
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre("c:\\src\\big has grown to 1,440,001 bytes since the list was made: it "
                          "no longer fits on a 1.44 MB diskette and is left out of this run."));
  // big is on no diskette.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("a"), ElementsAre("b")));
  // Only big's source stays.
  EXPECT_THAT(platform.Names("c:\\src"), ElementsAre("big"));
  // The run ends with big counted as not copied.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Finished with files left out!", 2,
                                                  2, "Files not copied................ 1\r")));
}

// The first read-back of a:\a fails. The first diskette ends empty, a is copied onto a second
// diskette, and b onto a third. a's source goes only after that.
TEST_F(CopyRunTest, ReadBackDiffers_TheFileIsCopiedAgainAndOnlyThenItsSourceGoes) {
  // Source deletion is on, which is when copies are read back.
  view.eraseFiles = true;
  // Each file needs a diskette of its own.
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  // Only the first read-back fails.
  int badReads = 1;
  platform.verifyHook = [&](const std::string&, const std::string& copy) -> Outcome {
    // Only a's copy on a: is affected.
    if (copy == "a:\\a" && badReads-- > 0) return {err::kDeviceIo, "Input/output error"};
    return {};
  };
  // Runs the copy.
  RunOk();
  // The journal is searched for the first read-back.
  const auto& j = platform.journal;
  // The first read-back of a's copy.
  const auto firstVerify = std::find(j.begin(), j.end(), "verify a:\\a");
  // The first flush must come before the first read-back.
  EXPECT_LT(std::find(j.begin(), j.end(), "flush a:\\"), firstVerify) << "read back after flush";
  // The box names the file and the read error.
  EXPECT_THAT(Boxes("VANTREL 1.0"), ElementsAre(::testing::HasSubstr("a (Input/output error)")));
  // The first diskette ends empty, a is on the second, and b on the third.
  EXPECT_THAT(platform.shelf, ElementsAre(IsEmpty(), ElementsAre("a"), ElementsAre("b")));
  // Every source is deleted in the end.
  EXPECT_THAT(platform.Names("c:\\src"), IsEmpty());
  // Two files on three diskettes.
  EXPECT_THAT(Boxes("Note:"), ElementsAre(Summary("Vantrel 1.0 - Complete!", 2, 3)));
}

// Without source deletion no copy is read back.
TEST_F(CopyRunTest, WithoutEraseSources_NothingIsReadBack) {
  // Each file needs a diskette of its own.
  Source({{"a", 1'000'000}, {"b", 1'000'000}});
  // Runs the copy.
  RunOk();
  // No journal entry mentions a read-back.
  EXPECT_THAT(platform.journal,
              ::testing::Not(::testing::Contains(::testing::HasSubstr("verify"))));
  // Two flushes: one per diskette.
  EXPECT_EQ(std::count(platform.journal.begin(), platform.journal.end(), "flush a:\\"), 2)
      << "one flush per diskette";
}

// NOTES.TXT clashes with notes.txt. Each prompt is answered OK without a swap, so the same
// diskette comes back, and the user's Cancel at the box ends the run.
TEST_F(CopyRunTest, NameOnTheDisketteKeepsTheLastFileOff_TheBoxSaysSo) {
  // The clashing file on the diskette.
  platform.AddFile("a:", "NOTES.TXT", 10);
  // The only source, which clashes.
  Source({{"notes.txt", 10}});
  // Cancel is the answer to the box.
  otherAnswers = {mb::kIdCancel};
  platform.onMessage = [this](const MessageCall& box) {
    // prompts is not counted here, and the diskette is never swapped.
    if (box.title == "NOTE:") return static_cast<int>(mb::kIdOk);  // the same diskette again
    // Boxes titled "VANTREL 1.0" take the scripted Cancel.
    if (box.title == "VANTREL 1.0") return Pop();
    // Erase offers get No; any other box gets OK.
    return static_cast<int>(box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk);
  };
  // Runs the copy.
  RunOk();
  // The box counts the file left and names the clashing file.
  EXPECT_THAT(Boxes("VANTREL 1.0"),
              ElementsAre("No remaining file fits on this diskette (1 left). notes.txt is on "
                          "this diskette already and is never replaced.\r\rPress OK to try "
                          "another diskette, or Cancel to stop the run."));
  // The diskette keeps only its own file.
  EXPECT_THAT(platform.shelf, ElementsAre(ElementsAre("NOTES.TXT")));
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
  // Marks each file of the table once it is placed.
  std::vector<bool> copied(files.size(), false);
  // The names placed on each diskette, in order.
  std::vector<std::vector<std::string>> diskettes;
  // Counts the files not yet placed.
  std::size_t left = files.size();
  // Because the test comes at the end of the loop, an empty table still yields one empty diskette.
  do {  // a run asks for one diskette even when there is nothing to copy
    // Each diskette starts with no names.
    std::vector<std::string>& disk = diskettes.emplace_back();
    // Names are kept in lower case, so a clash ignores case.
    std::set<std::string> names;
    // Each diskette starts with the whole capacity free.
    std::int64_t free = capacity;
    // After each pick the scan restarts from the first file. Since the free bytes only shrink and
    // the names only grow, files passed over stay unfit.
    for (bool found = true; found;) {
      found = false;
      // Looks for the first file in table order that still fits.
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::string lower = files[i].first;
        // Each char goes through unsigned char before std::tolower, because passing a negative
        // char value to it is undefined.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Only a larger file is refused, so a file of exactly the free bytes fits.
        if (copied[i] || files[i].second > free || names.count(lower)) continue;
        // Marks the file as placed and asks for another pass.
        copied[i] = found = true;
        // The file's bytes come off the free space.
        free -= files[i].second;
        // Its lower-case name now blocks any clashing name on this diskette.
        names.insert(lower);
        // The file goes onto this diskette.
        disk.push_back(files[i].first);
        // One file fewer to place.
        --left;
        // Placed one file; the next pass restarts the scan.
        break;
      }
    }
  } while (left > 0);
  // One list of names per diskette.
  return diskettes;
}

// Forty random tables are each run through the program and compared, diskette by diskette and name
// by name, with PlainFirstFit.
TEST_F(CopyRunTest, RandomTables_SameDiskettesAsThePlainFirstFit) {
  // A fixed seed makes every round the same from one test run to the next.
  std::mt19937 random(20261213);
  // Runs forty rounds.
  for (int round = 0; round < 40; ++round) {
    // Each round gets its own platform, view and logic, so nothing carries over.
    FakePlatform p;
    // The view writes into this round's journal.
    FakeView v(&p.journal);
    // The logic for this round.
    MainFormLogic l(v, p);
    // A present, empty 1.44 MB diskette in a:.
    p.disks["a:"] = {kDiskette, true};
    // Counts this round's prompts.
    int promptsSeen = 0;
    // Like the fixture's handler: each prompt after the first brings an empty diskette, and erase
    // offers get No.
    p.onMessage = [&](const MessageCall& box) {
      if (box.title == "NOTE:" && promptsSeen++ > 0) p.Eject("a:");
      return static_cast<int>(box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk);
    };
    // The table this round builds.
    std::vector<std::pair<std::string, std::int64_t>> files;
    // From 0 to 120 files, so an empty table is also tried.
    const int n = std::uniform_int_distribution<int>(0, 120)(random);
    // Odd rounds draw sizes up to 1,440,000, often one file per diskette. Even rounds draw up to
    // 200,000, many files per diskette.
    std::uniform_int_distribution<std::int64_t> size(0, round % 2 ? 1'440'000 : 200'000);
    // Builds the names and sizes.
    for (int i = 0; i < n; ++i) {
      // A few names clash with an earlier one but for case.
      // Built by appending: GCC 12 at -O2 warns falsely (-Wrestrict) about
      // a literal plus a string here.
      std::string name(1, 'f');
      // Names such as "f0", "f1" and so on.
      name += std::to_string(i);
      // About one name in eight becomes a case variant of an earlier one instead.
      if (i > 0 && random() % 8 == 0) {
        // The variant starts with an upper-case 'F'.
        std::string clash(1, 'F');
        // Drops the first letter: "f12" gives "F12". Taking "F12" again gives "F12" again.
        clash += std::string_view(files[random() % i].first).substr(1);
        // The variant is used only if no file of that exact name exists yet. A name used twice
        // would leave the directory with fewer files than the table.
        if (!p.Exists("c:\\src\\" + clash)) name = clash;
      }
      // Draws the file's size.
      files.emplace_back(name, size(random));
      // Adds the same file to the source directory.
      p.AddFile("c:\\src", name, files.back().second);
    }
    // Scans the source directory.
    l.SourceDirChange();
    // Starts the run.
    l.StartItClick();
    // The last diskette is taken out, so p.shelf holds every diskette of the run.
    p.Eject("a:");
    // Reports the round on failure, so it can be found.
    ASSERT_EQ(p.shelf, PlainFirstFit(files, kDiskette)) << "round " << round;
  }
}

}  // namespace
}  // namespace vantrel
