// Copy runs onto a real vfat: what only real FAT shows. FAT keeps no change
// time (a copy's change time is the modification time it took from its
// source), stores some names otherwise than asked ("notes." as "notes"),
// fills its root with long names sooner, and knows its serial number. The
// run is the window's logic on the real file services, the window one
// without display, the message boxes answered by the test; the diskettes
// are the test guest's disks, swapped by unmounting and mounting them.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "BitwiseCrc32.h"
#include "FakeView.h"
#include "ScratchFiles.h"
#include "VfatDrive.h"
#include "app/form/MainFormLogic.h"
#include "app/set/DisketteRecord.h"
#include "app/set/DisketteSet.h"
#include "app/set/DosText.h"
#include "app/set/SetContentsFormats.h"
#include "media/MediaDrives.h"

namespace vantrel {
namespace {

using testing::Box;
using testing::Crc32Of;
using testing::FileContents;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::VfatDrive;
using testing::WriteFile;

constexpr std::size_t kDiskettes = 4;

std::string Summary(const std::string& head, int files, int diskettes) {
  return head + "\r \rSummary:\r \rTotal Files copied.............. " + std::to_string(files) +
         "\rTotal Diskettes Used......... " + std::to_string(diskettes) + "\r \r";
}

// The real file services with message boxes answered by the test, and a
// copy that may go wrong on the way as a bad sector would make it.
// Each step a diskette may be swapped around, outside any box, is told to
// `between`: "copying", "copied", "copying part" (before a part of a large
// file is copied), "flush", "read back", and "delete" on the drive.
class VfatPlatform : public testing::AnsweringPlatform {
 public:
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override {
    // While the copy is under way, as soon as its temporary file shows (or
    // right after the copy, when the copy is quicker than the watch).
    std::atomic<bool> done = false;
    std::thread watch;
    const int events = between && !underWay.empty() ? ::inotify_init1(IN_NONBLOCK) : -1;
    if (events >= 0 && ::inotify_add_watch(events, underWay.c_str(), IN_CREATE) >= 0) {
      watch = std::thread([&] {
        alignas(inotify_event) char buffer[4096];
        for (bool last = false; !last;) {
          last = done;
          pollfd ready{events, POLLIN, 0};
          ::poll(&ready, 1, last ? 0 : 5);
          const ssize_t got = ::read(events, buffer, sizeof buffer);
          for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name) == kCopyUnderWayName) {
              between("copying");
              return;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          }
        }
      });
    }
    const Outcome copied = Below().CopyFile(corrupt ? corrupt(from) : from, to, mode);
    done = true;
    if (watch.joinable()) watch.join();
    if (events >= 0) ::close(events);
    if (between) between("copied");
    return copied;
  }
  PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                        CopyMode mode) override {
    if (between) between("copying part");
    return Below().CopyFilePart(from, range, to, mode);
  }
  Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                         const std::string& copy) override {
    if (between) between("read back");
    return Below().VerifyCopyPart(source, range, copy);
  }
  Outcome FlushDrive(const std::string& root) override {
    if (between) between("flush");
    return Below().FlushDrive(root);
  }
  Outcome DeleteFile(const std::string& path) override {
    if (between && path.starts_with(deleteOn)) between("delete");
    return Below().DeleteFile(path);
  }
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override {
    if (between) between("read back");
    return Below().VerifyCopy(source, copy);
  }
  // Gives the source a copy is really made from.
  std::function<std::string(const std::string&)> corrupt;
  std::function<void(const std::string&)> between;
  std::string underWay;  // the drive's mount point, watched for "copying"
  std::string deleteOn;  // the drive whose deletes are told as "delete"
};

class VfatRunTest : public ::testing::Test {
 protected:
  VfatRunTest() : logic(view, platform) {}

  void SetUp() override {
    const std::string problem = drive.Problem(kDiskettes);
    ASSERT_TRUE(problem.empty()) << problem;
    for (std::size_t k = 0; k < kDiskettes; ++k) {
      const std::string why = drive.Format(k, 0x5EED0000u + static_cast<std::uint32_t>(k),
                                           "DISK" + std::to_string(k + 1));
      ASSERT_TRUE(why.empty()) << why;
    }
    const std::string why = drive.Insert(0);
    ASSERT_TRUE(why.empty()) << why;
    driveText = testing::DriveTextAt(platform, drive.mountPoint);
    ASSERT_FALSE(driveText.empty()) << "the diskette on " << drive.mountPoint << " has no letter";
    const std::optional<std::string> sourceDir = platform.system.ToDosPath(source.path);
    ASSERT_TRUE(sourceDir.has_value()) << source.path;
    logic.Load();
    view.destDrive = driveText;
    view.sourceDir = *sourceDir;
    view.eraseFiles = true;
    platform.answer = [this](const Box& box) {
      if (box.title == "NOTE:") {
        ++prompts;
        if (prompts > 1) Swap(onPrompt ? onPrompt(prompts) : next++);
        return mb::kIdOk;
      }
      return otherAnswer ? otherAnswer(box) : mb::kIdOk;
    };
  }

  void TearDown() override {
    if (drive.InDrive()) {
      EXPECT_EQ(drive.TakeOut(), "");
    }
  }

  // Takes the diskette in the drive out and puts diskette k in.
  void Swap(std::size_t k) {
    if (drive.InDrive()) {
      EXPECT_EQ(drive.TakeOut(), "");
    }
    EXPECT_EQ(drive.Insert(k), "");
  }

  void WriteSources(const FileContents& files) {
    for (const auto& [name, content] : files) WriteFile(source / name, content);
    logic.SourceDirChange();
    ASSERT_EQ(view.Text(Field::FilesToCopy), std::to_string(files.size()));
  }

  void RunOk() {
    logic.StartItClick();
    if (drive.InDrive()) {
      EXPECT_EQ(drive.TakeOut(), "");
    }
  }

  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const Box& box : platform.boxes) titles.push_back(box.title);
    return titles;
  }
  std::string LastSummary() const {
    return platform.boxes.empty() || platform.boxes.back().title != "Note:"
               ? "<no summary>"
               : platform.boxes.back().text;
  }

  // What each diskette holds, read outside the drive.
  std::vector<FileContents> Diskettes() {
    std::vector<FileContents> all;
    for (std::size_t k = 0; k < kDiskettes; ++k) all.push_back(drive.Files(k));
    return all;
  }

  // Each source deleted by the run is on a diskette, byte for byte, under
  // the name FAT stores it by; each one kept is unchanged.
  void ExpectNothingLost(const FileContents& sources) {
    const std::vector<FileContents> diskettes = Diskettes();
    const FileContents left = testing::RegularFilesIn(source.path);
    for (const auto& [name, content] : sources) {
      if (left.count(name)) {
        EXPECT_TRUE(left.at(name) == content) << name << " changed";
        continue;
      }
      const std::string stored = name.substr(0, name.find_last_not_of('.') + 1);
      bool copied = false;
      for (const FileContents& diskette : diskettes)
        copied = copied || (diskette.count(stored) && diskette.at(stored) == content);
      EXPECT_TRUE(copied) << name << " was deleted but is on no diskette as " << stored;
    }
  }

  VfatPlatform platform;
  testing::FakeView view;
  MainFormLogic logic;
  VfatDrive drive;
  TempDir source{"vantrel-vfat-source"};
  std::string driveText;
  int prompts = 0;
  std::size_t next = 1;                      // the diskette the next prompt puts in
  std::function<std::size_t(int)> onPrompt;  // or the one this gives for prompt n
  std::function<int(const Box&)> otherAnswer;
};

// Names FAT cannot tell apart, and a fourth file: three diskettes.
FileContents NotesFiles() {
  std::mt19937 random(16);
  return {{"notes.", RandomBytes(random, 500'000)},
          {"notes", RandomBytes(random, 500'000)},
          {"NOTES", RandomBytes(random, 500'000)},
          {"c.dat", RandomBytes(random, 600'000)}};
}

// At the prompt for diskette 2 the user puts diskette 1 back: it is named
// and not counted, whatever the erase offer would have been answered, and
// sources whose copies FAT stores under another name are not lost.
class DisketteOnePutBack : public VfatRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(DisketteOnePutBack, IsRecognisedNotCountedTwiceAndNothingIsLost) {
  const FileContents files = NotesFiles();
  WriteSources(files);
  onPrompt = [](int prompt) -> std::size_t { return prompt == 2 ? 0 : prompt - 2; };
  otherAnswer = [](const Box& box) { return box.title == "WARNING!" ? GetParam() : mb::kIdOk; };

  RunOk();

  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"NOTE:", "NOTE:", "VANTREL 1.0", "NOTE:", "NOTE:", "Note:"}));
  if (platform.boxes.size() > 2) {
    EXPECT_EQ(platform.boxes[2].text,
              "This diskette already holds files copied in this run: it seems to be diskette "
              "1.\r\rTake it out and insert a new diskette.");
  }
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 4, 3));
  const std::vector<FileContents> diskettes = Diskettes();
  for (std::size_t k = 0; k < 3; ++k) {
    int notes = 0;
    for (const auto& [name, content] : diskettes[k]) notes += FoldedName(name) == "notes";
    EXPECT_EQ(notes, 1) << "diskette " << k + 1 << " holds one of the three notes";
  }
  EXPECT_TRUE(testing::RegularFilesIn(source.path).empty()) << "every source has its copy";
  ExpectNothingLost(files);
}

INSTANTIATE_TEST_SUITE_P(Vfat, DisketteOnePutBack, ::testing::Values(mb::kIdYes, mb::kIdNo),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == mb::kIdYes ? "EraseWouldBeYes" : "EraseWouldBeNo";
                         });

// A diskette that comes back with the serial of diskette 1 but none of its
// files: diskette 1 emptied outside the program (its files are copied
// again), or a diskette copied sector by sector from diskette 1 before the
// run (a new diskette).
struct SerialCase {
  const char* situation;
  bool emptied;  // else a blank sector copy of diskette 1, made before the run
  int answer;    // to "Is it diskette 1, emptied since?"
  int diskettes;
};
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.situation; }

class SerialWithoutItsFiles : public VfatRunTest,
                              public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialWithoutItsFiles, IsAskedAboutAndNothingIsLost) {
  const SerialCase& c = GetParam();
  if (!c.emptied) {
    ASSERT_EQ(drive.CloneDisk(0, 1), "") << "diskette 2 a blank copy of 1";
  }
  std::mt19937 random(3);
  const FileContents files = {{"a.dat", RandomBytes(random, 600'000)},
                              {"b.dat", RandomBytes(random, 600'000)},
                              {"c.dat", RandomBytes(random, 600'000)}};
  WriteSources(files);
  onPrompt = [&](int prompt) -> std::size_t {
    if (prompt == 2 && c.emptied) {
      EXPECT_EQ(drive.TakeOut(), "");
      EXPECT_EQ(drive.Empty(0), "");
      return 0;
    }
    return static_cast<std::size_t>(prompt - 1);
  };
  otherAnswer = [&](const Box&) { return c.answer; };

  RunOk();

  const std::vector<std::string> titles = Titles();
  ASSERT_GE(titles.size(), 3u);
  EXPECT_EQ(titles[2], "VANTREL 1.0");
  EXPECT_EQ(platform.boxes[2].text,
            "This diskette has the serial number of diskette 1 of this run, but none of the "
            "files copied onto diskette 1 are on it.\r\rIs it diskette 1, emptied since? Yes "
            "copies its files again; No takes it as another diskette.");
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 3, c.diskettes));
  EXPECT_TRUE(testing::RegularFilesIn(source.path).empty());
  ExpectNothingLost(files);
}

INSTANTIATE_TEST_SUITE_P(
    Vfat, SerialWithoutItsFiles,
    ::testing::Values(
        SerialCase{"EmptiedOutsideAndPutBack_ItsFilesAreCopiedAgain", true, mb::kIdYes, 3},
        SerialCase{"BlankSectorCopyOfDisketteOne_IsANewDiskette", false, mb::kIdNo, 2}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.situation; });

// Diskette 1 comes back with one of its files deleted outside the program:
// it is named and not counted, and the deleted file is copied again.
TEST_F(VfatRunTest, PutBackWithAFileDeletedOutside_TheFileIsCopiedAgain) {
  std::mt19937 random(4);
  const FileContents files = {{"a.dat", RandomBytes(random, 600'000)},
                              {"b.dat", RandomBytes(random, 600'000)},
                              {"c.dat", RandomBytes(random, 600'000)}};
  WriteSources(files);
  onPrompt = [&](int prompt) -> std::size_t {
    if (prompt != 2) return static_cast<std::size_t>(prompt - 2);
    EXPECT_EQ(drive.TakeOut(), "");
    const FileContents onIt = drive.Files(0);
    EXPECT_EQ(onIt.size(), 2u);
    if (!onIt.empty()) {
      EXPECT_EQ(drive.Delete(0, onIt.begin()->first), "");
    }
    return 0;
  };

  RunOk();

  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"NOTE:", "NOTE:", "VANTREL 1.0", "NOTE:", "Note:"}));
  if (platform.boxes.size() > 2) {
    EXPECT_EQ(platform.boxes[2].text,
              "This diskette already holds files copied in this run: it seems to be diskette 1. "
              "It no longer holds 1 of the files copied onto it; they will be copied onto "
              "another diskette.\r\rTake it out and insert a new diskette.");
  }
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 3, 2));
  const std::vector<FileContents> diskettes = Diskettes();
  EXPECT_EQ(diskettes[0].size(), 1u);
  EXPECT_EQ(diskettes[1].size(), 2u);
  EXPECT_TRUE(testing::RegularFilesIn(source.path).empty());
  ExpectNothingLost(files);
}

// Lower-case names take two root entries each: 111 of them fill a root of
// 224 entries with a volume label; the run goes on to the next diskette.
TEST_F(VfatRunTest, RootFilledWithLowerCaseLongNames_RunMovesOnAfter111) {
  FileContents files;
  for (int k = 1; k <= 150; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "file%03d.txt", k);
    files[name] = std::string(name) + " holds a line\n";
  }
  WriteSources(files);

  RunOk();

  EXPECT_EQ(Titles(), (std::vector<std::string>{"NOTE:", "NOTE:", "Note:"}));
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 150, 2));
  const std::vector<FileContents> diskettes = Diskettes();
  EXPECT_GE(diskettes[0].size(), 111u);
  EXPECT_LE(diskettes[0].size(), 112u);
  EXPECT_EQ(diskettes[0].size() + diskettes[1].size(), 150u);
  ExpectNothingLost(files);
}

// A copy that reads back different from its source is removed from the
// diskette (it is this run's own, by its creation time) and copied again.
TEST_F(VfatRunTest, CopyReadsBackDifferent_IsRemovedAndCopiedAgain) {
  std::mt19937 random(9);
  const FileContents files = {{"a.dat", RandomBytes(random, 1'000'000)},
                              {"b.dat", RandomBytes(random, 1'000'000)}};
  WriteSources(files);
  // The first copy is made from a damaged twin of its source, which has the
  // source's size and modification time.
  TempDir twins{"vantrel-vfat-twins"};
  std::string damaged;
  platform.corrupt = [&](const std::string& from) {
    if (!damaged.empty()) return from;
    damaged = from.substr(from.rfind('\\') + 1);
    std::string bytes = files.at(damaged);
    bytes[500'000] = static_cast<char>(bytes[500'000] ^ 0x5A);
    WriteFile(twins / damaged, bytes);
    struct stat original {};
    EXPECT_EQ(::stat((source / damaged).c_str(), &original), 0);
    const timespec times[2] = {original.st_atim, original.st_mtim};
    EXPECT_EQ(::utimensat(AT_FDCWD, (twins / damaged).c_str(), times, 0), 0);
    return platform.system.ToDosPath(twins / damaged).value_or(from);
  };

  RunOk();

  ASSERT_FALSE(damaged.empty());
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 2, 3));
  const std::vector<FileContents> diskettes = Diskettes();
  EXPECT_TRUE(diskettes[0].empty()) << "the faulty copy of " << damaged << " is removed";
  EXPECT_TRUE(testing::RegularFilesIn(source.path).empty());
  ExpectNothingLost(files);
}

// What the platform reads of a diskette: its serial as mkfs.fat set it, and
// a file's name as FAT stored it, with a creation time that survives a
// remount; a tmpfs has no serial and keeps names as given.
TEST_F(VfatRunTest, SerialStoredNameAndCreationTime_AsTheDisketteKeepsThem) {
  const std::string root = driveText.substr(0, 2) + "\\";
  EXPECT_EQ(platform.VolumeSerial(root), std::optional<std::uint32_t>(0x5EED0000u));
  WriteFile(drive.mountPoint + "/notes.", "text");
  WriteFile(drive.mountPoint + "/ReadMe.Txt", "more");
  const std::optional<DirectoryEntry> notes = platform.StoredEntry(root + "notes.");
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(notes->name, "notes");
  EXPECT_EQ(notes->size, 4);
  EXPECT_NE(notes->created, 0);
  const std::optional<DirectoryEntry> readMe = platform.StoredEntry(root + "README.TXT");
  ASSERT_TRUE(readMe.has_value());
  EXPECT_EQ(readMe->name, "ReadMe.Txt");
  EXPECT_FALSE(platform.StoredEntry(root + "absent.txt").has_value());

  Swap(1);
  EXPECT_EQ(platform.VolumeSerial(root), std::optional<std::uint32_t>(0x5EED0001u));
  Swap(0);
  const std::optional<DirectoryEntry> again = platform.StoredEntry(root + "notes");
  ASSERT_TRUE(again.has_value());
  EXPECT_LT(std::max(again->created, notes->created) - std::min(again->created, notes->created),
            10'000'000)
      << "the creation time survives a remount, in steps of 10 ms";
  // Compared with the modification time, not the creation time: a copy made
  // on an even second has both at the same instant.
  EXPECT_EQ(again->changed, again->modified) << "FAT's change time is its modification time";

  TempDir other{"vantrel-vfat-tmpfs"};
  ASSERT_EQ(::mount("vantrel-disk", other.path.c_str(), "tmpfs", 0, "size=1457664"), 0);
  WriteFile(other / "notes.", "text");
  platform.system.RefreshDrives();
  const std::optional<std::string> tmpfsFile = platform.system.ToDosPath(other / "notes.");
  ASSERT_TRUE(tmpfsFile.has_value());
  EXPECT_EQ(platform.VolumeSerial(tmpfsFile->substr(0, 3)), std::nullopt);
  const std::optional<DirectoryEntry> kept = platform.StoredEntry(*tmpfsFile);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->name, "notes.");
  ::umount2(other.path.c_str(), MNT_DETACH);
}

// A file of 3.5 MB with "Split Larger Files?" and "Erase Source Files?"
// ticked goes in parts over three diskettes, while the user puts diskette 1
// back at the second prompt, and a diskette is write-protected as its part
// is about to be copied: at the error box the user swaps it for another
// and retries. Every part ends on one diskette and only one; they join into
// the file byte for byte; the batch and check files lie beside the last
// part; and the source stays until all of it is on diskettes.
TEST_F(VfatRunTest, LargeFileInParts_PutBackAndSwappedAtAnErrorBox_JoinsAgainSourceGoesLast) {
  std::mt19937 random(26);
  const std::string bytes = RandomBytes(random, 3'500'000);
  WriteFile(source / "game.zip", bytes);
  view.splitFiles = true;
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "1");

  const auto sourceThere = [&] { return std::filesystem::exists(source / "game.zip"); };
  std::vector<std::string> sourceGoneAt;  // the titles of the boxes that came up without it
  int partsStarted = 0;
  platform.between = [&](const std::string& step) {
    // The diskette for the second part is write-protected once in the drive.
    if (step == "copying part" && ++partsStarted == 2) {
      EXPECT_EQ(drive.WriteProtect(), "");
    }
  };
  std::size_t fresh = 1;
  int errorBoxes = 0;
  platform.answer = [&](const Box& box) {
    if (!sourceThere()) sourceGoneAt.push_back(box.title);
    if (box.title == "NOTE:") {
      ++prompts;
      if (prompts == 2) {
        Swap(0);  // diskette 1 again
      } else if (prompts > 2) {
        if (fresh >= kDiskettes) return mb::kIdCancel;
        Swap(fresh++);
      }
      return mb::kIdOk;
    }
    if (box.style % 16 == mb::kAbortRetryIgnore) {
      ++errorBoxes;
      if (fresh >= kDiskettes) return mb::kIdAbort;
      Swap(fresh++);
      return mb::kIdRetry;
    }
    return mb::kIdOk;
  };

  RunOk();

  std::string boxes;
  for (const Box& box : platform.boxes) boxes += box.title + ": " + box.text + "\n";
  SCOPED_TRACE(boxes);
  EXPECT_EQ(errorBoxes, 1);
  EXPECT_TRUE(std::any_of(platform.boxes.begin(), platform.boxes.end(), [](const Box& box) {
    return box.text.starts_with(
        "This diskette already holds files copied in this run: it seems to be diskette 1.");
  })) << "diskette 1 put back is named";
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 1, 3));
  EXPECT_EQ(sourceGoneAt, std::vector<std::string>{"Note:"})
      << "the source goes at the end of the run, not before";
  EXPECT_FALSE(sourceThere());

  // Where each part, the batch and the check file are.
  const std::vector<FileContents> diskettes = Diskettes();
  std::map<std::string, std::vector<std::size_t>> whereIs;
  for (std::size_t k = 0; k < diskettes.size(); ++k)
    for (const auto& [name, content] : diskettes[k]) whereIs[name].push_back(k);
  std::string joined;
  std::size_t lastPartOn = 0;
  for (int part = 1;; ++part) {
    char name[16];
    std::snprintf(name, sizeof name, "GAME.%03d", part);
    if (!whereIs.contains(name)) break;
    EXPECT_EQ(whereIs[name].size(), 1u) << name << " is on more than one diskette";
    lastPartOn = whereIs[name].front();
    joined += diskettes[lastPartOn].at(name);
    whereIs.erase(name);
  }
  EXPECT_TRUE(joined == bytes) << "the parts joined are " << joined.size() << " bytes, not the "
                               << bytes.size() << " of the source";
  for (const char* beside : {"GAME.BAT", "GAME.CRC"}) {
    EXPECT_EQ(whereIs[beside], std::vector<std::size_t>{lastPartOn}) << beside;
    whereIs.erase(beside);
  }
  for (const auto& [name, on] : whereIs) ADD_FAILURE() << "unexpected " << name;
  std::set<std::size_t> used;
  for (std::size_t k = 0; k < diskettes.size(); ++k)
    if (!diskettes[k].empty()) used.insert(k);
  EXPECT_EQ(used.size(), 3u) << "the parts take three diskettes";

  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", Crc32Of(bytes));
  const auto check = diskettes[lastPartOn].find("GAME.CRC");
  ASSERT_NE(check, diskettes[lastPartOn].end());
  EXPECT_EQ(check->second,
            "filename=game.zip\r\nsize=3500000\r\ncrc32=" + std::string(crc) + "\r\n");
}

// One file of a diskette as another FAT reader (mtools, straight from the
// disk, not through the kernel's vfat) finds it: its 8.3 name, the name it
// goes by, its size, and the CRC-32 that zlib works out from its bytes.
struct FoundFile {
  std::string shortName;  // "PHOTOO~1.JPE"; lower case where FAT marks it so
  std::string name;       // the long name, else the short one
  std::int64_t size = 0;
  std::string bytes;
  std::string crc;
};
struct FoundDiskette {
  std::string serial;  // "5EED-0001"
  std::vector<FoundFile> files;
};

FoundDiskette ReadWithMtools(const std::string& device) {
  FoundDiskette found;
  const auto listed = testing::RunCommand(
      {"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mdir", "-i", device, "::"});
  EXPECT_EQ(listed.status, 0) << "mdir " << device;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kSerial = " Volume Serial Number is ";
    if (line.starts_with(kSerial)) found.serial = line.substr(kSerial.size(), 9);
    // "PHOTOO~1 JPE    900000 2026-12-14   6:56  Photo of Ann, 1994.jpeg"
    if (line.empty() || line[0] == ' ') continue;
    std::istringstream words(line);
    std::string base, ext, size, date, time;
    words >> base >> ext >> size >> date >> time;
    if (date.size() != 10 || date[4] != '-') {  // a name without extension
      words = std::istringstream(line);
      words >> base >> size >> date >> time;
      ext.clear();
    }
    if (date.size() != 10 || time.find(':') == std::string::npos) continue;
    FoundFile file;
    file.shortName = ext.empty() ? base : base + "." + ext;
    file.size = std::stoll(size);
    std::string rest;
    std::getline(words, rest);
    const std::size_t start = rest.find_first_not_of(' ');
    file.name = start == std::string::npos ? file.shortName : rest.substr(start);
    found.files.push_back(file);
  }
  // Each file's bytes as mcopy reads them out, and zlib's CRC-32 of them.
  TempDir out{"vantrel-vfat-mcopy"};
  std::vector<std::string> crcCommand = {
      "python3", "-c",
      "import sys,zlib\nfor p in sys.argv[1:]:print('%08X'%zlib.crc32(open(p,'rb').read()))"};
  for (std::size_t k = 0; k < found.files.size(); ++k) {
    const std::string copy = out / std::to_string(k);
    EXPECT_EQ(testing::RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n",
                                   "-i", device, "::" + found.files[k].name, copy})
                  .status,
              0)
        << "mcopy " << found.files[k].name;
    found.files[k].bytes = ReadFile(copy);
    crcCommand.push_back(copy);
  }
  if (!found.files.empty()) {
    std::istringstream crcs(testing::RunCommand(crcCommand).output);
    for (FoundFile& file : found.files) std::getline(crcs, file.crc);
  }
  return found;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
      field += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      row.push_back(std::exchange(field, {}));
    } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      row.push_back(std::exchange(field, {}));
      rows.push_back(std::exchange(row, {}));
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}

// One file line of the contents as text, read by its columns: the DOS name,
// the size, the date, the CRC-32 and the name (with where it came from).
struct TextLine {
  std::string serial;  // of the diskette section it is in
  int disk = 0;
  std::string dosName, crc, name;
  std::int64_t size = -1;
};

std::vector<TextLine> FileLinesOf(const std::string& text, std::map<int, std::string>& serials) {
  std::vector<TextLine> lines;
  TextLine section;
  bool inTable = false;
  const auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    if (line.starts_with("Disk ")) {
      // "Disk 2 of 3, serial 5EED-0001: 4 files, ..."
      section.disk = std::atoi(line.c_str() + 5);
      const std::size_t serial = line.find(", serial ");
      section.serial = serial == std::string::npos ? "" : line.substr(serial + 9, 9);
      serials[section.disk] = section.serial;
      inTable = false;
    } else if (line.starts_with("DOS name")) {
      inTable = true;
    } else if (line.empty()) {
      inTable = false;
    } else if (inTable && line.starts_with(std::string(53, ' ')) && !lines.empty()) {
      // A name too long for its line goes on below, from the name's column.
      lines.back().name += " " + line.substr(53);
    } else if (inTable) {
      TextLine file = section;
      EXPECT_GE(line.size(), 53u) << line;
      if (line.size() < 53) continue;
      file.dosName = trimmed(line.substr(0, 12));
      std::string digits;
      for (const char c : line.substr(13, 10))
        if (c != ',' && c != ' ') digits += c;
      file.size = digits.empty() ? -1 : std::stoll(digits);
      file.crc = trimmed(line.substr(43, 8));
      file.name = line.substr(53);
      lines.push_back(file);
    }
  }
  return lines;
}

// Files with long names, names beyond ASCII, 8.3 names in either case and
// one FAT stores otherwise ("notes." as "notes") go over three diskettes or
// more, and at the third prompt the user puts the full diskette 1 back: the
// run names it and asks again. The contents it then offers, as text and as
// CSV, list each file once, on the diskette that holds it (by its number
// and serial), with the size, the CRC-32 and the 8.3 name that another FAT
// reader finds there.
TEST_F(VfatRunTest, SetContents_DisketteOnePutBackLater_ListEachFileOnceWhereItIs) {
  ASSERT_EQ(testing::RunCommand({"which", "mdir", "mcopy", "python3"}).status, 0)
      << "mtools and python3 are needed";
  std::mt19937 random(125);
  const std::map<std::string, std::size_t> sizes = {
      {"A rather long name for a file, with spaces.document", 600'000},
      {"Ünïcode Brief.txt", 5'000},
      {"Ελληνικά γράμματα.txt", 300'000},
      {"résumé.txt", 50'000},
      {"readme.txt", 2'000},
      {"DATA.BIN", 700'000},
      {"Setup.Exe", 450'000},
      {"Photo of Ann, 1994.jpeg", 900'000},
      {"notes.", 12},
      {"empty.dat", 0},
      {"Zebra, semi; colon.csv", 400'000},
      {"Quarterly report 2024.xlsx", 250'000},
  };
  FileContents files;
  for (const auto& [name, size] : sizes) files[name] = RandomBytes(random, size);
  WriteSources(files);
  // Prompt 2 takes diskette 2, prompt 3 diskette 1 again, then 3 and 4.
  onPrompt = [](int prompt) -> std::size_t {
    return prompt == 3 ? 0 : static_cast<std::size_t>(prompt == 2 ? 1 : prompt - 2);
  };

  RunOk();

  std::string boxes;
  for (const Box& box : platform.boxes) boxes += box.title + ": " + box.text + "\n";
  SCOPED_TRACE(boxes);
  ASSERT_GE(prompts, 4);
  EXPECT_TRUE(std::any_of(platform.boxes.begin(), platform.boxes.end(), [](const Box& box) {
    return box.text.starts_with(
        "This diskette already holds files copied in this run: it seems to be diskette 1.");
  })) << "diskette 1 put back is named";
  EXPECT_TRUE(testing::RegularFilesIn(source.path).empty()) << "every source has its copy";
  ExpectNothingLost(files);
  ASSERT_TRUE(view.offeredSet) << "the run offers the set's contents";
  const std::string text = ContentsAsText(*view.offeredSet);
  const std::vector<std::vector<std::string>> csv =
      CsvRows(ContentsAsCsv(*view.offeredSet).substr(3));  // without its byte-order mark

  // What each diskette holds, read from the disks themselves.
  std::vector<std::string> devices;
  const char* disks = std::getenv("VANTREL_GUEST_DISKS");
  ASSERT_NE(disks, nullptr);
  std::istringstream names(disks);
  for (std::string name; names >> name;) devices.push_back(name);
  ASSERT_EQ(devices.size(), kDiskettes);
  std::vector<FoundDiskette> found;
  std::size_t used = 0, filesThere = 0;
  for (const std::string& device : devices) {
    found.push_back(ReadWithMtools(device));
    used += !found.back().files.empty();
    filesThere += found.back().files.size();
  }
  ASSERT_GE(used, 3u) << "the files take three diskettes or more";
  EXPECT_EQ(filesThere, files.size()) << "the diskettes hold the sources and nothing else";
  for (const FoundDiskette& diskette : found)
    for (const FoundFile& file : diskette.files) {
      const std::string source = file.name == "notes" ? "notes." : file.name;
      EXPECT_TRUE(files.contains(source) && files.at(source) == file.bytes)
          << file.name << " on " << diskette.serial << " is not its source byte for byte";
    }
  // The file a line names, on the diskette with that serial; fails the test
  // when there is none.
  // The text names files in code page 437, the CSV in UTF-8.
  const auto onDiskette = [&](const std::string& serial, const std::string& name,
                              bool dos = false) -> const FoundFile* {
    for (const FoundDiskette& diskette : found) {
      if (diskette.serial != serial) continue;
      for (const FoundFile& file : diskette.files)
        if ((dos ? Cp437FromUtf8(file.name) : file.name) == name) return &file;
    }
    ADD_FAILURE() << name << " is listed on the diskette with serial " << serial
                  << ", which does not hold it";
    return nullptr;
  };

  // The text: one section a diskette used, numbered in the order they were
  // filled, each under the serial of that diskette.
  SCOPED_TRACE(text);
  const std::string folder = std::filesystem::path(source.path).filename().string();
  EXPECT_TRUE(
      text.starts_with("Contents of " + folder + ": " + std::to_string(files.size()) + " files, "))
      << "the totals line";
  std::map<int, std::string> serials;
  const std::vector<TextLine> lines = FileLinesOf(text, serials);
  ASSERT_EQ(serials.size(), used) << "one section a diskette used";
  for (const auto& [disk, serial] : serials) {
    ASSERT_TRUE(disk >= 1 && static_cast<std::size_t>(disk) <= used) << "disk " << disk;
    EXPECT_EQ(serial, found[static_cast<std::size_t>(disk) - 1].serial)
        << "disk " << disk << " is the diskette filled " << disk << ". in the run";
  }
  std::multiset<std::pair<std::string, std::string>> listed, there, thereForDos;
  for (const FoundDiskette& diskette : found)
    for (const FoundFile& file : diskette.files) {
      there.emplace(diskette.serial, file.name);
      thereForDos.emplace(diskette.serial, Cp437FromUtf8(file.name));
    }
  for (const TextLine& line : lines) {
    SCOPED_TRACE(line.name);
    // The name FAT stores, with the source's after it where that differs.
    std::string name = line.name;
    if (const std::size_t from = name.find(" (from "); from != std::string::npos) {
      EXPECT_EQ(name, "notes (from notes.)");
      name.resize(from);
    }
    listed.emplace(line.serial, name);
    const FoundFile* file = onDiskette(line.serial, name, true);
    if (file == nullptr) continue;
    EXPECT_EQ(line.size, file->size);
    EXPECT_EQ(line.crc, file->crc) << "the CRC-32 of the bytes on the diskette";
    if (!line.dosName.empty()) {
      std::string stored = file->shortName;
      for (char& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(line.dosName, stored) << "the 8.3 name the diskette keeps";
    }
  }
  EXPECT_EQ(listed, thereForDos) << "the text lists each file on a diskette once, where it is";
  std::size_t dosNames = 0;
  for (const TextLine& line : lines) dosNames += !line.dosName.empty();
  EXPECT_GE(dosNames, 5u) << "the 8.3 names of readme.txt, DATA.BIN, Setup.Exe, notes, empty.dat";

  // The CSV: one row a file, by the diskette's number.
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.front(),
            (std::vector<std::string>{"disk", "label", "dos name", "name", "source name", "part",
                                      "size", "date", "crc32", "whole crc32"}));
  std::multiset<std::pair<std::string, std::string>> rows;
  for (std::size_t r = 1; r < csv.size(); ++r) {
    const std::vector<std::string>& cells = csv[r];
    ASSERT_EQ(cells.size(), 10u) << "row " << r;
    SCOPED_TRACE(cells[3]);
    const auto serial = serials.find(std::atoi(cells[0].c_str()));
    ASSERT_NE(serial, serials.end()) << "row " << r << " names disk " << cells[0];
    rows.emplace(serial->second, cells[3]);
    const FoundFile* file = onDiskette(serial->second, cells[3]);
    if (file == nullptr) continue;
    EXPECT_EQ(cells[6], std::to_string(file->size));
    EXPECT_EQ(cells[8], file->crc) << "the CRC-32 of the bytes on the diskette";
  }
  EXPECT_EQ(rows, there) << "the CSV lists each file on a diskette once, where it is";
}

// Diskettes swapped at moments the run does not choose, as a script or a
// hurried user swaps them: at a box, or between a copy, the flush and the
// read-back; taken out and another put in, or another mounted over the one
// in the drive while it is busy. Whatever the run then does, a source it
// deletes has its copy, byte for byte, on some diskette.
enum class Slip { Swap, OnTop };
struct SwapCase {
  const char* situation;
  const char* moment;  // a box's title or a step between boxes
  int occurrence;      // the how-manieth time that moment comes
  Slip slip;
  std::size_t diskette;  // put in (0: this run's diskette 1; 1: with an old file; 2, 3: blank)
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.situation; }

class SwapAtAnyMoment : public VfatRunTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapAtAnyMoment, NoSourceIsDeletedWithoutItsCopyOnADiskette) {
  const SwapCase& c = GetParam();
  // Diskette 2 holds files of its own, so that putting it in brings the
  // erase offer: older copies of the sources among them.
  ASSERT_EQ(drive.TakeOut(), "");
  ASSERT_EQ(drive.Insert(1), "");
  WriteFile(drive.mountPoint + "/OLD.TXT", std::string(30'000, 'o'));
  for (const char* old : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"})
    WriteFile(drive.mountPoint + "/" + old, std::string(20'000, old[0]));
  ASSERT_EQ(drive.TakeOut(), "");
  ASSERT_EQ(drive.Insert(0), "");

  std::mt19937 random(21);
  const FileContents files = {{"a.dat", RandomBytes(random, 600'000)},
                              {"b.dat", RandomBytes(random, 600'000)},
                              {"c.dat", RandomBytes(random, 600'000)},
                              {"d.dat", RandomBytes(random, 300'000)}};
  WriteSources(files);

  std::map<std::string, int> seen;
  bool slipped = false;
  const auto maybeSlip = [&](const std::string& moment) {
    if (moment != c.moment || ++seen[moment] != c.occurrence) return false;
    slipped = true;
    if (c.slip == Slip::OnTop) {
      EXPECT_EQ(drive.InsertOnTop(c.diskette), "");
    } else {
      Swap(c.diskette);
    }
    return true;
  };
  platform.between = [&](const std::string& step) { maybeSlip(step); };
  platform.underWay = drive.mountPoint;
  platform.deleteOn = driveText.substr(0, 2);
  // At each prompt the user puts in the next diskette not yet used (1, 2,
  // 3), unless the slip is made there; when none is left, Cancel.
  std::size_t fresh = 1;
  platform.answer = [&](const Box& box) {
    if (box.title == "NOTE:") {
      ++prompts;
      if (maybeSlip("NOTE:") || prompts == 1) return mb::kIdOk;
      if (fresh >= kDiskettes) return mb::kIdCancel;
      Swap(fresh++);
      return mb::kIdOk;
    }
    maybeSlip(box.title);
    if (box.title == "WARNING!") return mb::kIdYes;
    return box.title == "VANTREL 1.0" && box.style % 16 == mb::kAbortRetryIgnore ? mb::kIdRetry
                                                                                 : mb::kIdOk;
  };

  RunOk();

  EXPECT_TRUE(slipped) << c.moment << " came fewer than " << c.occurrence << " times";
  std::string boxes;
  for (const Box& box : platform.boxes) boxes += box.title + ": " + box.text + "\n";
  SCOPED_TRACE(boxes);
  ExpectNothingLost(files);
}

INSTANTIATE_TEST_SUITE_P(
    Vfat, SwapAtAnyMoment,
    ::testing::Values(
        SwapCase{"AtPromptTwo_DisketteOneBack", "NOTE:", 2, Slip::Swap, 0},
        SwapCase{"AtPromptTwo_BlankMountedOverDisketteOne", "NOTE:", 2, Slip::OnTop, 2},
        SwapCase{"AtEraseOffer_DisketteOneBack", "WARNING!", 1, Slip::Swap, 0},
        SwapCase{"WhileErasingItsFirstFile_DisketteOneBack", "delete", 1, Slip::Swap, 0},
        SwapCase{"WhileErasingItsThirdFile_DisketteOneBack", "delete", 3, Slip::Swap, 0},
        SwapCase{"WhileErasingItsLastFile_DisketteOneBack", "delete", 5, Slip::Swap, 0},
        SwapCase{"AtEraseOffer_DisketteOneMountedOverIt", "WARNING!", 1, Slip::OnTop, 0},
        SwapCase{"AfterFirstCopy_BlankPutIn", "copied", 1, Slip::Swap, 2},
        SwapCase{"AfterFirstCopy_BlankMountedOver", "copied", 1, Slip::OnTop, 2},
        SwapCase{"AfterFirstCopy_DisketteOneMountedTwice", "copied", 1, Slip::OnTop, 0},
        SwapCase{"DuringFirstCopy_BlankMountedOver", "copying", 1, Slip::OnTop, 2},
        SwapCase{"DuringFirstCopy_DisketteOneMountedTwice", "copying", 1, Slip::OnTop, 0},
        SwapCase{"DuringSecondCopy_DisketteOneMountedTwice", "copying", 2, Slip::OnTop, 0},
        SwapCase{"DuringThirdCopy_DisketteOneMountedTwice", "copying", 3, Slip::OnTop, 0},
        SwapCase{"AfterSecondCopy_BlankPutIn", "copied", 2, Slip::Swap, 2},
        SwapCase{"BeforeFirstFlush_BlankPutIn", "flush", 1, Slip::Swap, 2},
        SwapCase{"BeforeFirstFlush_BlankMountedOver", "flush", 1, Slip::OnTop, 2},
        SwapCase{"BeforeFirstFlush_DisketteOneMountedTwice", "flush", 1, Slip::OnTop, 0},
        SwapCase{"BeforeFirstReadBack_BlankPutIn", "read back", 1, Slip::Swap, 2},
        SwapCase{"BeforeFirstReadBack_BlankMountedOver", "read back", 1, Slip::OnTop, 2},
        SwapCase{"BeforeSecondReadBack_DisketteOneRemounted", "read back", 2, Slip::Swap, 0},
        SwapCase{"BeforeLastFlush_DisketteOneBack", "flush", 2, Slip::Swap, 0},
        SwapCase{"BeforeLastReadBack_DisketteOneBack", "read back", 3, Slip::Swap, 0},
        SwapCase{"BeforeLastReadBack_BlankMountedOver", "read back", 3, Slip::OnTop, 3}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return info.param.situation; });

}  // namespace
}  // namespace vantrel
