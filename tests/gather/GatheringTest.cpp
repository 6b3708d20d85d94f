// Gathering a set back and checking it, on diskettes held in memory: the
// set's list read back from the text and CSV the program writes, diskettes
// in any order, and each kind of damage named once in the report, with
// the good files gathered all the same.

#include <gtest/gtest.h>

#include <random>

#include "BitwiseCrc32.h"
#include "FakeSetSource.h"
#include "app/gather/Gathering.h"
#include "app/gather/SetReference.h"
#include "app/set/DosText.h"
#include "app/set/JoinScript.h"
#include "app/set/SetContentsFormats.h"

namespace vantrel {
namespace {

using testing::Crc32Of;
using testing::FakeDiskette;
using testing::FakeGatherFolder;
using testing::FakeSetSource;

// Fills the buffer from a Mersenne Twister seeded with seed, keeping the low byte of each draw.
// The same seed and size always give the same bytes, so a failing case repeats exactly. The
// different seeds in ThreeDiskettes give each file content of its own.
std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A set as a copy run leaves it: the list and the diskettes' files.
class SetMaker {
 public:
  // The set's source folder is built from its name; for the default name it is
  // c:\home\ann\Archive.
  explicit SetMaker(std::string name = "Archive") {
    set.name = std::move(name);
    set.source = "c:\\home\\ann\\" + set.name;
  }

  // Diskettes are numbered from 1 in the order of calls, and each is added both to the set's list
  // and to disks, so disks[n-1] is the held copy of diskette n. Call this before Whole or Large
  // name that number, because Put finds both by index. The serial is 0x1000 times the number plus
  // 0xAB; disk 2, for example, gets 0x20AB. A diskette with no image is named "diskette " plus its
  // label, which the tests' read keys and messages use.
  void Diskette(const std::string& image = "") {
    SetDiskette diskette;
    diskette.number = static_cast<int>(set.diskettes.size()) + 1;
    diskette.label = VolumeLabelFor(set.name, diskette.number);
    diskette.serial = 0x1000u * static_cast<std::uint32_t>(diskette.number) + 0xAB;
    diskette.image = image;
    set.diskettes.push_back(diskette);
    FakeDiskette held;
    held.diskette.name = image.empty() ? "diskette " + diskette.label : image;
    held.diskette.image = image;
    held.diskette.label = diskette.label;
    held.diskette.serial = diskette.serial;
    disks.push_back(held);
  }

  // Puts one file on the given diskette with its true size and CRC-32. It records the bytes under
  // the long name, the name that ExpectGathered looks for in the folder.
  void Whole(int number, const std::string& name, const std::string& shortName,
             const std::string& bytes) {
    SetFile file;
    file.name = name;
    file.shortName = shortName;
    file.size = static_cast<std::int64_t>(bytes.size());
    file.crc32 = Crc32Of(bytes);
    Put(number, file, bytes);
    sources[name] = bytes;
  }

  // A large file cut over the diskettes from first on, a part of each size.
  void Large(int first, const std::string& name, const std::string& stem,
             const std::vector<std::size_t>& sizes, unsigned seed) {
    // The parts are slices of one random buffer, so the whole file is their sizes summed.
    std::size_t total = 0;
    for (const std::size_t size : sizes) total += size;
    const std::string bytes = Bytes(total, seed);
    std::size_t at = 0;
    // Part k+1 goes on diskette first+k. For Large(1, ..., {300'000, 400'000, 100'000}) this puts
    // GAMEARCH.001, .002 and .003 on diskettes 1, 2 and 3. Each part carries its own CRC-32 and
    // the whole file's.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      SetFile part;
      part.name = PartName(stem, static_cast<int>(k) + 1);
      part.shortName = part.name;
      part.sourceName = name;
      part.part = static_cast<int>(k) + 1;
      part.parts = static_cast<int>(sizes.size());
      part.size = static_cast<std::int64_t>(sizes[k]);
      part.crc32 = Crc32Of(bytes.substr(at, sizes[k]));
      part.wholeCrc32 = Crc32Of(bytes);
      Put(first + static_cast<int>(k), part, bytes.substr(at, sizes[k]));
      at += sizes[k];
    }
    // The helpers go on the diskette of the last part: first + count - 1, so photos (first 2, two
    // parts) puts them on diskette 3.
    const int last = first + static_cast<int>(sizes.size()) - 1;
    for (const std::string& helper : {stem + ".BAT", stem + ".CRC"}) {
      // The .CRC helper holds the whole file's size and CRC-32. The list-less gathering checks
      // joined parts against it. The .BAT text is fixed.
      const std::string text =
          helper.ends_with(".CRC")
              ? CheckFileText(name, static_cast<std::int64_t>(total), Crc32Of(bytes))
              : "@echo off\r\nrem joins the parts\r\n";
      SetFile file;
      file.name = helper;
      file.shortName = helper;
      file.sourceName = name;
      file.joins = true;
      file.size = static_cast<std::int64_t>(text.size());
      file.crc32 = Crc32Of(text);
      Put(last, file, text);
    }
    // Only the joined file is recorded, under its long name; parts and helpers are not. That is
    // why ThreeDiskettes yields six files to gather.
    sources[name] = bytes;
  }

  // Numbers start at 1; at() throws for a diskette not yet made.
  FakeDiskette& Disk(int number) { return disks.at(static_cast<std::size_t>(number - 1)); }

  DisketteSet set;
  std::vector<FakeDiskette> disks;
  std::map<std::string, std::string> sources;  // what each file of the set holds

 private:
  // The part number gets three digits, so stem GAMEARCH and part 2 give GAMEARCH.002.
  static std::string PartName(const std::string& stem, int number) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", number);
    return stem + ext;
  }

  // The file is added to the set's list and to the held diskette's listing, with its bytes keyed
  // by the long name. The diskette must already exist.
  void Put(int number, const SetFile& file, const std::string& bytes) {
    set.diskettes.at(static_cast<std::size_t>(number - 1)).files.push_back(file);
    FakeDiskette& disk = Disk(number);
    disk.diskette.files.push_back({file.name, file.shortName, file.size, 0});
    disk.bytes[file.name] = bytes;
  }
};

// Three diskettes: whole files with long and accented names, a file in
// three parts over all three, and one in two parts on the last two.
SetMaker ThreeDiskettes() {
  SetMaker maker;
  // All three diskettes are made first, since Large(1, ...) puts parts on diskettes 2 and 3.
  for (int k = 0; k < 3; ++k) maker.Diskette();
  maker.Whole(1, "Ünïcode Brief, with a name long enough to wrap on the list.txt", "ÜNICOD~1.TXT",
              Bytes(5'000, 1));
  maker.Whole(1, "README.TXT", "README.TXT", Bytes(2'000, 2));
  maker.Large(1, "Game Archive.zip", "GAMEARCH", {300'000, 400'000, 100'000}, 3);
  maker.Whole(2, "Ελληνικά γράμματα.txt", "______~1.TXT", Bytes(30'000, 4));
  maker.Large(2, "photos.tar", "PHOTOS", {50'000, 60'000}, 5);
  // A zero-length file, so gathering and checking are tried on an empty file as well.
  maker.Whole(3, "empty.dat", "EMPTY.DAT", "");
  return maker;
}

TEST(SetReferenceTest, TextAndCsvListsReadBackAsTheSetWasMade) {
  const SetMaker maker = ThreeDiskettes();
  const SetReference made = ReferenceOf(maker.set);
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "text");
    // Reads the list back from the same set written once as text and once as CSV, and compares it
    // with ReferenceOf, the reference taken straight from the set.
    const auto read = ReadSetReference(csv ? ContentsAsCsv(maker.set) : ContentsAsText(maker.set));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->files.size(), made.files.size());
    ASSERT_EQ(read->diskettes.size(), 3u);
    EXPECT_EQ(read->diskettes[1].label, made.diskettes[1].label);
    // The serial is compared only for the text list.
    if (!csv) {
      EXPECT_EQ(read->diskettes[1].serial, made.diskettes[1].serial);
    }
    for (std::size_t k = 0; k < made.files.size(); ++k) {
      const ReferenceFile& want = made.files[k];
      const ReferenceFile& got = read->files[k];
      SCOPED_TRACE(want.name);
      // The text list spells names in code page 437: what it lacks reads
      // as its plain letter or "?".
      const auto spelt = [&](const std::string& name) {
        return csv ? name : Utf8FromCp437(Cp437FromUtf8(name));
      };
      EXPECT_EQ(got.name, spelt(want.name));
      EXPECT_EQ(got.sourceName, spelt(want.sourceName));
      EXPECT_EQ(got.dosName, want.dosName);
      EXPECT_EQ(got.diskette, want.diskette);
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.crc32, want.crc32);
      EXPECT_EQ(got.part, want.part);
      EXPECT_EQ(got.parts, want.parts);
      EXPECT_EQ(got.joins, want.joins);
      // The whole-file CRC-32 is compared only for the CSV list.
      if (csv) {
        EXPECT_EQ(got.wholeCrc32, want.wholeCrc32);
      }
    }
  }
  // Text that is not a set's list reads back as no list at all.
  EXPECT_FALSE(ReadSetReference("just some notes\r\nof the user\r\n").has_value());
}

// What a folder gathered into holds: each file of the set by name.
void ExpectGathered(const FakeGatherFolder& folder, const std::map<std::string, std::string>& want,
                    const std::vector<std::string>& except = {}) {
  // Files named in except are dropped from what is expected. The count must then match exactly, so
  // a stray file or a leftover temporary file fails the check.
  std::map<std::string, std::string> expected = want;
  for (const std::string& name : except) expected.erase(name);
  const auto files = folder.Files();
  EXPECT_EQ(files.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = files.find(name);
    ASSERT_NE(found, files.end()) << name << " not gathered";
    // Compared with ==, so a mismatch names the file without printing its bytes.
    EXPECT_TRUE(found->second == bytes) << name << " differs";
  }
}

TEST(GatheringTest, DrivePromptsAnyOrder_RepeatAndOtherSetSkipped_GatheredByteForByte) {
  SetMaker maker = ThreeDiskettes();
  SetMaker other("Letters");
  other.Diskette();
  other.Whole(1, "letter.doc", "LETTER.DOC", Bytes(1'000, 9));
  // Without this, the other set's disk 1 would share the serial 0x10AB with the set's disk 1.
  other.Disk(1).diskette.serial = 0x51515151;
  maker.disks.push_back(other.Disk(1));
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "text");
    FakeSetSource source;
    source.diskettes = maker.disks;
    // Indexes into source.diskettes: 2 is the set's disk 3, 0 is disk 1, and 3 is the Letters
    // diskette added above. The count in the prompt stays at "2 of 3" over the repeat and the
    // other set's diskette. A sixth prompt, "3 of 3", comes after the last diskette is put in.
    source.order = {2, 0, 0, 3, 1};  // 3, 1, 1 again, another set's, 2
    const auto list = ReadSetReference(csv ? ContentsAsCsv(maker.set) : ContentsAsText(maker.set));
    FakeGatherFolder folder;
    const GatherReport report = GatherSet(source, list, &folder);
    ExpectGathered(folder, maker.sources);
    EXPECT_TRUE(report.AllWell()) << GatherReportText(report);
    EXPECT_EQ(report.gathered.size(), 6u);
    EXPECT_TRUE(report.extra.empty());
    EXPECT_EQ(report.diskettesRead, 3);
    EXPECT_EQ(report.skipped,
              std::vector<std::string>{"diskette LETTERS 1 is not a diskette of this set"});
    EXPECT_EQ(source.prompts, (std::vector<std::string>{"0 of 3", "1 of 3", "2 of 3", "2 of 3",
                                                        "2 of 3", "3 of 3"}));
    // done is indexed by insertion: entry 2 is the repeated disk 1 and entry 3 is the Letters
    // diskette.
    EXPECT_EQ(source.done[2], "diskette ARCHIVE 1: it was read already");
    EXPECT_EQ(source.done[3], "diskette LETTERS 1: it is not a diskette of this set");
    // Each file read once; the batch files not at all.
    for (const auto& [file, count] : source.reads) EXPECT_EQ(count, 1) << file;
    // Read keys are the diskette's name, a slash and the file name.
    EXPECT_EQ(source.reads.count("diskette ARCHIVE 3/GAMEARCH.BAT"), 0u);
    const std::string text = GatherReportText(report);
    EXPECT_NE(text.find("The set is whole"), std::string::npos) << text;
  }
}

// Each kind of damage, alone on a set, is named in the report with the
// diskette that has it, nothing else is, and every other file is gathered.
TEST(GatheringTest, EachDamage_NamedAloneAndTheGoodFilesGathered) {
  // Each case damages a fresh set, names the files that must then be left out, gives one report
  // line, and gives the counts expected in each of the report's lists.
  struct Case {
    const char* what;
    std::function<void(SetMaker&, FakeSetSource&)> damage;
    std::vector<std::string> notGathered;
    std::string report;  // a line the report must have
    std::size_t missing, damaged, partsMissing, diskettes;
  };
  const std::vector<Case> cases = {
      {"a byte flipped in a whole file",
       [](SetMaker& set, FakeSetSource&) { set.Disk(2).bytes["Ελληνικά γράμματα.txt"][77] ^= 1; },
       {"Ελληνικά γράμματα.txt"},
       "  Ελληνικά γράμματα.txt on disk 2 (label ARCHIVE 2): CRC-32 should be ",
       0,
       1,
       0,
       0},
      {"a byte flipped in a part",
       [](SetMaker& set, FakeSetSource&) { set.Disk(2).bytes["GAMEARCH.002"][1] ^= 0x40; },
       {"Game Archive.zip"},
       "  Game Archive.zip, part 2 of 3 (GAMEARCH.002) on disk 2 (label ARCHIVE 2): CRC-32",
       0,
       1,
       0,
       0},
      {"a read error",
       [](SetMaker& set, FakeSetSource&) { set.Disk(1).unreadable.insert("README.TXT"); },
       {"README.TXT"},
       "  README.TXT on disk 1 (label ARCHIVE 1): Input/output error",
       0,
       1,
       0,
       0},
      {"a part gone",
       [](SetMaker& set, FakeSetSource&) {
         // The part's bytes stay on the diskette and only its directory entry is removed, so it is
         // seen as gone.
         auto& files = set.Disk(3).diskette.files;
         std::erase_if(files, [](const SourceFile& f) { return f.name == "PHOTOS.002"; });
       },
       {"photos.tar"},
       "  photos.tar: part 2 of 2 (PHOTOS.002) on disk 3 (label ARCHIVE 3)",
       0,
       0,
       1,
       0},
      {"a diskette not there",
       [](SetMaker&, FakeSetSource& source) {
         // Disk 2 is never put in. The Greek file is lost, along with the part of each large file
         // on that diskette, so two files count as having parts missing.
         source.order = {0, 2};
       },
       {"Ελληνικά γράμματα.txt", "Game Archive.zip", "photos.tar"},
       // Said once for the diskette, its files under it and nowhere else
       // as missing; the files it leaves unjoined are still named so.
       "Diskettes (1):\n"
       "  Disk 2 (label ARCHIVE 2) was not read: its 3 files are missing\n"
       "    Game Archive.zip, part 2 of 3 (GAMEARCH.002)\n"
       "    Ελληνικά γράμματα.txt\n"
       "    photos.tar, part 1 of 2 (PHOTOS.001)\n",
       0,
       0,
       2,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh maker for each case, so one case's damage does not carry into the next.
    SetMaker maker = ThreeDiskettes();
    FakeSetSource source;
    // Set before damage runs, so a case can replace the order.
    source.order = {0, 1, 2};
    c.damage(maker, source);
    // The diskettes are copied into the source after the damage, so the copy holds it.
    source.diskettes = maker.disks;
    source.contents = ContentsAsCsv(maker.set);
    FakeGatherFolder folder;
    // No list is passed; the set's list reaches GatherSet only through the source's contents.
    const GatherReport report = GatherSet(source, std::nullopt, &folder);
    const std::string text = GatherReportText(report);
    SCOPED_TRACE(text);
    ExpectGathered(folder, maker.sources, c.notGathered);
    EXPECT_NE(text.find(c.report), std::string::npos);
    EXPECT_EQ(report.missing.size(), c.missing);
    EXPECT_EQ(report.damaged.size(), c.damaged);
    EXPECT_EQ(report.partsMissing.size(), c.partsMissing);
    // A diskette not put in may show up in either list, so the two are counted together.
    EXPECT_EQ(report.notRead.size() + report.diskettes.size(), c.diskettes);
    EXPECT_TRUE(report.extra.empty());
    EXPECT_TRUE(report.problems.empty());
    // Six files in all, less those the case leaves ungathered.
    EXPECT_EQ(report.gathered.size(), 6u - c.notGathered.size());

    // Checking only reads the same and gives the same report, writing nothing.
    FakeSetSource again;
    // A new source, so its prompt and read records start empty. The same order and contents make
    // the check-only run see the same diskettes.
    again.order = source.order;
    again.diskettes = maker.disks;
    again.contents = source.contents;
    const GatherReport checked = GatherSet(again, std::nullopt, nullptr);
    EXPECT_TRUE(checked.checkOnly);
    EXPECT_EQ(checked.gathered.size(), report.gathered.size());
    EXPECT_EQ(checked.damaged.size(), report.damaged.size());
    EXPECT_EQ(checked.missing.size(), report.missing.size());
    EXPECT_EQ(checked.partsMissing.size(), report.partsMissing.size());
  }
}

TEST(GatheringTest, MissingFileNamedWithItsDiskette_ExtraFileNamed) {
  SetMaker maker = ThreeDiskettes();
  auto& files = maker.Disk(1).diskette.files;
  // Only the directory entry goes; the list still names README.TXT on disk 1.
  std::erase_if(files, [](const SourceFile& f) { return f.name == "README.TXT"; });
  // The stray file is on disk 3 but not in sources, so ExpectGathered's exact count also shows it
  // was not gathered.
  maker.Disk(3).diskette.files.push_back({"stray.txt", "STRAY.TXT", 3, 0});
  maker.Disk(3).bytes["stray.txt"] = "abc";
  FakeSetSource source;
  source.order = {0, 1, 2};
  source.diskettes = maker.disks;
  source.contents = ContentsAsText(maker.set);
  FakeGatherFolder folder;
  const GatherReport report = GatherSet(source, std::nullopt, &folder);
  const std::string text = GatherReportText(report);
  EXPECT_NE(text.find("Missing (1):\n  README.TXT: should be on disk 1 (label ARCHIVE 1)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Not in the set's list (1):\n  stray.txt on disk 3 (label ARCHIVE 3)\n"),
            std::string::npos)
      << text;
  ExpectGathered(folder, maker.sources, {"README.TXT"});
}

TEST(GatheringTest, NameTakenInTheFolder_KeptAndTheFileSavedUnderAFreeName) {
  SetMaker maker = ThreeDiskettes();
  FakeSetSource source;
  source.order = {0, 1, 2};
  source.diskettes = maker.disks;
  source.contents = ContentsAsText(maker.set);
  FakeGatherFolder folder;
  // The lower-case name clashes with README.TXT, which is why README.TXT is expected under README
  // (2).TXT and the user's file is kept.
  ASSERT_TRUE(folder.Create("readme.txt", "the user's own").ok());
  ASSERT_TRUE(folder.Create("Game Archive.zip", "an older copy").ok());
  // With (2) taken too, the joined archive must go to (3).
  ASSERT_TRUE(folder.Create("Game Archive (2).zip", "another").ok());
  const GatherReport report = GatherSet(source, std::nullopt, &folder);
  const auto files = folder.Files();
  EXPECT_EQ(files.at("readme.txt"), "the user's own");
  EXPECT_EQ(files.at("Game Archive.zip"), "an older copy");
  EXPECT_EQ(files.at("Game Archive (2).zip"), "another");
  EXPECT_TRUE(files.at("README (2).TXT") == maker.sources["README.TXT"]);
  EXPECT_TRUE(files.at("Game Archive (3).zip") == maker.sources["Game Archive.zip"]);
  // Three files there before, plus the set's six.
  EXPECT_EQ(files.size(), 9u) << "no temporary file left";
  const std::string text = GatherReportText(report);
  EXPECT_NE(text.find("README.TXT; the name was taken, saved as README (2).TXT"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Game Archive.zip, joined from 3 parts; the name was taken, saved as "
                      "Game Archive (3).zip"),
            std::string::npos)
      << text;
}

// A folder whose disk fills up half way: each file that could not be
// written is named with the system's reason, no temporary file is left,
// and the files that fitted are gathered whole.
TEST(GatheringTest, FolderFillsUp_EachFileNotGatheredNamedTheOthersWhole) {
  SetMaker maker = ThreeDiskettes();
  FakeSetSource source;
  source.order = {0, 1, 2};
  source.diskettes = maker.disks;
  source.contents = ContentsAsText(maker.set);
  FakeGatherFolder folder;
  // The two small files of disk 1, then no room for the large file's first
  // part; the Greek file and the first photo part fit, the second does not.
  folder.room = 100'000;
  // The files that are kept take 5,000 + 2,000 + 30,000 bytes. Photos' 50,000-byte first part
  // raises that to 87,000, so its 60,000-byte second part no longer fits within 100,000.
  const GatherReport report = GatherSet(source, std::nullopt, &folder);
  const std::string text = GatherReportText(report);
  SCOPED_TRACE(text);
  for (const char* lost : {"Game Archive.zip", "photos.tar"}) {
    // The failed write is named by its temporary file, whose name starts with ~gather.
    EXPECT_NE(text.find(std::string(lost) + " was not gathered: could not write ~gather"),
              std::string::npos)
        << lost;
  }
  EXPECT_NE(text.find("No space left on device"), std::string::npos);
  EXPECT_FALSE(report.AllWell());
  // The exact count shows the temporary files of both lost files were removed.
  ExpectGathered(folder, maker.sources, {"Game Archive.zip", "photos.tar"});
}

// Without a list: what the diskettes hold, parts joined and checked by
// their check file, the join helpers left out.
TEST(GatheringTest, WithoutAList_PartsCheckedByTheirCheckFile) {
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "a part's byte flipped" : "whole");
    SetMaker maker = ThreeDiskettes();
    // Damages the last part, which is on the diskette that also holds the .CRC file.
    if (flip) maker.Disk(3).bytes["GAMEARCH.003"][10] ^= 2;
    FakeSetSource source;
    // Disk 2 is put in first, and no contents are set, so there is no list.
    source.order = {1, 2, 0};
    source.diskettes = maker.disks;
    FakeGatherFolder folder;
    const GatherReport report = GatherSet(source, std::nullopt, &folder);
    const std::string text = GatherReportText(report);
    SCOPED_TRACE(text);
    EXPECT_FALSE(report.withList);
    ExpectGathered(
        folder, maker.sources,
        flip ? std::vector<std::string>{"Game Archive.zip"} : std::vector<std::string>{});
    EXPECT_EQ(report.damaged.size(), flip ? 1u : 0u);
    if (flip) {
      // The expected CRC-32 is the whole file's, as held in GAMEARCH.CRC, since there is no list
      // to give the parts' own.
      EXPECT_NE(text.find("Game Archive.zip (joined from 3 parts): CRC-32 should be " +
                          Crc32Text(Crc32Of(maker.sources["Game Archive.zip"]))),
                std::string::npos);
    }
    EXPECT_TRUE(report.missing.empty() && report.partsMissing.empty());
  }
}

}  // namespace
}  // namespace vantrel
