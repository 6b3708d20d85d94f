// The source scan against an in-memory directory: what Valid Files lists,
// what Total Files counts and what the file table holds for the copy run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"
#include "app/scan/SourceScan.h"

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakePlatform;
using testing::FakeView;

// One row of the scan table: the files the fake directory holds, and what the scan must show for
// them under both count rules.
struct ScanCase {
  const char* situation;
  std::vector<testing::FakeFile> files;   // in the directory's listing order
  // A name listed here makes the fake's size query for that file fail with the given error. In the
  // cases, a not-found error drops every name but the first, and other errors keep the file in.
  std::map<std::string, int> sizeErrors;  // name -> error of its size query
  std::vector<std::string> listed;        // Valid Files, as shown
  // Only entries 1 to N are compared. Entry 0 is not checked, and entry N+1 must be the closing
  // empty name.
  std::vector<std::string> table;         // FileNames[1..N]
  std::string total;                      // Total Files
  // A list that holds fewer items than the scan adds, and what Total Files
  // shows then after an edit of the mask (count rule B counts the list).
  std::size_t listCapacity = SIZE_MAX;
  // This default copies total, which works only because total is declared above this member.
  // Reordering the fields would read total before it is set.
  std::string totalAfterMaskEdit = total;
};

// Test names show the situation, not the bytes of the case.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.situation; }

// Each row runs under both count rules. Every rule gets a fresh platform, view and table, so one
// run leaves nothing behind for the other.
class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, ListsCountsAndTablesTheFilesThatFit) {
  const ScanCase& c = GetParam();
  for (CountRule rule : {CountRule::FromCount, CountRule::FromListItems}) {
    FakePlatform platform;
    FakeView view;
    for (const auto& f : c.files) platform.AddFile("c:\\src", f.name, f.size);
    for (const auto& [name, error] : c.sizeErrors) platform.sizeErrors["c:\\src\\" + name] = error;
    view.listCapacity = c.listCapacity;
    FileTable table;

    // The scan fills the view's list and Total Files field and rewrites the table in place.
    ScanSourceFiles(view, platform, table, rule);

    EXPECT_EQ(view.items, c.listed);
    // The two expected totals differ only when listCapacity cuts the list short. In the last row
    // the list holds three items and the mask-edit count shows 2, one fewer than the items, while
    // the count from the table shows 3.
    EXPECT_EQ(view.Text(Field::FilesToCopy),
              rule == CountRule::FromCount ? c.total : c.totalAfterMaskEdit);
    const std::size_t n = c.table.size();
    // Checking the size first keeps the reads below in range. The table needs index 0, n names and
    // the closing empty name at n+1, so n+2 entries.
    ASSERT_GE(table.FileNames.size(), n + 2);
    EXPECT_EQ(
        std::vector<std::string>(table.FileNames.begin() + 1, table.FileNames.begin() + 1 + n),
        c.table);
    EXPECT_EQ(table.FileNames[n + 1], "") << "the entry after the count is the closing empty name";
    // Every flag from 1 through the closing entry must start at zero, so a fresh scan marks
    // nothing as copied.
    for (std::size_t k = 1; k <= n + 1; ++k) EXPECT_EQ(table.FileCopied[k], 0);
  }
}

// Shifting a 64-bit one keeps 4 * kGiB, which is 4,294,967,296, from overflowing. A size cut to 32
// bits would read 4 GiB + 100 as 100, which is under the limit.
const std::int64_t kGiB = std::int64_t{1} << 30;

// Each instance is named after its situation, so every situation must be unique and made only of
// letters, digits and underscores. The limit row shows that 1,440,000 bytes is taken and 1,440,001
// is not.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanTable,
    ::testing::Values(
        ScanCase{"NoMatchingFile_ShowsOneEmptyItemAndZero", {}, {}, {""}, {}, "0"},
        ScanCase{"ExactlyTheLimit_IsTakenOneMoreIsNot",
                 {{"limit.dat", 1'440'000}, {"over.dat", 1'440'001}},
                 {},
                 {"", "limit.dat"},
                 {"limit.dat"},
                 "1"},
        ScanCase{"FirstFileTooLarge_CountStartsAtOne",
                 {{"big.bin", 2'000'000}, {"b.txt", 10}, {"c.txt", 20}},
                 {},
                 {"", "b.txt", "c.txt"},
                 {"b.txt", "c.txt"},
                 "2"},
        ScanCase{"ListIsSorted_TableKeepsDirectoryOrder",
                 {{"b.txt", 1}, {"a.txt", 1}, {"C.txt", 1}},
                 {},
                 {"", "a.txt", "b.txt", "C.txt"},
                 {"b.txt", "a.txt", "C.txt"},
                 "3"},
        ScanCase{"EmptyFile_IsTaken", {{"empty", 0}}, {}, {"", "empty"}, {"empty"}, "1"},
        ScanCase{"FileOverFourGiB_NeverPassesAsSmall",
                 {{"huge.img", 4 * kGiB + 100}, {"wrap.img", 4 * kGiB}, {"ok.txt", 5}},
                 {},
                 {"", "ok.txt"},
                 {"ok.txt"},
                 "1"},
        ScanCase{"FileOverTwoGiB_NeverPassesAsSmall",
                 {{"a.txt", 5}, {"movie.mkv", 3 * kGiB}},
                 {},
                 {"", "a.txt"},
                 {"a.txt"},
                 "1"},
        ScanCase{"NameVanishedInTheLoop_IsSkippedAndLaterNamesStillCount",
                 {{"a.txt", 1}, {"gone.txt", 1}, {"c.txt", 1}, {"d.txt", 1}},
                 {{"gone.txt", err::kFileNotFound}},
                 {"", "a.txt", "c.txt", "d.txt"},
                 {"a.txt", "c.txt", "d.txt"},
                 "3"},
        ScanCase{"FirstNameVanished_IsStillTakenAndCounted",
                 {{"gone.txt", 1}, {"b.txt", 1}},
                 {{"gone.txt", err::kFileNotFound}},
                 {"", "b.txt", "gone.txt"},
                 {"gone.txt", "b.txt"},
                 "2"},
        ScanCase{"OtherSizeError_DoesNotKeepTheFileOut",
                 {{"a.txt", 1}, {"locked.txt", 1}},
                 {{"locked.txt", err::kPermissionDenied}},
                 {"", "a.txt", "locked.txt"},
                 {"a.txt", "locked.txt"},
                 "2"},
        // The closing empty name does not fit the list: after a change of
        // directory the count comes from the table, after a mask edit from
        // the list.
        ScanCase{"ListFullBeforeTheClosingName_MaskEditCountsTheList",
                 {{"b.txt", 1}, {"a.txt", 1}, {"c.txt", 1}},
                 {},
                 {"a.txt", "b.txt", "c.txt"},
                 {"b.txt", "a.txt", "c.txt"},
                 "3",
                 3,
                 "2"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.situation; });

// Under *.TXT the names a.txt and B.TXT match, but c.doc does not. The list leads with its empty
// item, so it holds three items and the count is 2.
TEST(Scan, MaskPicksTheNamesIgnoringCase) {
  FakePlatform platform;
  FakeView view;
  platform.AddFile("c:\\src", "a.txt", 1);
  platform.AddFile("c:\\src", "B.TXT", 1);
  platform.AddFile("c:\\src", "c.doc", 1);
  view.mask = "*.TXT";
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromListItems);
  EXPECT_THAT(view.items, ElementsAre("", "a.txt", "B.TXT"));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "2");
}

// Every mask here carries a directory part or a drive.
class MaskWithAPath : public ::testing::TestWithParam<const char*> {};

// The empty journal shows that the scan returns before starting any listing. The prefix tests
// below, by contrast, record a "first" entry once a listing begins.
TEST_P(MaskWithAPath, MatchesNoFileAndListsNoOtherDirectory) {
  FakePlatform platform;
  FakeView view;
  platform.AddFile("c:\\src", "a.txt", 1);
  platform.AddFile("c:", "parent.txt", 1);
  platform.AddFile("c:\\src\\sub", "inner.txt", 1);
  view.mask = GetParam();
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromListItems);
  EXPECT_THAT(view.items, ElementsAre(""));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "0");
  EXPECT_THAT(platform.journal, ::testing::IsEmpty()) << "no directory is listed";
}

INSTANTIATE_TEST_SUITE_P(Scan, MaskWithAPath,
                         ::testing::Values("..\\*.*", "../*", "sub\\*.txt", "\\*.*", "c:\\*.*"));

// A directory that already ends in a backslash gets none added. "a:\\" stays "a:\\", and the
// listing pattern becomes "a:\\*.*".
TEST(Scan, PrefixAtDriveRootHasOneBackslash) {
  FakePlatform platform;
  FakeView view;
  view.sourceDir = "a:\\";
  platform.AddFile("a:", "x.txt", 3);
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromCount);
  EXPECT_EQ(table.SourcePrefix, "a:\\");
  EXPECT_THAT(platform.journal, ElementsAre("first a:\\*.*"));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
}

// A subdirectory gets one backslash appended, both in the prefix and before the "*.*" pattern. The
// directory holds no files here, and only the prefix and the journal are checked.
TEST(Scan, PrefixOfSubdirectoryEndsInBackslash) {
  FakePlatform platform;
  FakeView view;
  view.sourceDir = "c:\\home\\ann";
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromCount);
  EXPECT_EQ(table.SourcePrefix, "c:\\home\\ann\\");
  EXPECT_THAT(platform.journal, ElementsAre("first c:\\home\\ann\\*.*"));
}

// failFirstFile makes the listing fail at its first call. The scan must still leave an empty list
// with a count of 0, and it must clear CurrentName.
TEST(Scan, ListingThatCannotStart_EndsAsNoMatchWhateverCurrentNameHeld) {
  FakePlatform platform;
  FakeView view;
  platform.AddFile("c:\\src", "a.txt", 1);
  platform.failFirstFile = true;
  FileTable table;
  table.CurrentName = "left.over";  // as a copy run leaves it
  ScanSourceFiles(view, platform, table, CountRule::FromListItems);
  EXPECT_THAT(view.items, ElementsAre(""));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "0");
  EXPECT_EQ(table.CurrentName, "");
}

// An empty mask matches no name, yet the list still gets its empty first item.
TEST(Scan, EmptyMask_ListsNothing) {
  FakePlatform platform;
  FakeView view;
  platform.AddFile("c:\\src", "a.txt", 1);
  view.mask = "";
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromListItems);
  EXPECT_THAT(view.items, ElementsAre(""));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "0");
}

// The first scan tables f0 to f4, and then flag 2 is set by hand. After the rescan under f1* the
// table shrinks to index 0, f1 and the closing name, and no flag survives by its index.
TEST(Scan, RescanReplacesTheListAndResetsCopiedFlags) {
  FakePlatform platform;
  FakeView view;
  for (int i = 0; i < 5; ++i) platform.AddFile("c:\\src", "f" + std::to_string(i), 1);
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromCount);
  table.FileCopied[2] = 1;
  view.mask = "f1*";
  ScanSourceFiles(view, platform, table, CountRule::FromListItems);
  EXPECT_THAT(view.items, ElementsAre("", "f1"));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
  EXPECT_THAT(table.FileNames, ElementsAre("", "f1", ""));
  EXPECT_THAT(table.FileCopied, ElementsAre(0, 0, 0));
}

// The 6000 files have sizes 0 to 5999, so all are under the limit. The count is 6000, and the list
// holds 6001 items including the empty one. The last name lands at index 6000 in directory order.
TEST(Scan, ManyFiles_TableGrowsPastFiveThousand) {
  FakePlatform platform;
  FakeView view;
  std::vector<std::string> names;
  for (int i = 0; i < 6000; ++i) {
    names.push_back("file" + std::to_string(i));
    platform.AddFile("c:\\src", names.back(), i);
  }
  FileTable table;
  ScanSourceFiles(view, platform, table, CountRule::FromCount);
  EXPECT_EQ(view.Text(Field::FilesToCopy), "6000");
  EXPECT_EQ(view.ValidFilesCount(), 6001);
  EXPECT_EQ(table.FileNames[6000], "file5999");
  EXPECT_THAT(std::vector<std::string>(table.FileNames.begin() + 1, table.FileNames.begin() + 6001),
              ElementsAreArray(names));
}

// The window's handlers: which changes scan, and how often.
class SelectionHandlers : public ::testing::Test {
 protected:
  // The view's directory-change hook counts each call and forwards it to the logic, so scans
  // counts only scans reached through the view. Drive d: maps to "d:\\", while e: has no mapping.
  SelectionHandlers() : logic(view, platform) {
    view.onSourceDirChange = [this] {
      ++scans;
      logic.SourceDirChange();
    };
    platform.AddFile("c:\\src", "a.txt", 1);
    platform.AddFile("d:", "d1.txt", 1);
    platform.AddFile("d:", "d2.txt", 1);
    platform.driveDirectories["d:"] = "d:\\";
    platform.appDirectory = "c:\\opt\\vantrel";
  }
  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  int scans = 0;
};

// Load sets the four counters to "0" over the junk written in, without querying a size or starting
// a listing.
TEST_F(SelectionHandlers, AfterLoad_NothingIsScannedAndCountersShowZero) {
  for (Field f : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft})
    view.fields[f] = "junk";
  logic.Load();
  EXPECT_TRUE(view.items.empty());
  for (Field f : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft})
    EXPECT_EQ(view.Text(f), "0");
  EXPECT_EQ(platform.sizeQueries, 0);
  EXPECT_TRUE(std::none_of(platform.journal.begin(), platform.journal.end(),
                           [](const std::string& e) { return e.starts_with("first"); }));
}

// From the selector text "d: [/data]", the drive handler sets the directory to the drive's mapped
// directory. It then scans once through the view's hook, which lists d1.txt and d2.txt.
TEST_F(SelectionHandlers, DriveChange_ScansOnceThroughTheDirectorySelector) {
  view.sourceDrive = "d: [/data]";
  logic.SourceDriveChange();
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(view.sourceDir, "d:\\");
  EXPECT_THAT(view.items, ElementsAre("", "d1.txt", "d2.txt"));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "2");
}

// The direct SourceDirChange call bypasses the hook, so scans stays 0 unless the drive handler
// scans. For the unmapped e:, the selectors return to c: and c:\src and the list is left as it
// was.
TEST_F(SelectionHandlers, UnreadableDrive_SelectorGoesBackAndListStays) {
  logic.SourceDirChange();
  const auto before = view.items;
  view.sourceDrive = "e: [/media/cdrom]";
  logic.SourceDriveChange();
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(view.sourceDrive, "c:");
  EXPECT_EQ(view.sourceDir, "c:\\src");
  EXPECT_EQ(view.items, before);
}

// Each mask edit scans again. "a" matches no file, since none is named exactly a, while "a*"
// matches a.txt.
TEST_F(SelectionHandlers, EachMaskEditRescans) {
  view.mask = "a";
  logic.FileMaskChange();
  EXPECT_THAT(view.items, ElementsAre(""));
  view.mask = "a*";
  logic.FileMaskChange();
  EXPECT_THAT(view.items, ElementsAre("", "a.txt"));
  EXPECT_EQ(view.Text(Field::FilesToCopy), "1");
}

}  // namespace
}  // namespace vantrel
