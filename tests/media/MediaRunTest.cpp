// Copy runs onto real diskettes. The run is the window's logic on the real
// file services; the window is one without display, and the message boxes are
// answered by the test. A diskette is a tmpfs of the size of a formatted
// 1.44 MB diskette with room for 224 root entries; the answer to each diskette
// prompt takes the diskette in the drive out, keeps its files on a shelf (a
// folder per diskette) and puts an empty one in, at the same mount point, so
// the drive keeps its letter.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeView.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/SystemPlatform.h"

namespace vantrel {
namespace {

using testing::Box;
using testing::MakeTempDir;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

namespace fs = std::filesystem;
using testing::FakeView;

constexpr char kDisketteOptions[] = "size=1457664,nr_inodes=225";
constexpr int kRootEntries = 224;

// Name and content of everything in a directory; whatever is not a regular
// file shows as such.
using Files = std::map<std::string, std::string>;
Files Contents(const std::string& dir) {
  Files files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<not a regular file>";
  }
  return files;
}

std::set<std::string> Names(const Files& files) {
  std::set<std::string> names;
  for (const auto& [name, content] : files) names.insert(name);
  return names;
}

// The destination drive: a mount point where test diskettes go in and out.
// A diskette taken out goes on the shelf, a folder per diskette with the
// files it held, in the order the diskettes were first put in.
class DisketteDrive {
 public:
  DisketteDrive() : mountPoint(MakeTempDir("vantrel-drive")) {}
  ~DisketteDrive() {
    if (inDrive_) ::umount2(mountPoint.c_str(), MNT_DETACH);
    if (!mountPoint.empty() && ::rmdir(mountPoint.c_str()) != 0) {
      ADD_FAILURE() << "something was written to the drive while it held no diskette: "
                    << ::testing::PrintToString(Names(Contents(mountPoint)));
      std::error_code ignored;
      fs::remove_all(mountPoint, ignored);
    }
  }
  DisketteDrive(const DisketteDrive&) = delete;
  DisketteDrive& operator=(const DisketteDrive&) = delete;

  // Puts an empty diskette in; gives why not when that fails.
  std::string InsertNew() {
    const std::string why = Mount();
    if (why.empty()) current_ = shelved_++;
    return why;
  }

  // Makes the diskette in the drive refuse writes, as a write-protect tab does.
  std::string WriteProtect() {
    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return std::string("cannot remount read-only: ") + std::strerror(errno);
    return {};
  }

  // Puts the diskette taken out last back in, with the files it held.
  std::string Reinsert() {
    if (const std::string why = Mount(); !why.empty()) return why;
    std::error_code error;
    fs::copy(Slot(current_), mountPoint, fs::copy_options::recursive, error);
    return error ? "cannot put the files back: " + error.message() : "";
  }

  // Takes the diskette out, keeping its files on the shelf.
  void TakeOut() {
    ASSERT_TRUE(inDrive_) << "no diskette in the drive";
    std::error_code error;
    fs::remove_all(Slot(current_), error);
    fs::create_directories(Slot(current_), error);
    fs::copy(mountPoint, Slot(current_), fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << "cannot shelve the diskette: " << error.message();
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &vfs), 0) << std::strerror(errno);
    if (freeBytes_.size() <= current_) freeBytes_.resize(current_ + 1);
    freeBytes_[current_] = static_cast<std::int64_t>(vfs.f_bavail * vfs.f_frsize);
    ASSERT_EQ(::umount2(mountPoint.c_str(), 0), 0) << std::strerror(errno);
    inDrive_ = false;
  }

  bool HasDiskette() const { return inDrive_; }

  // What each diskette held when it was last taken out.
  std::vector<Files> Shelf() const {
    std::vector<Files> shelf;
    for (std::size_t k = 0; k < shelved_; ++k) shelf.push_back(Contents(Slot(k)));
    return shelf;
  }
  // The free bytes of each diskette when it was last taken out.
  const std::vector<std::int64_t>& FreeBytes() const { return freeBytes_; }

  const std::string mountPoint;

 private:
  std::string Mount() {
    if (inDrive_) return "a diskette is already in the drive";
    if (::mount("vantrel-disk", mountPoint.c_str(), "tmpfs", 0, kDisketteOptions) != 0) {
      return "cannot mount a tmpfs diskette on " + mountPoint + " (" + std::strerror(errno) +
             "); the media tests need root";
    }
    inDrive_ = true;
    return {};
  }
  std::string Slot(std::size_t k) const { return shelf_ / std::to_string(k + 1); }

  TempDir shelf_;
  bool inDrive_ = false;
  std::size_t shelved_ = 0;
  std::size_t current_ = 0;
  std::vector<std::int64_t> freeBytes_;
};

// The real file services, with message boxes answered by the test, which may
// act right after a flush.
class MediaPlatform : public testing::AnsweringPlatform {
 public:
  Outcome FlushDrive(const std::string& root) override {
    const Outcome flushed = Below().FlushDrive(root);
    if (afterFlush) afterFlush();
    return flushed;
  }

  std::function<void()> afterFlush;
};

// A window without display that lets the test act between the run's steps.
class WatchedView : public FakeView {
 public:
  void Repaint(Field field) override {
    FakeView::Repaint(field);
    if (onRepaint) onRepaint(field);
  }
  std::function<void(Field)> onRepaint;
};

std::string Summary(const std::string& head, int files, int diskettes,
                    const std::string& extra = "") {
  return head + "\r \rSummary:\r \rTotal Files copied.............. " + std::to_string(files) +
         "\rTotal Diskettes Used......... " + std::to_string(diskettes) + "\r" + extra + " \r";
}

class MediaRunTest : public ::testing::Test {
 protected:
  MediaRunTest() : logic(view, platform) {
    platform.answer = [this](const Box& box) {
      if (box.title == "NOTE:") return AnswerPrompt(box);
      if (box.title == "Note:") return mb::kIdOk;
      return otherAnswer ? otherAnswer(box) : mb::kIdOk;
    };
  }

  void SetUp() override {
    const std::string why = drive.InsertNew();
    ASSERT_TRUE(why.empty()) << why;
    for (const DriveEntry& entry : platform.Drives()) {
      if (entry.text.ends_with("[" + drive.mountPoint + "]")) driveText = entry.text;
    }
    ASSERT_FALSE(driveText.empty()) << "the diskette on " << drive.mountPoint << " has no letter";
    const std::optional<std::string> sourceDir = platform.system.ToDosPath(source.path);
    ASSERT_TRUE(sourceDir.has_value()) << source.path;
    logic.Load();
    view.destDrive = driveText;
    view.sourceDir = *sourceDir;
  }

  // The first diskette is in the drive already; each further prompt swaps.
  int AnswerPrompt(const Box& box) {
    EXPECT_EQ(box.text, "Place a diskette in Drive " + driveText);
    if (onPrompt) onPrompt();
    if (prompts++ == 0 && drive.HasDiskette()) return mb::kIdOk;
    if (drive.HasDiskette()) drive.TakeOut();
    const std::string why = drive.InsertNew();
    if (!why.empty()) {
      ADD_FAILURE() << why;
      return mb::kIdCancel;
    }
    return mb::kIdOk;
  }

  void WriteSources(const Files& files) {
    for (const auto& [name, content] : files) WriteFile(source / name, content);
    logic.SourceDirChange();
    ASSERT_EQ(view.Text(Field::FilesToCopy), std::to_string(files.size()));
  }

  // Presses Ok and, after the run, takes the last diskette out.
  void RunOk() {
    logic.StartItClick();
    if (drive.HasDiskette()) drive.TakeOut();
  }

  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const Box& box : platform.boxes) titles.push_back(box.title);
    return titles;
  }
  const Box* FirstBoxTitled(const std::string& title) const {
    for (const Box& box : platform.boxes)
      if (box.title == title) return &box;
    return nullptr;
  }
  std::string LastSummary() const {
    return platform.boxes.empty() || platform.boxes.back().title != "Note:"
               ? "<no summary>"
               : platform.boxes.back().text;
  }

  // Every file of the shelf, found on exactly one diskette.
  Files OnDiskettesOnce(const std::vector<Files>& shelf) {
    Files all;
    for (std::size_t k = 0; k < shelf.size(); ++k) {
      for (const auto& [name, content] : shelf[k]) {
        EXPECT_TRUE(all.emplace(name, content).second)
            << name << " is on diskette " << k + 1 << " and an earlier one";
      }
    }
    return all;
  }

  void ExpectSameFiles(const Files& actual, const Files& expected) {
    ASSERT_EQ(Names(actual), Names(expected));
    for (const auto& [name, content] : expected)
      EXPECT_TRUE(actual.at(name) == content) << name << " differs from its source";
  }

  MediaPlatform platform;
  WatchedView view;
  MainFormLogic logic;
  DisketteDrive drive;
  TempDir source;
  std::string driveText;
  int prompts = 0;
  std::function<void()> onPrompt;
  std::function<int(const Box&)> otherAnswer;
};

TEST_F(MediaRunTest, FewDozenFilesWithErase_EachOnExactlyOneDisketteAndSourcesDeletedAfterAll) {
  std::mt19937 random(20240);
  const char* stems[] = {"Annual Report", "budget", "MEETING notes", "Photo", "letter to Ann"};
  const char* extensions[] = {".TXT", ".doc", ".Dat", "", ".jpeg"};
  Files files;
  for (int k = 0; k < 40; ++k) {
    const std::string name =
        std::string(stems[k % 5]) + " " + std::to_string(k) + extensions[(k / 5) % 5];
    files[name] =
        RandomBytes(random, std::uniform_int_distribution<std::size_t>(1, 300'000)(random));
  }
  view.eraseFiles = true;
  WriteSources(files);
  onPrompt = [&] {
    EXPECT_EQ(Names(Contents(source.path)), Names(files)) << "at prompt " << prompts + 1;
  };

  RunOk();

  std::vector<std::string> titles(static_cast<std::size_t>(prompts), "NOTE:");
  titles.push_back("Note:");
  EXPECT_EQ(Titles(), titles);
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 40, prompts));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), static_cast<std::size_t>(prompts));
  ExpectSameFiles(OnDiskettesOnce(shelf), files);
  EXPECT_TRUE(Contents(source.path).empty()) << "the sources are deleted";

  // No diskette was given up early: nothing that went on a later one would
  // still have fitted an earlier one.
  for (std::size_t k = 0; k + 1 < shelf.size(); ++k) {
    for (std::size_t later = k + 1; later < shelf.size(); ++later) {
      for (const auto& [name, content] : shelf[later]) {
        EXPECT_GT(static_cast<std::int64_t>(content.size()), drive.FreeBytes()[k])
            << name << " on diskette " << later + 1 << " would have fitted diskette " << k + 1;
      }
    }
  }
}

TEST_F(MediaRunTest, RootDirectoryFull_TheFileThatFailedGoesOnTheNextDiskette) {
  std::mt19937 random(7);
  Files files;
  for (int k = 1; k <= 240; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "tiny %03d.txt", k);
    files[name] = RandomBytes(random, std::uniform_int_distribution<std::size_t>(1, 64)(random));
  }
  view.eraseFiles = true;
  WriteSources(files);

  RunOk();

  // Every file fits by its bytes, so they go in table order: the one after
  // the root directory's last entry is refused.
  const std::string refused = logic.Table().FileNames[kRootEntries + 1];
  // A full root directory is a full diskette: straight to the next prompt.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"NOTE:", "NOTE:", "Note:"}));
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 240, 2));

  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 2u);
  EXPECT_EQ(shelf[0].size(), static_cast<std::size_t>(kRootEntries));
  EXPECT_EQ(shelf[0].count(refused), 0u) << "no partial copy stays on the full diskette";
  EXPECT_EQ(shelf[1].count(refused), 1u);
  ExpectSameFiles(OnDiskettesOnce(shelf), files);
  EXPECT_TRUE(Contents(source.path).empty()) << "the sources are deleted";
}

// The diskette is pulled out of the drive just before the third copy, and
// the user answers the failure box.
enum class Kept { Every, Pulled, None };  // sources left after the run
struct PulledCase {
  const char* situation;
  int answer;    // to the failure box
  bool putBack;  // the same diskette goes back in before the answer
  Kept kept;
  std::string summary;
};
void PrintTo(const PulledCase& c, std::ostream* os) { *os << c.situation; }

class DisketteRemoved : public MediaRunTest, public ::testing::WithParamInterface<PulledCase> {};

TEST_P(DisketteRemoved, IsReportedAndNoSourceIsDeletedWithoutACopy) {
  const PulledCase& c = GetParam();
  std::mt19937 random(3);
  Files files;
  for (const char* name : {"one.dat", "Two.dat", "THREE.DAT", "four.dat", "five.dat", "six.dat"})
    files[name] = RandomBytes(random, 100'000);
  view.eraseFiles = true;
  WriteSources(files);

  std::string pulled;
  view.onRepaint = [&](Field field) {
    if (field != Field::CopiedFiles || view.Text(field) != "3" || !pulled.empty()) return;
    pulled = logic.Table().CurrentName;
    drive.TakeOut();
  };
  otherAnswer = [&](const Box& box) {
    if ((box.style & 0xF) != mb::kAbortRetryIgnore) return mb::kIdOk;
    if (c.putBack) {
      const std::string why = drive.Reinsert();
      EXPECT_TRUE(why.empty()) << why;
    }
    return c.answer;
  };

  RunOk();

  ASSERT_FALSE(pulled.empty());
  const Box* failure = FirstBoxTitled("VANTREL 1.0");
  ASSERT_NE(failure, nullptr) << "the failed copy is reported";
  EXPECT_NE(failure->text.find(pulled), std::string::npos) << failure->text;
  EXPECT_EQ(LastSummary(), c.summary);

  // A source is gone only when its bytes are on a diskette.
  const Files left = Contents(source.path);
  const std::set<std::string> kept = c.kept == Kept::Every    ? Names(files)
                                     : c.kept == Kept::Pulled ? std::set<std::string>{pulled}
                                                              : std::set<std::string>{};
  EXPECT_EQ(Names(left), kept);
  const std::vector<Files> shelf = drive.Shelf();
  for (const auto& [name, content] : files) {
    if (left.count(name)) {
      EXPECT_TRUE(left.at(name) == content) << name;
      continue;
    }
    bool onADiskette = false;
    for (const Files& diskette : shelf)
      onADiskette = onADiskette || (diskette.count(name) && diskette.at(name) == content);
    EXPECT_TRUE(onADiskette) << name << " was deleted but is on no diskette";
  }
}

INSTANTIATE_TEST_SUITE_P(
    MediaRun, DisketteRemoved,
    ::testing::Values(
        PulledCase{"Stop_KeepsEverySource", mb::kIdAbort, false, Kept::Every,
                   Summary("Vantrel 1.0 - Stopped!", 0, 1, "Files not copied................ 6\r")},
        PulledCase{"PutBackAndStop_KeepsEverySource", mb::kIdAbort, true, Kept::Every,
                   Summary("Vantrel 1.0 - Stopped!", 2, 1, "Files not copied................ 4\r")},
        PulledCase{"Skip_NextDisketteTakesTheRestAndThePulledSourceStays", mb::kIdIgnore, false,
                   Kept::Pulled,
                   Summary("Vantrel 1.0 - Finished with files left out!", 5, 2,
                           "Files skipped................... 1\r")},
        PulledCase{"PutBackAndRetry_CopiesEverything", mb::kIdRetry, true, Kept::None,
                   Summary("Vantrel 1.0 - Complete!", 6, 1)}),
    [](const ::testing::TestParamInfo<PulledCase>& info) { return info.param.situation; });

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Three files that take two diskettes: a and b, then c.
Files ThreeFiles() {
  std::mt19937 random(11);
  return {{"a.dat", RandomBytes(random, 600'000)},
          {"b.dat", RandomBytes(random, 600'000)},
          {"c.dat", RandomBytes(random, 600'000)}};
}

// At the prompt for diskette 2 the user puts diskette 1 back; at the next
// prompt, a new diskette.
class DisketteOnePutBack : public MediaRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(DisketteOnePutBack, IsRecognisedAndNothingIsLost) {
  const Files files = ThreeFiles();
  view.eraseFiles = true;
  WriteSources(files);
  platform.answer = [&](const Box& box) {
    if (box.title == "WARNING!") return GetParam();
    if (box.title != "NOTE:") return mb::kIdOk;
    ++prompts;
    if (prompts == 2) {
      drive.TakeOut();
      const std::string why = drive.Reinsert();
      EXPECT_TRUE(why.empty()) << why;
    } else if (prompts == 3) {
      drive.TakeOut();
      const std::string why = drive.InsertNew();
      EXPECT_TRUE(why.empty()) << why;
    }
    return mb::kIdOk;
  };

  RunOk();

  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"NOTE:", "NOTE:", "VANTREL 1.0", "NOTE:", "Note:"}));
  EXPECT_EQ(platform.boxes[2].text,
            "This diskette already holds files copied in this run: it seems to be diskette "
            "1.\r\rTake it out and insert a new diskette.");
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 3, 2));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 2u);
  EXPECT_EQ(Names(shelf[0]), (std::set<std::string>{"a.dat", "b.dat"}));
  ExpectSameFiles(OnDiskettesOnce(shelf), files);
  EXPECT_TRUE(Contents(source.path).empty()) << "every source has its copy";
}

INSTANTIATE_TEST_SUITE_P(MediaRun, DisketteOnePutBack, ::testing::Values(mb::kIdYes, mb::kIdNo),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == mb::kIdYes ? "EraseWouldBeYes" : "EraseWouldBeNo";
                         });

TEST_F(MediaRunTest, DisketteHoldsFilesWithSourceNames_TheyArePreservedByteForByte) {
  std::mt19937 random(5);
  const Files theirs = {{"REPORT.TXT", RandomBytes(random, 30'000)},
                        {"notes.txt", RandomBytes(random, 1'000)}};
  for (const auto& [name, content] : theirs) WriteFile(drive.mountPoint + "/" + name, content);
  const Files files = {{"REPORT.TXT", RandomBytes(random, 50'000)},
                       {"NOTES.TXT", RandomBytes(random, 2'000)},
                       {"other.dat", RandomBytes(random, 3'000)}};
  view.eraseFiles = true;
  WriteSources(files);
  otherAnswer = [](const Box& box) { return box.title == "WARNING!" ? mb::kIdNo : mb::kIdOk; };

  RunOk();

  // The erase offer comes on a diskette drive only; the test diskette is
  // one when no other diskette-sized volume took a: and b: before it.
  const bool disketteDrive =
      platform.QueryDrive(driveText.substr(0, 2) + "\\").kind == DriveKind::Diskette;
  EXPECT_EQ(Titles(), disketteDrive
                          ? (std::vector<std::string>{"NOTE:", "WARNING!", "NOTE:", "Note:"})
                          : (std::vector<std::string>{"NOTE:", "NOTE:", "Note:"}));
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 3, 2));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 2u);
  Files first = theirs;
  first["other.dat"] = files.at("other.dat");
  ExpectSameFiles(shelf[0], first);
  ExpectSameFiles(shelf[1],
                  {{"REPORT.TXT", files.at("REPORT.TXT")}, {"NOTES.TXT", files.at("NOTES.TXT")}});
  EXPECT_TRUE(Contents(source.path).empty());
}

struct SlipCase {
  const char* situation;
  bool writeProtect;   // else the drive is empty when OK is pressed
  std::string before;  // the message, before and after the drive's text
  std::string after;
};
void PrintTo(const SlipCase& c, std::ostream* os) { *os << c.situation; }

class DisketteNotReady : public MediaRunTest, public ::testing::WithParamInterface<SlipCase> {};

// At the first prompt the drive is empty, or holds a write-protected
// diskette; at the next one the user inserts a good diskette.
TEST_P(DisketteNotReady, IsNamedOnceNotCountedAndNoFileIsSkipped) {
  const SlipCase& c = GetParam();
  const Files files = ThreeFiles();
  view.eraseFiles = true;
  WriteSources(files);
  platform.answer = [&](const Box& box) {
    if (box.title != "NOTE:") return mb::kIdOk;
    if (++prompts == 1) {
      if (c.writeProtect) {
        const std::string why = drive.WriteProtect();
        EXPECT_TRUE(why.empty()) << why;
      } else {
        drive.TakeOut();
      }
    } else {
      if (drive.HasDiskette()) drive.TakeOut();
      const std::string why = drive.InsertNew();
      EXPECT_TRUE(why.empty()) << why;
    }
    return mb::kIdOk;
  };

  RunOk();

  EXPECT_EQ(Titles(),
            (std::vector<std::string>{"NOTE:", "VANTREL 1.0", "NOTE:", "NOTE:", "Note:"}));
  EXPECT_EQ(platform.boxes[1].text, c.before + driveText + c.after);
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 3, 2));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 3u);
  EXPECT_TRUE(shelf[0].empty()) << "the refused diskette";
  ExpectSameFiles(OnDiskettesOnce(shelf), files);
  EXPECT_TRUE(Contents(source.path).empty());
}

INSTANTIATE_TEST_SUITE_P(
    MediaRun, DisketteNotReady,
    ::testing::Values(SlipCase{"NothingMounted", false, "There is no diskette in drive ",
                               ".\r\rInsert a diskette, then press OK at the next prompt."},
                      SlipCase{"ReadOnlyMount", true, "The diskette in drive ",
                               " cannot take files: Read-only file system.\r\rTake it out and "
                               "insert another diskette."}),
    [](const ::testing::TestParamInfo<SlipCase>& info) { return info.param.situation; });

TEST_F(MediaRunTest, SourceFolderOnTheDestinationDiskette_IsRefusedBeforeAnyPrompt) {
  const std::string docs = drive.mountPoint + "/DOCS";
  ASSERT_EQ(::mkdir(docs.c_str(), 0755), 0);
  WriteFile(docs + "/letter.txt", "dear Ann");
  view.sourceDir = platform.system.ToDosPath(docs).value_or("?");
  view.eraseFiles = true;
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "1");

  logic.StartItClick();

  ASSERT_EQ(Titles(), std::vector<std::string>{"VANTREL 1.0"});
  EXPECT_NE(platform.boxes[0].text.find("is on the destination drive"), std::string::npos)
      << platform.boxes[0].text;
  EXPECT_EQ(Names(Contents(drive.mountPoint)), std::set<std::string>{"DOCS"});
  EXPECT_EQ(ReadFile(docs + "/letter.txt"), "dear Ann");
}

// A copy that reads back different from its source after the diskette's
// flush (a bad sector) is copied again; its source goes only after a good
// copy was read back.
TEST_F(MediaRunTest, CopyReadsBackDifferent_IsCopiedAgainBeforeItsSourceGoes) {
  std::mt19937 random(9);
  const Files files = {{"a.dat", RandomBytes(random, 1'000'000)},
                       {"b.dat", RandomBytes(random, 1'000'000)}};
  view.eraseFiles = true;
  WriteSources(files);
  std::string damaged;  // the copy changed on the medium after the first flush
  platform.afterFlush = [&] {
    if (!damaged.empty()) return;
    const Files onDiskette = Contents(drive.mountPoint);
    ASSERT_EQ(onDiskette.size(), 1u);
    damaged = onDiskette.begin()->first;
    std::fstream copy(drive.mountPoint + "/" + damaged,
                      std::ios::in | std::ios::out | std::ios::binary);
    copy.seekp(500'000);
    copy.put(static_cast<char>('\x5A' ^ files.at(damaged)[500'000]));
  };

  RunOk();

  ASSERT_FALSE(damaged.empty());
  const Box* bad = FirstBoxTitled("VANTREL 1.0");
  ASSERT_NE(bad, nullptr);
  EXPECT_NE(bad->text.find(damaged), std::string::npos) << bad->text;
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 2, 3));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 3u);
  EXPECT_TRUE(shelf[0].empty()) << "the bad copy is removed";
  ExpectSameFiles(OnDiskettesOnce(shelf), files);
  EXPECT_TRUE(Contents(source.path).empty());
}

// The program is killed in the middle of a copy (a crash, a Force Quit, a
// power cut): the copying process, a child of the test, is killed with
// SIGKILL when 1 MiB of the file is written. What it leaves must never pass
// for the file; the next run clears it away and copies the file.
TEST_F(MediaRunTest, CopyKilledMidFile_LeavesNoShortFileAndTheNextRunCopiesIt) {
  std::mt19937 random(15);
  const Files files = {{"BIG.DAT", RandomBytes(random, 1'400'000)}};
  WriteSources(files);
  const std::string from = view.sourceDir + "\\BIG.DAT";
  const std::string to = driveText.substr(0, 2) + "\\BIG.DAT";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    // Writing past 1 MiB raises SIGXFSZ, whose handler kills the process
    // outright, there and then.
    struct sigaction killNow {};
    killNow.sa_handler = [](int) { ::kill(::getpid(), SIGKILL); };
    ::sigaction(SIGXFSZ, &killNow, nullptr);
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    platform.CopyFile(from, to, CopyMode::NewFileOnly);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the copy was not killed mid-file: status " << status;

  const Files left = Contents(drive.mountPoint);
  EXPECT_EQ(left.count("BIG.DAT"), 0u)
      << "a short BIG.DAT of " << left.at("BIG.DAT").size() << " bytes passes for the file";
  ASSERT_EQ(Names(left), std::set<std::string>{kCopyUnderWayName});
  EXPECT_LT(left.at(kCopyUnderWayName).size(), files.at("BIG.DAT").size());

  // The next run, with that diskette still in the drive.
  view.eraseFiles = true;
  RunOk();

  EXPECT_EQ(Titles(), (std::vector<std::string>{"NOTE:", "Note:"}))
      << "the cut-off copy is no file of the user's to offer to erase";
  EXPECT_EQ(LastSummary(), Summary("Vantrel 1.0 - Complete!", 1, 1));
  const std::vector<Files> shelf = drive.Shelf();
  ASSERT_EQ(shelf.size(), 1u);
  ExpectSameFiles(shelf[0], files);
  EXPECT_TRUE(Contents(source.path).empty());
}

}  // namespace
}  // namespace vantrel
