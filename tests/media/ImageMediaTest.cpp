// Copy runs onto a folder of diskette images: the window's logic on the real
// file services with the image drive, mtools writing the images, and the
// images checked afterwards by fsck.fat and read back by mcopy, as an
// emulator or another FAT implementation would read them.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FakeView.h"
#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/images/FatImage.h"
#include "platform/images/FatText.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::FakeView;
using testing::ImagePlatform;
using testing::ImageRun;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

constexpr std::int64_t kClusterBytes = 512;
constexpr std::int64_t kEmptyImageClusters = 2847;  // 1,457,664 bytes
constexpr std::size_t kRootEntries = 224;

using Files = std::map<std::string, std::string>;  // name -> content

// The system's image host, except that the read-back of one file can be
// made to come back with one byte changed, as from a medium that did not
// keep what was written, and that the tools' time can be cut short.
class ReadBackHost : public ChildProcessHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    longestTime = std::max(longestTime, timeLimit);
    ToolRun run = ChildProcessHost::Run(arguments, environment, workingFolder,
                                        std::min(timeLimit, shortTime.value_or(timeLimit)));
    if (!spoil.empty() && arguments[0] == "mcopy" && arguments.back() == "./read-back" &&
        std::find(arguments.begin(), arguments.end(), "::" + spoil) != arguments.end()) {
      std::fstream copy(workingFolder + "/read-back", std::ios::in | std::ios::out);
      const char flipped = static_cast<char>(copy.get() ^ 0x40);
      copy.seekp(0);
      copy.put(flipped);
    }
    return run;
  }
  std::string spoil;  // the name whose read-back comes back changed
  std::optional<std::chrono::milliseconds> shortTime;  // the most any tool is given
  std::chrono::milliseconds longestTime{0};            // the most the image drive gave a tool
};

std::string Lower(std::string text) { return FoldCase(std::move(text)); }

// One image as another FAT implementation sees it: the names in directory
// order, and each file as mcopy reads it out.
struct ImageContent {
  std::string name;
  std::vector<std::string> order;
  Files files;
};

class ImageMediaTest : public ::testing::Test, protected ImageRun<ReadBackHost> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand({"which", "mcopy", "fsck.fat"}).status, 0)
        << "mtools and dosfstools are needed (scripts/install-deps.sh installs them)";
    ASSERT_TRUE(Start());
  }

  void WriteSources(const Files& files) {
    for (const auto& [name, content] : files) WriteFile(source / name, content);
    logic.SourceDirChange();
    ASSERT_EQ(view.Text(Field::FilesToCopy), std::to_string(files.size()));
  }

  // The source files in the order the scan lists them: the table's order.
  std::vector<std::string> TableOrder() {
    std::vector<std::string> names;
    for (EnumResult next = platform.FirstFile(sourceDos + "\\*.*"); !next.name.empty();
         next = platform.NextFile()) {
      names.push_back(next.name);
    }
    return names;
  }

  // The run's images, each checked by fsck.fat and read out by mcopy.
  std::vector<ImageContent> ReadImages(const std::set<std::string>& leaveOut = {}) {
    std::vector<ImageContent> found;
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
      names.insert(entry.path().filename());
    for (const std::string& name : names) {
      // The run's list of what the images hold lies beside them.
      if (leaveOut.contains(name) || name.ends_with(".TXT")) continue;
      const std::string image = images / name;
      EXPECT_EQ(fs::file_size(image), 1'474'560u) << name;
      EXPECT_EQ(RunCommand({"fsck.fat", "-n", image}).status, 0)
          << name << " does not pass fsck.fat -n";
      ImageContent content{name, {}, {}};
      for (const FatRootEntry& entry : ReadFatImage(image).root)
        content.order.push_back(entry.name);
      const TempDir out;
      RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", image, "::*",
                  out.path + "/"});
      for (const fs::directory_entry& entry : fs::directory_iterator(out.path))
        content.files[entry.path().filename()] = ReadFile(entry.path());
      found.push_back(std::move(content));
    }
    return found;
  }

  // The images in the folder, each checked by fsck.fat: its files in
  // directory order as this program reads them, each read by mtools through
  // its name. (mcopy and mdir -b lower-case only the ASCII letters of an 8.3
  // name with the lower-case flags, so files are read by name here.)
  std::vector<ImageContent> ReadImagesByName() {
    std::vector<ImageContent> found;
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
      names.insert(entry.path().filename());
    for (const std::string& name : names) {
      if (name.ends_with(".TXT")) continue;  // the run's list, beside the images
      const std::string image = images / name;
      EXPECT_EQ(RunCommand({"fsck.fat", "-n", image}).status, 0)
          << name << " does not pass fsck.fat -n";
      ImageContent content{name, {}, {}};
      for (const FatRootEntry& entry : ReadFatImage(image).root) {
        content.order.push_back(entry.name);
        const TempDir out;
        RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", image,
                    "::" + entry.name, out.path + "/copy"});
        content.files[entry.name] = ReadFile(out / "copy");
      }
      found.push_back(std::move(content));
    }
    return found;
  }
};

// First fit in table order onto empty 1.44 MB images: the first file not yet
// copied that fits the free clusters goes next; a name that differs only in
// case from one on the image waits for the next image.
std::vector<std::vector<std::string>> FirstFit(const std::vector<std::string>& order,
                                               const Files& files) {
  std::vector<std::vector<std::string>> result;
  std::set<std::string> left(order.begin(), order.end());
  while (!left.empty()) {
    std::int64_t free = kEmptyImageClusters;
    std::set<std::string> onImage;
    result.emplace_back();
    for (bool placed = true; placed;) {
      placed = false;
      for (const std::string& name : order) {
        const auto size = static_cast<std::int64_t>(files.at(name).size());
        if (!left.contains(name) || onImage.contains(Lower(name)) || size > free * kClusterBytes) {
          continue;
        }
        result.back().push_back(name);
        onImage.insert(Lower(name));
        left.erase(name);
        free -= (size + kClusterBytes - 1) / kClusterBytes;
        placed = true;
        break;
      }
    }
  }
  return result;
}

TEST_F(ImageMediaTest, MixedNamesAndSizes_ImagesPassFsckAndHoldEachFileOnceInFirstFitOrder) {
  WriteFile(images / "DSKA0000.IMG", "an image from another day");
  WriteFile(images / "notes.txt", "not an image");
  std::mt19937 random(1440);
  Files files = {
      {"README.TXT", RandomBytes(random, 2'000)},
      {"readme2.txt", RandomBytes(random, 700)},
      {"Notes.txt", "upper and lower"},
      {"NOTES.TXT", "only the case differs"},
      {"empty.dat", ""},
      {"EXACTLY.BIN", RandomBytes(random, 1'440'000)},
      {"A rather long name for a file, with spaces.document", RandomBytes(random, 90'000)},
      {"Ünïcode Brief.txt", RandomBytes(random, 5'000)},
      {"-starts-with-dash", "a name that looks like an option"},
      // mtools reads brackets as a pattern, which would make this a1.txt.
      {"a1.txt", "the neighbour that a pattern would match"},
      {"a[1].txt", "brackets in the name"},
  };
  const char* stems[] = {"REPORT", "budget", "Photo Of Ann", "x", "letter.to.ann"};
  for (int k = 0; k < 30; ++k) {
    files[std::string(stems[k % 5]) + std::to_string(k) + (k % 2 ? ".DAT" : ".txt")] =
        RandomBytes(random, std::uniform_int_distribution<std::size_t>(1, 400'000)(random));
  }
  view.eraseFiles = true;
  WriteSources(files);
  const std::vector<std::string> order = TableOrder();
  ASSERT_EQ(order.size(), files.size());

  logic.StartItClick();

  ASSERT_FALSE(platform.boxes.empty());
  for (std::size_t k = 0; k + 1 < platform.boxes.size(); ++k)
    ADD_FAILURE() << "unexpected box: " << platform.boxes[k].title << ": "
                  << platform.boxes[k].text;
  const std::vector<std::vector<std::string>> expected = FirstFit(order, files);
  const std::string last = "DSKA" + std::string(expected.size() < 10 ? "000" : "00") +
                           std::to_string(expected.size()) + ".IMG";
  EXPECT_NE(platform.boxes.back().text.find("Images written.................. DSKA0001.IMG to " +
                                            last + "\r"),
            std::string::npos)
      << platform.boxes.back().text;
  EXPECT_EQ(ReadFile(images / "DSKA0000.IMG"), "an image from another day");
  EXPECT_EQ(ReadFile(images / "notes.txt"), "not an image");

  const std::vector<ImageContent> written = ReadImages({"DSKA0000.IMG", "notes.txt"});
  ASSERT_EQ(written.size(), expected.size());
  Files everywhere;
  for (std::size_t k = 0; k < written.size(); ++k) {
    EXPECT_EQ(written[k].order, expected[k]) << written[k].name << ": not first fit in table order";
    for (const auto& [name, content] : written[k].files) {
      EXPECT_TRUE(everywhere.emplace(name, content).second) << name << " is on two images";
    }
  }
  ASSERT_EQ(everywhere.size(), files.size());
  for (const auto& [name, content] : files) {
    ASSERT_TRUE(everywhere.contains(name)) << name << " is on no image";
    EXPECT_TRUE(everywhere.at(name) == content) << name << " differs from its source";
  }
  EXPECT_TRUE(fs::is_empty(source.path)) << "a finished run erases the sources it copied";
}

TEST_F(ImageMediaTest, MoreSmallFilesThanRootEntries_OneImageFillsItsRootAndTheRestGoOnTheNext) {
  Files files;
  for (int k = 0; k < 300; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", k);
    files[name] = "file " + std::to_string(k);
  }
  WriteSources(files);

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 1u) << platform.boxes.front().text;
  const std::vector<ImageContent> written = ReadImages();
  ASSERT_EQ(written.size(), 2u);
  // The volume label takes one entry of the root, as on any labelled diskette.
  EXPECT_EQ(written[0].files.size(), kRootEntries - 1);
  EXPECT_EQ(written[1].files.size(), files.size() - (kRootEntries - 1));
  Files all = written[0].files;
  all.insert(written[1].files.begin(), written[1].files.end());
  EXPECT_TRUE(all == files);
}

TEST_F(ImageMediaTest, NameFatCannotHold_TheUserHearsWhyAndTheRestIsCopied) {
  WriteSources({{"what?.txt", "question"}, {"fine.txt", "fine"}});
  platform.answer = [](const Box& box) {
    return box.title == "VANTREL 1.0" ? mb::kIdIgnore : mb::kIdOk;
  };

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_NE(platform.boxes[0].text.find("A FAT diskette cannot hold the name what?.txt"),
            std::string::npos)
      << platform.boxes[0].text;
  const std::vector<ImageContent> written = ReadImages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE((written[0].files == Files{{"fine.txt", "fine"}}));
}

TEST_F(ImageMediaTest, FolderDiskFull_OneMessageTheIncompleteImageGoesAndSourcesAreKept) {
  // Room for one image and a half.
  ASSERT_EQ(::mount("vantrel-images", images.path.c_str(), "tmpfs", 0, "size=2200k"), 0)
      << "cannot mount a small tmpfs on " << images.path << " (" << std::strerror(errno)
      << "); the media tests need root";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{images.path};
  std::mt19937 random(3);
  Files files;
  for (const char* name : {"one.bin", "two.bin", "three.bin"})
    files[name] = RandomBytes(random, 1'000'000);
  view.eraseFiles = true;
  WriteSources(files);

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_NE(platform.boxes[0].text.find("No new diskette image could be made in Drive " +
                                        driveText + ": DSKA0001.IMG could not be written in " +
                                        images.path + ": No space left on device."),
            std::string::npos)
      << platform.boxes[0].text;
  EXPECT_TRUE(platform.boxes[1].text.starts_with("Vantrel 1.0 - Stopped!\r"));
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
    left.insert(entry.path().filename());
  // The filled image stays, with the list of what it holds.
  EXPECT_EQ(left, (std::set<std::string>{"DSKA0000.IMG", "DSKA0000.TXT"}))
      << "the incomplete image is removed";
  const std::vector<ImageContent> written = ReadImages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].files.size(), 1u);
  for (const auto& [name, content] : files) EXPECT_EQ(ReadFile(source / name), content);
}

TEST_F(ImageMediaTest, ToolsNotInstalled_OneClearMessageNoImageAndSourcesKept) {
  WriteSources({{"a.txt", "a"}});
  view.eraseFiles = true;
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  logic.StartItClick();
  ::setenv("PATH", path.c_str(), 1);

  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_NE(platform.boxes[0].text.find("is the package mtools installed?"), std::string::npos)
      << platform.boxes[0].text;
  EXPECT_TRUE(platform.boxes[1].text.starts_with("Vantrel 1.0 - Stopped!\r"));
  EXPECT_TRUE(fs::is_empty(images.path)) << "the image that could not be formatted is removed";
  EXPECT_EQ(ReadFile(source / "a.txt"), "a");
}

// Names beyond ASCII and beyond the Basic Multilingual Plane through a whole
// run: each lands once under its own name and counts as copied, or is refused
// before anything is written with a message that names it, and is kept.
// Ärger.txt, ärger.txt and ÄRGER.TXT are one name on FAT: each waits for an
// image of its own.
TEST_F(ImageMediaTest, NamesBeyondAscii_EachLandsOnceUnderItsOwnNameOrIsRefusedAndKept) {
  const Files landing = {{"café.txt", "cafe"},           {"ÄRGER.TXT", "upper"},
                         {"Ärger.txt", "mixed"},         {"ärger.txt", "lower"},
                         {"naïve résumé.doc", "resume"}, {"日本語.txt", "nihongo"}};
  const Files refused = {{"smile \U0001F600.txt", "emoji"}, {"NUL.TXT", "device"}};
  Files all = landing;
  all.insert(refused.begin(), refused.end());
  view.eraseFiles = true;
  WriteSources(all);
  platform.answer = [](const Box& box) {
    return box.title == "VANTREL 1.0" ? mb::kIdIgnore : mb::kIdOk;
  };

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), refused.size() + 1);
  std::set<std::string> named;
  for (std::size_t k = 0; k < refused.size(); ++k) {
    for (const auto& [name, content] : refused) {
      if (platform.boxes[k].text.find("A FAT diskette cannot hold the name " + name + ".") !=
          std::string::npos)
        named.insert(name);
    }
  }
  EXPECT_EQ(named.size(), refused.size()) << platform.boxes[0].text << "\n"
                                          << platform.boxes[1].text;
  const std::string& summary = platform.boxes.back().text;
  EXPECT_NE(summary.find("Total Files copied.............. 6\r"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Files skipped................... 2\r"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Images written.................. DSKA0000.IMG to DSKA0002.IMG\r"),
            std::string::npos)
      << summary;

  const std::vector<ImageContent> written = ReadImagesByName();
  ASSERT_EQ(written.size(), 3u);
  Files everywhere;
  for (const ImageContent& image : written) {
    for (const auto& [name, content] : image.files)
      EXPECT_TRUE(everywhere.emplace(name, content).second) << name << " is on two images";
    EXPECT_EQ(image.order.size(), image.files.size()) << image.name << " holds a name twice";
  }
  EXPECT_TRUE(everywhere == landing);
  for (const auto& [name, content] : landing)
    EXPECT_FALSE(fs::exists(source / name)) << name << ": a copied source is erased";
  for (const auto& [name, content] : refused)
    EXPECT_EQ(ReadFile(source / name), content) << name << ": a refused source is kept";
}

// Names that mtools, making up the short name itself, spelled another way
// in its code page (česky.txt as cesky.txt, €uro.txt) and refused after the
// copy, and pairs of a name and one it spells alike, on which it looped for
// ever and held the window: through a whole run each lands on the image under
// its own name, as mtools reads it back.
TEST_F(ImageMediaTest, NamesTheToolsCodePageSpellsAlike_EachLandsUnderItsOwnName) {
  const Files files = {{"cesky.txt", "plain c"}, {"česky.txt", "c with caron"},
                       {"o.txt", "plain o"},     {"ő.txt", "o with double acute"},
                       {"y.txt", "plain y"},     {"ÿ.txt", "y with diaeresis"},
                       {"d.txt", "plain d"},     {"ǆ.TXT", "dz digraph"},
                       {"€uro.txt", "euro"}};
  view.eraseFiles = true;
  WriteSources(files);

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 1u) << platform.boxes[0].text;
  const std::string& summary = platform.boxes[0].text;
  EXPECT_NE(summary.find("Total Files copied.............. 9\r"), std::string::npos) << summary;
  const std::vector<ImageContent> written = ReadImagesByName();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].order.size(), files.size());
  EXPECT_TRUE(written[0].files == files);
  const std::string listing = RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mdir",
                                          "-i", images / written[0].name, "::"})
                                  .output;
  EXPECT_NE(listing.find("        9 files"), std::string::npos) << listing;
  for (const auto& [name, content] : files)
    EXPECT_FALSE(fs::exists(source / name)) << name << ": a copied source is erased";
}

// A copy tool that never ends (as mcopy did on some names) is killed at the
// end of its time: the user hears that the image tool stopped answering, the
// image holds nothing of that copy, and the run goes on with the next file.
TEST_F(ImageMediaTest, CopyToolNeverEnds_ItIsStoppedTheUserToldAndTheRunGoesOn) {
  const std::string mcopy = RunCommand({"sh", "-c", "command -v mcopy"}).output;
  ASSERT_FALSE(mcopy.empty());
  const TempDir tools;
  WriteFile(tools / "mcopy",
            "#!/bin/sh\n"
            "# Never ends on slow.txt, and ignores the request to end; any other\n"
            "# copy is mcopy's.\n"
            "for argument; do\n"
            "  case \"$argument\" in ./slow.txt) trap '' TERM; while :; do sleep 1; done;; esac\n"
            "done\n"
            "exec " +
                mcopy.substr(0, mcopy.find('\n')) + " \"$@\"\n");
  fs::permissions(tools / "mcopy", fs::perms::owner_all);
  WriteSources({{"slow.txt", "never copied"}, {"fine.txt", "copied"}});
  view.eraseFiles = true;
  platform.host.shortTime = std::chrono::seconds(3);
  platform.answer = [](const Box& box) {
    return box.title == "VANTREL 1.0" ? mb::kIdIgnore : mb::kIdOk;
  };
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (tools.path + ":" + path).c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  logic.StartItClick();
  const auto took = std::chrono::steady_clock::now() - start;
  ::setenv("PATH", path.c_str(), 1);

  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_GT(platform.host.longestTime, std::chrono::milliseconds(0));
  EXPECT_LE(platform.host.longestTime, std::chrono::minutes(2))
      << "no tool may hold the window for longer";
  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_NE(platform.boxes[0].text.find("slow.txt"), std::string::npos) << platform.boxes[0].text;
  EXPECT_NE(platform.boxes[0].text.find("the image tool stopped answering"), std::string::npos)
      << platform.boxes[0].text;
  EXPECT_NE(platform.boxes[1].text.find("Files skipped................... 1\r"), std::string::npos)
      << platform.boxes[1].text;
  const std::vector<ImageContent> written = ReadImages();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE((written[0].files == Files{{"fine.txt", "copied"}}));
  EXPECT_EQ(ReadFile(source / "slow.txt"), "never copied");
  EXPECT_FALSE(fs::exists(source / "fine.txt"));
}

TEST_F(ImageMediaTest, NothingToCopy_MakesNoImage) {
  WriteSources({});

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text.find("Images written"), std::string::npos)
      << platform.boxes[0].text;
  EXPECT_TRUE(fs::is_empty(images.path));
}

// A copy that reads back wrong is removed from its image: no faulty copy is
// left under the file's name, and its source is kept.
TEST_F(ImageMediaTest, CopyReadsBackWrong_ItIsRemovedFromTheImageAndItsSourceKept) {
  WriteSources({{"good.txt", "good"}, {"spoilt.txt", "spoilt"}});
  // Older than the run, as most sources are: the copy is told apart by
  // the time it was written, not by its source's.
  for (const char* name : {"good.txt", "spoilt.txt"})
    fs::last_write_time(source / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  view.eraseFiles = true;
  platform.host.spoil = "spoilt.txt";

  logic.StartItClick();

  ASSERT_EQ(platform.boxes.size(), 2u);
  EXPECT_NE(platform.boxes[0].text.find("These copies did not read back"), std::string::npos)
      << platform.boxes[0].text;
  const std::vector<ImageContent> written = ReadImagesByName();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].order, std::vector<std::string>{"good.txt"});
  EXPECT_FALSE(fs::exists(source / "good.txt"));
  EXPECT_EQ(ReadFile(source / "spoilt.txt"), "spoilt");
}

// Two windows with the same folder of images: while one runs, the other's
// run makes no image and says why, so that each run's images follow each
// other and each summary names only its own.
TEST_F(ImageMediaTest, TwoWindowsOneFolder_ASecondRunWaitsAndEachSummaryNamesItsOwnImages) {
  std::mt19937 random(2);
  WriteSources({{"one.bin", RandomBytes(random, 1'000'000)},
                {"two.bin", RandomBytes(random, 1'000'000)},
                {"what?.txt", "refused, which brings up a box mid-run"}});
  ImagePlatform<ReadBackHost> otherPlatform;
  FakeView otherView;
  MainFormLogic other(otherView, otherPlatform);
  const TempDir otherSource;
  WriteFile(otherSource / "other.txt", "the other window's file");
  const auto otherImages = otherPlatform.images.UseImageFolder(images.path);
  ASSERT_TRUE(otherImages.driveText) << otherImages.problem;
  other.Load();
  otherView.destDrive = *otherImages.driveText;
  otherView.sourceDir = *otherPlatform.system.ToDosPath(otherSource.path);
  other.SourceDirChange();
  ASSERT_EQ(otherView.Text(Field::FilesToCopy), "1");
  platform.answer = [&](const Box& box) {
    // The other window's Ok while this run waits at its box.
    if (box.title == "VANTREL 1.0" && otherPlatform.boxes.empty()) other.StartItClick();
    return box.title == "VANTREL 1.0" ? mb::kIdIgnore : mb::kIdOk;
  };

  logic.StartItClick();

  ASSERT_EQ(otherPlatform.boxes.size(), 2u);
  EXPECT_NE(otherPlatform.boxes[0].text.find(
                "No new diskette image could be made in Drive " + *otherImages.driveText +
                ": another run of VANTREL is writing diskette images into " + images.path +
                " now; try again when it is over."),
            std::string::npos)
      << otherPlatform.boxes[0].text;
  EXPECT_TRUE(otherPlatform.boxes[1].text.starts_with("Vantrel 1.0 - Stopped!\r"));
  EXPECT_EQ(ReadFile(otherSource / "other.txt"), "the other window's file");
  EXPECT_NE(platform.boxes.back().text.find(
                "Images written.................. DSKA0000.IMG to DSKA0001.IMG\r"),
            std::string::npos)
      << platform.boxes.back().text;

  // Once this run is over, the other window's next Ok goes on after its images.
  otherPlatform.boxes.clear();
  other.StartItClick();
  ASSERT_EQ(otherPlatform.boxes.size(), 1u) << otherPlatform.boxes[0].text;
  EXPECT_NE(otherPlatform.boxes[0].text.find("Images written.................. DSKA0002.IMG\r"),
            std::string::npos)
      << otherPlatform.boxes[0].text;
  EXPECT_EQ(ReadImagesByName().size(), 3u);
}

}  // namespace
}  // namespace vantrel
