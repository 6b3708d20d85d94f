// The join batch under Windows' cmd.exe (Wine's cmd): files in parts made
// by a run onto diskette images, their diskette given to cmd as A:, and the
// batch started from it as a user starts it (A:\GAME "C:\My Games"). It
// joins each file byte for byte into a quoted folder with a space, under
// its DOS name where its own holds a wildcard, and changes no file of the
// user's there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ImageRun;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

class JoinUnderWineTest : public ::testing::Test, protected ImageRun<> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand({"which", "mcopy", "wine"}).status, 0)
        << "mtools and wine are needed (scripts/install-deps.sh installs them)";
    ASSERT_TRUE(Start());
    view.splitFiles = true;
    // One folder on Wine's C: for this test, with a space in its name.
    target = prefix / "drive_c" / ("vantrel " + std::to_string(::getpid())) / "My Games";
    fs::remove_all(target.parent_path());
    fs::create_directories(target);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(target.parent_path(), ignored);
    fs::remove(prefix / "dosdevices" / "a:", ignored);
  }

  // Runs the copy onto images, and puts every file of every image into one
  // folder that cmd sees as A: (a diskette that holds every part: the batch
  // never waits for a swap).
  void CopyAndInsert() {
    logic.SourceDirChange();
    logic.StartItClick();
    ASSERT_FALSE(platform.boxes.empty());
    ASSERT_NE(platform.boxes.back().text.find("Complete!"), std::string::npos)
        << platform.boxes.back().text;
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path)) {
      if (entry.path().extension() != ".IMG") continue;
      for (const FatRootEntry& file : ReadFatImage(entry.path()).root)
        ASSERT_EQ(RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i",
                              entry.path().string(), "::" + file.name, disk / file.name})
                      .status,
                  0)
            << file.name;
    }
    // The prefix is made on its first use; A: then leads to the folder.
    RunCommand({"env", "WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=", "wine", "cmd", "/c", "ver"});
    fs::remove(prefix / "dosdevices" / "a:");
    fs::create_directory_symlink(disk.path, prefix / "dosdevices" / "a:");
  }

  // What cmd says running A:\STEM "C:\vantrel N\My Games": Wine puts the
  // quotes round an argument with a space as it makes cmd's command line.
  std::string Join(const std::string& stem) {
    const std::string folder =
        "C:\\" + target.parent_path().filename().string() + "\\" + target.filename().string();
    // Windows sets OS for every program; Wine does not, and its cmd would
    // take the batch's DOS lines.
    const testing::CommandResult ran =
        RunCommand({"env", "OS=Windows_NT", "WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all",
                    "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=", "timeout", "120", "wine", "cmd",
                    "/c", "A:\\" + stem, folder});
    EXPECT_EQ(ran.status, 0) << ran.output;
    return ran.output;
  }

  // The names in the target folder.
  std::set<std::string> Target() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(target))
      names.insert(entry.path().filename());
    return names;
  }

  const fs::path prefix = VANTREL_WINE_PREFIX;
  TempDir disk;
  fs::path target;
};

// Linux allows ? and * in a name; cmd's COPY and DEL would take them as
// wildcards and reach the user's Why1.zip and WhyA.zip.
TEST_F(JoinUnderWineTest, WildcardsInTheName_JoinedUnderItsDosNameIntoAQuotedFolderWithASpace) {
  std::mt19937 random(34);
  const std::string why = RandomBytes(random, 2'000'000);
  const std::string star = RandomBytes(random, 1'600'000);
  WriteFile(source / "Why?.zip", why);
  WriteFile(source / "Star*.bin", star);
  CopyAndInsert();
  WriteFile(target / "Why1.zip", "the user's Why1");
  WriteFile(target / "WhyA.zip", "the user's WhyA");
  WriteFile(target / "StarA.bin", "the user's StarA");

  const std::string whySaid = Join("WHY");
  const std::string starSaid = Join("STAR");

  EXPECT_EQ(Target(), (std::set<std::string>{"Why1.zip", "WhyA.zip", "StarA.bin", "WHY.ZIP",
                                             "WHY.BAT", "STAR.BIN", "STAR.BAT"}))
      << whySaid << starSaid;
  EXPECT_TRUE(ReadFile(target / "WHY.ZIP") == why) << whySaid;
  EXPECT_TRUE(ReadFile(target / "STAR.BIN") == star) << starSaid;
  EXPECT_NE(whySaid.find("WHY.ZIP is joined."), std::string::npos) << whySaid;
  EXPECT_EQ(ReadFile(target / "Why1.zip"), "the user's Why1");
  EXPECT_EQ(ReadFile(target / "WhyA.zip"), "the user's WhyA");
  EXPECT_EQ(ReadFile(target / "StarA.bin"), "the user's StarA");
}

// A game's own launcher in the folder: the batch stops before it changes
// anything, and says why.
TEST_F(JoinUnderWineTest, FolderHoldsTheUsersGameBat_CmdStopsAndChangesNothing) {
  std::mt19937 random(35);
  WriteFile(source / "game.zip", RandomBytes(random, 2'000'000));
  CopyAndInsert();
  const std::string launcher = "@ECHO OFF\r\nECHO the user's game\r\n";
  WriteFile(target / "GAME.BAT", launcher);

  const std::string said = Join("GAME");

  EXPECT_NE(said.find("The folder already holds GAME.BAT, which joining would replace."),
            std::string::npos)
      << said;
  EXPECT_EQ(Target(), std::set<std::string>{"GAME.BAT"});
  EXPECT_EQ(ReadFile(target / "GAME.BAT"), launcher);
}

}  // namespace
}  // namespace vantrel
