// How the record of a copy run knows its diskettes again: by the serial
// number together with the copies' stored names, sizes and creation times;
// by names, sizes and a change time since the run began where a volume has
// no serial; never by a serial alone.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/set/DisketteRecord.h"

namespace vantrel {
namespace {

constexpr std::int64_t kRunStart = 1'000'000'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::uint32_t kSerialOne = 0x1234ABCD;
constexpr std::uint32_t kSerialTwo = 0x0BAD0F00;

DirectoryEntry File(const std::string& name, std::int64_t size, std::int64_t created,
                    std::int64_t changed = kRunStart - 100 * kSecond) {
  DirectoryEntry entry;
  entry.name = name;
  entry.ordinaryFile = true;
  entry.size = size;
  entry.created = created;
  entry.changed = changed;  // on FAT, the modification time the copy took from its source
  return entry;
}

// Diskette 1 (a FAT diskette with a serial) holds "notes." as FAT stored it
// and a.txt; diskette 2 holds b.txt; diskette 3, a volume without serial,
// holds c.txt.
DisketteRecord Record() {
  DisketteRecord record;
  record.SetSerial(1, kSerialOne);
  record.Add(1, "notes", 10, 1, kRunStart + 1 * kSecond);
  record.Add(1, "a.txt", 20, 2, kRunStart + 2 * kSecond);
  record.SetSerial(2, kSerialTwo);
  record.Add(2, "b.txt", 30, 3, kRunStart + 3 * kSecond);
  record.SetSerial(3, std::nullopt);
  record.Add(3, "c.txt", 40, 4, kRunStart + 4 * kSecond);
  return record;
}

struct LookCase {
  const char* situation;
  std::vector<DirectoryEntry> root;
  std::optional<std::uint32_t> serial;
  std::int64_t diskette;
  bool byCopies;
  std::vector<std::size_t> missing;
  // What the erase offer took back before the look: the diskette's files as
  // they were listed just before they were erased.
  std::vector<DirectoryEntry> takenBack = {};
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.situation; }

class DisketteRecordLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(DisketteRecordLook, KnowsTheDisketteOnlyByWhatProvesIt) {
  const LookCase& c = GetParam();
  DisketteRecord record = Record();
  if (!c.takenBack.empty()) record.TakeBack({c.takenBack, 0}, kRunStart, c.serial);
  const DisketteRecord::Sighting seen = record.Look({c.root, 0}, c.serial, kRunStart);
  EXPECT_EQ(seen.diskette, c.diskette);
  EXPECT_EQ(seen.byCopies, c.byCopies);
  EXPECT_EQ(seen.missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    DisketteRecord, DisketteRecordLook,
    ::testing::Values(
        LookCase{"PutBack_WithAllItsCopies",
                 {File("notes", 10, kRunStart + 1 * kSecond),
                  File("a.txt", 20, kRunStart + 2 * kSecond + 4'000'000)},
                 kSerialOne,
                 1,
                 true,
                 {}},
        LookCase{"PutBack_CaseAsFatShowsIt_OneCopyDeletedOutside",
                 {File("NOTES", 10, kRunStart + 1 * kSecond)},
                 kSerialOne,
                 1,
                 true,
                 {2}},
        LookCase{"EmptiedOutside_OnlyItsSerialIsLeft", {}, kSerialOne, 1, false, {1, 2}},
        LookCase{"SameNamesAndSizesWrittenAnotherTime_OnlyTheSerialAgrees",
                 {File("notes", 10, kRunStart + 50 * kSecond),
                  File("a.txt", 20, kRunStart + 51 * kSecond)},
                 kSerialOne,
                 1,
                 false,
                 {1, 2}},
        LookCase{"SameCopiesOnAnotherSerial_IsNotIt",
                 {File("notes", 10, kRunStart + 1 * kSecond),
                  File("a.txt", 20, kRunStart + 2 * kSecond)},
                 0x77777777u,
                 0,
                 false,
                 {}},
        LookCase{"NewDiskette_IsNoneOfThem", {File("old.doc", 10, 5)}, 0x77777777u, 0, false, {}},
        LookCase{"NoSerial_CopyWrittenSinceTheRunBegan",
                 {File("c.txt", 40, 0, kRunStart + 4 * kSecond)},
                 std::nullopt,
                 3,
                 true,
                 {}},
        LookCase{"NoSerial_SameNameAndSizeFromBeforeTheRun",
                 {File("c.txt", 40, 0, kRunStart - kSecond)},
                 std::nullopt,
                 0,
                 false,
                 {}},
        LookCase{"NoSerial_SameNameWrittenSinceTheRunBegan_OtherSize",
                 {File("c.txt", 41, 0, kRunStart + 4 * kSecond)},
                 std::nullopt,
                 0,
                 false,
                 {}},
        // The kernel reads no creation times: the change time is the
        // modification time each copy took from its source.
        LookCase{"NoCreationTimes_PutBackWithItsCopies_KnownByItsSerial",
                 {File("notes", 10, 0), File("a.txt", 20, 0)},
                 kSerialOne,
                 1,
                 true,
                 {}},
        LookCase{"NoCreationTimes_SameNamesAndSizesOnAnotherSerial_IsNotIt",
                 {File("notes", 10, 0), File("a.txt", 20, 0)},
                 0x77777777u,
                 0,
                 false,
                 {}},
        LookCase{"TakenBackAtTheEraseOffer_ThenListedWithTheSameFiles_IsNoneOfThem",
                 {File("notes", 10, kRunStart + 1 * kSecond),
                  File("a.txt", 20, kRunStart + 2 * kSecond)},
                 kSerialOne,
                 0,
                 false,
                 {},
                 {File("notes", 10, kRunStart + 1 * kSecond),
                  File("a.txt", 20, kRunStart + 2 * kSecond)}}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.situation; });

// A faulty copy is this run's own by its creation time, whatever it holds.
TEST(DisketteRecord, IsCopyOf_ByCreationTimeOnAVolumeWithASerial) {
  const DisketteRecord record = Record();
  EXPECT_TRUE(
      record.IsCopyOf(2, File("A.TXT", 999, kRunStart + 2 * kSecond), kRunStart, kSerialOne));
  EXPECT_FALSE(
      record.IsCopyOf(2, File("a.txt", 20, kRunStart + 9 * kSecond), kRunStart, kSerialOne))
      << "a file of that name written at another time";
  EXPECT_FALSE(
      record.IsCopyOf(1, File("a.txt", 20, kRunStart + 2 * kSecond), kRunStart, kSerialOne));
}

// Where no creation time can be read, only the volume's serial tells this
// run's copy from an older file of that name.
TEST(DisketteRecord, IsCopyOf_WithoutCreationTimesByTheSerial) {
  const DisketteRecord record = Record();
  EXPECT_TRUE(record.IsCopyOf(2, File("a.txt", 20, 0), kRunStart, kSerialOne));
  EXPECT_FALSE(record.IsCopyOf(2, File("a.txt", 20, 0), kRunStart, kSerialTwo));
}

TEST(DisketteRecord, ForgottenCopy_IsMissingNoLonger) {
  DisketteRecord record = Record();
  record.Forget(2);
  const DisketteRecord::Sighting seen =
      record.Look({{File("notes", 10, kRunStart + 1 * kSecond)}, 0}, kSerialOne, kRunStart);
  EXPECT_EQ(seen.diskette, 1);
  EXPECT_TRUE(seen.missing.empty());
}

TEST(DisketteRecord, FoldedName_AsFatComparesNames) {
  EXPECT_EQ(FoldedName("notes."), "notes");
  EXPECT_EQ(FoldedName("NOTES"), "notes");
  EXPECT_EQ(FoldedName("Notes. ."), "notes");
  EXPECT_EQ(FoldedName("a.b"), "a.b");
  EXPECT_EQ(FoldedName("..."), "...");
}

}  // namespace
}  // namespace vantrel
