// Files larger than a diskette copied in parts onto a folder of diskette
// images, and joined again by DOS: DOSBox mounts the images as A: one after
// another, and the batch file the run wrote beside each file's last part
// rebuilds the file on C:, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BitwiseCrc32.h"
#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Crc32Of;
using testing::ImageRun;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

constexpr std::int64_t kImageBytes = 1'457'664;  // free on an empty image
constexpr std::int64_t kCluster = 512;

class LargeFileImageTest : public ::testing::Test, protected ImageRun<> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand({"which", "mcopy", "dosbox"}).status, 0)
        << "mtools and dosbox are needed (scripts/install-deps.sh installs them)";
    ASSERT_TRUE(Start());
    view.splitFiles = true;
  }

  // The images in order, each with the names of its root.
  std::vector<std::pair<std::string, std::set<std::string>>> Images() const {
    std::set<std::string> names;
    // The images alone, not the list of their contents beside them.
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
      if (entry.path().extension() == ".IMG") names.insert(entry.path().filename());
    std::vector<std::pair<std::string, std::set<std::string>>> found;
    for (const std::string& name : names) {
      std::set<std::string> root;
      for (const FatRootEntry& entry : ReadFatImage(images / name).root) root.insert(entry.name);
      found.emplace_back(images / name, std::move(root));
    }
    return found;
  }

  // Runs the batch file of stem in DOSBox as a user would: from the
  // diskette that holds it (A:\GAME C:\OUT), each time it asks for a
  // diskette the next image from the file's first part on goes into A:.
  // The images are copies in which the batch's wait for a key is that swap.
  // Gives what DOS wrote into C:\OUT.
  // With fresh false, what an earlier join left in C:\OUT stays.
  fs::path JoinInDos(const std::string& stem, std::size_t firstImage, std::size_t lastImage,
                     bool fresh = true) {
    const auto found = Images();
    const fs::path c = dos.path;
    if (fresh) fs::remove_all(c);
    fs::remove_all(c / "IMG");
    fs::create_directories(c / "OUT");
    fs::create_directories(c / "IMG");
    std::vector<std::string> copies;
    for (const auto& [image, names] : found) {
      copies.push_back((c / "IMG" / fs::path(image).filename()).string());
      fs::copy_file(image, copies.back());
    }
    std::string batchImage;
    for (std::size_t k = 0; k < found.size(); ++k)
      if (found[k].second.contains(stem + ".BAT")) batchImage = copies[k];
    EXPECT_FALSE(batchImage.empty()) << stem;
    const std::string mtools = "MTOOLS_SKIP_CHECK=1";
    RunCommand({"env", mtools, "mcopy", "-n", "-i", batchImage, "::" + stem + ".BAT",
                (c / "JOIN.BAT").string()});
    const std::string batch = ReadFile(c / "JOIN.BAT");
    EXPECT_NE(batch.find("PAUSE > NUL"), std::string::npos);
    WriteFile(c / "JOIN.BAT",
              std::regex_replace(batch, std::regex("PAUSE > NUL"), "CALL C:\\SWAP.BAT"));
    EXPECT_EQ(RunCommand({"env", mtools, "mcopy", "-o", "-i", batchImage, (c / "JOIN.BAT").string(),
                          "::" + stem + ".BAT"})
                  .status,
              0);
    std::string swap = "@ECHO OFF\r\n";
    fs::remove(c / "SWAP.BAT");
    for (const std::string flag : {"SW0", "SW1", "SW2", "SW3", "SW4", "SW5", "SW6"})
      fs::remove(c / (flag + ".TXT"));
    for (std::size_t k = firstImage; k <= lastImage; ++k) {
      const std::string n = std::to_string(k);
      swap += "IF EXIST C:\\SW" + n + ".TXT GOTO N" + n + "\r\nECHO x > C:\\SW" + n +
              ".TXT\r\nimgmount -u a\r\nimgmount a " + copies[k] + " -t floppy\r\nGOTO END\r\n:N" +
              n + "\r\n";
    }
    WriteFile(c / "SWAP.BAT", swap + ":END\r\n");
    WriteFile(c / "dosbox.conf",
              "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[dosbox]\nmemsize=16\n");
    const testing::CommandResult ran =
        RunCommand({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + c.string(),
                    "timeout", "120", "dosbox", "-conf", (c / "dosbox.conf").string(), "-c",
                    "mount c " + c.string(), "-c", "imgmount a " + batchImage + " -t floppy", "-c",
                    "CALL A:\\" + stem + " C:\\OUT > C:\\JOIN.LOG", "-c", "exit"});
    EXPECT_EQ(ran.status, 0) << ran.output;
    // What the batch said, to see where it stopped.
    log = ReadFile(c / "JOIN.LOG");
    return c / "OUT";
  }

  // A file of an image as mcopy reads it out.
  std::string ReadFromImage(const std::string& image, const std::string& name) {
    const TempDir out;
    RunCommand(
        {"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", image, "::" + name, out / "copy"});
    return ReadFile(out / "copy");
  }

  TempDir dos;
  std::string log;

  void RunAndCheck(bool joinInDos);
};

// Both tests run this: two large files and small ones, with the sources to
// be erased; joinInDos: each large file is joined again in DOSBox.
void LargeFileImageTest::RunAndCheck(bool joinInDos) {
  std::mt19937 random(26);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", RandomBytes(random, 400'000)},
      {"game.zip", RandomBytes(random, 3'000'000)},
      {"b.txt", RandomBytes(random, 900'000)},
      {"Firmware Image.bin", RandomBytes(random, 2'200'000)},
      {"c.txt", RandomBytes(random, 100)},
  };
  for (const auto& [name, content] : files) WriteFile(source / name, content);
  view.eraseFiles = true;
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "5");

  logic.StartItClick();

  ASSERT_FALSE(platform.boxes.empty());
  EXPECT_NE(platform.boxes.back().text.find("Complete!"), std::string::npos)
      << platform.boxes.back().text;
  EXPECT_NE(platform.boxes.back().text.find("Total Files copied.............. 5"),
            std::string::npos);
  // Every source read back equal, so every source went.
  EXPECT_TRUE(fs::is_empty(source.path));

  const auto found = Images();
  std::int64_t bytes = 0;
  for (const auto& [name, content] : files)
    bytes += (static_cast<std::int64_t>(content.size()) + kCluster - 1) / kCluster * kCluster;
  bytes += 4 * 4 * kCluster;  // the batch and check files, a few clusters each
  EXPECT_EQ(static_cast<std::int64_t>(found.size()), (bytes + kImageBytes - 1) / kImageBytes);

  for (const auto& [stem, original, dosName] :
       {std::tuple{std::string("GAME"), std::string("game.zip"), std::string("GAME.ZIP")},
        std::tuple{std::string("FIRMWARE"), std::string("Firmware Image.bin"),
                   std::string("FIRMWARE.BIN")}}) {
    std::vector<std::size_t> on;
    for (int k = 1;; ++k) {
      char part[16];
      std::snprintf(part, sizeof part, "%s.%03d", stem.c_str(), k);
      const auto holder = std::find_if(found.begin(), found.end(), [&](const auto& image) {
        return image.second.contains(part);
      });
      if (holder == found.end()) break;
      on.push_back(static_cast<std::size_t>(holder - found.begin()));
    }
    ASSERT_GE(on.size(), 2u) << stem;
    for (std::size_t k = 1; k < on.size(); ++k) EXPECT_EQ(on[k], on[k - 1] + 1) << stem;
    EXPECT_TRUE(found[on.back()].second.contains(stem + ".CRC")) << stem;
    // The check file gives the whole file's CRC-32, made up from its parts'
    // as they were copied: the same as one worked out bit by bit here.
    const std::string& content = std::find_if(files.begin(), files.end(), [&](const auto& f) {
                                   return f.first == original;
                                 })->second;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", Crc32Of(content));
    EXPECT_EQ(ReadFromImage(found[on.back()].first, stem + ".CRC"),
              "filename=" + original + "\r\nsize=" + std::to_string(content.size()) +
                  "\r\ncrc32=" + crc + "\r\n");
    // The list of the set's contents beside the images says which file each
    // part is of, and which image holds the batch that joins it.
    std::string contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
      if (entry.path().extension() == ".TXT") contents = ReadFile(entry.path());
    // A name too long for its line goes on below, from the name's column.
    for (std::size_t at; (at = contents.find("\r\n" + std::string(53, ' '))) != std::string::npos;)
      contents.replace(at, 55, " ");
    EXPECT_NE(contents.find(stem + ".001 (from " + original + ", part 1 of " +
                            std::to_string(on.size()) + ")"),
              std::string::npos)
        << contents;
    EXPECT_NE(contents.find(stem + ".BAT (joins " + original + ")"), std::string::npos) << contents;

    if (!joinInDos) continue;
    const fs::path out = JoinInDos(stem, on.front(), on.back());
    ASSERT_TRUE(fs::exists(out / dosName)) << stem << " was not joined in DOS:\n" << log;
    EXPECT_TRUE(ReadFile(out / dosName) == content) << dosName << " differs from its source";
  }
}

TEST_F(LargeFileImageTest, TwoLargeFilesAndSmallOnes_PartsOnConsecutiveImagesAsFewAsBytesNeed) {
  RunAndCheck(false);
}

TEST_F(LargeFileImageTest, TwoLargeFilesAndSmallOnes_DosJoinsEachFromItsImages) {
  RunAndCheck(true);
}

// The help's route for DOSBox 0.74, which mounts one floppy image at a
// time: one DOSBox for each image copies its files into C:\PARTS, as the
// help's command line does, then the batch joins from that folder.
TEST_F(LargeFileImageTest, DosBoxOneImageAtATime_TheBatchJoinsFromTheFolderOfParts) {
  RunAndCheck(false);
  const fs::path c = dos.path;
  fs::create_directories(c / "PARTS");
  fs::create_directories(c / "GAMES");
  WriteFile(c / "dosbox.conf", "[sdl]\noutput=surface\n[cpu]\ncycles=max\n");
  const auto dosbox = [&](std::vector<std::string> commands) {
    std::vector<std::string> line = {"env",
                                     "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy",
                                     "HOME=" + c.string(),
                                     "timeout",
                                     "30",
                                     "dosbox",
                                     "-conf",
                                     (c / "dosbox.conf").string(),
                                     "-c",
                                     "mount c " + c.string()};
    for (const std::string& command : commands) line.insert(line.end(), {"-c", command});
    line.insert(line.end(), {"-c", "exit"});
    return RunCommand(line).status;
  };
  for (const auto& [image, names] : Images())
    ASSERT_EQ(dosbox({"imgmount a " + image + " -t floppy", "copy a:\\*.* c:\\parts"}), 0);
  std::string parts;
  for (const fs::directory_entry& entry : fs::directory_iterator(c / "PARTS"))
    parts += entry.path().filename().string() + " ";
  // CALL, as the batch is started from DOSBox's own start-up batch here,
  // which goes on to exit only after a CALL.
  ASSERT_EQ(dosbox({"CALL c:\\parts\\GAME c:\\games c:\\parts"}), 0)
      << "the batch waits for a diskette; C:\\PARTS holds " << parts;
  ASSERT_TRUE(fs::exists(c / "GAMES" / "GAME.ZIP")) << "not joined from the folder of parts";
  std::mt19937 random(26);
  RandomBytes(random, 400'000);
  EXPECT_TRUE(ReadFile(c / "GAMES" / "GAME.ZIP") == RandomBytes(random, 3'000'000))
      << "the joined file is the source";
}

// The images that hold a stem's parts, first and last, from 0.
std::pair<std::size_t, std::size_t> PartsOn(
    const std::vector<std::pair<std::string, std::set<std::string>>>& found,
    const std::string& stem) {
  std::size_t first = found.size(), last = 0;
  for (std::size_t k = 0; k < found.size(); ++k)
    for (const std::string& name : found[k].second)
      if (name.starts_with(stem + ".0")) {
        first = std::min(first, k);
        last = std::max(last, k);
      }
  return {first, last};
}

TEST_F(LargeFileImageTest, FolderHoldsTheUsersGameBat_DosStopsAndChangesNothing) {
  std::mt19937 random(32);
  WriteFile(source / "game.zip", RandomBytes(random, 2'000'000));
  logic.SourceDirChange();
  logic.StartItClick();
  const auto found = Images();
  const auto [first, last] = PartsOn(found, "GAME");
  ASSERT_LT(first, found.size());
  // The user's own launcher, in the folder the file is joined into.
  const std::string launcher = "@ECHO OFF\r\nECHO the user's game\r\n";
  fs::create_directories(fs::path(dos.path) / "OUT");
  WriteFile(fs::path(dos.path) / "OUT" / "GAME.BAT", launcher);
  const fs::path out = JoinInDos("GAME", first, last, false);
  EXPECT_EQ(ReadFile(out / "GAME.BAT"), launcher);
  EXPECT_FALSE(fs::exists(out / "GAME.ZIP"));
  EXPECT_FALSE(fs::exists(out / "GAME.$$$"));
}

TEST_F(LargeFileImageTest, TwoFilesOfOneShortName_DosJoinsBothIntoOneFolder) {
  std::mt19937 random(33);
  const std::string final = RandomBytes(random, 1'700'000);
  const std::string draft = RandomBytes(random, 1'600'000);
  WriteFile(source / "Report 2023 final.pdf", final);
  WriteFile(source / "Report 2023 draft.pdf", draft);
  logic.SourceDirChange();
  logic.StartItClick();
  const auto found = Images();
  bool fresh = true;
  for (const std::string stem : {"REPORT20", "REPORT~1"}) {
    const auto [first, last] = PartsOn(found, stem);
    ASSERT_LT(first, found.size()) << stem;
    JoinInDos(stem, first, last, fresh);
    fresh = false;
  }
  const fs::path out = fs::path(dos.path) / "OUT";
  ASSERT_TRUE(fs::exists(out / "REPORT20.PDF")) << log;
  ASSERT_TRUE(fs::exists(out / "REPORT~1.PDF")) << log;
  // Which of the two took the first name goes by the source folder's order.
  const std::string a = ReadFile(out / "REPORT20.PDF");
  const std::string b = ReadFile(out / "REPORT~1.PDF");
  EXPECT_TRUE((a == final && b == draft) || (a == draft && b == final));
}

}  // namespace
}  // namespace vantrel
