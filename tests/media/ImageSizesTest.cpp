// Copy runs onto diskette images of every common size, 360 KB to 2.88 MB:
// each image is checked as DOS and the usual tools see a diskette of that
// size (minfo's geometry and media byte, fsck.fat, mdir), and read byte for
// byte by DOSBox mounted as a floppy; the list takes what an empty image of
// the size holds, and a file one byte larger goes in parts cut in the
// image's clusters.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "platform/DisketteFormat.h"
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

// What each size lists whole: 1,440,000 bytes for 1.44 MB, as ever; for
// any other size every byte of an empty image's data area.
struct SizeCase {
  int kilobytes;
  std::int64_t listed;        // the largest file listed
  std::string minfoGeometry;  // as minfo prints it
  std::int64_t clusterBytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.kilobytes << " KB"; }

class ImageSizesTest : public ::testing::TestWithParam<SizeCase>, protected ImageRun<> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand({"which", "minfo", "mdir", "fsck.fat", "dosbox"}).status, 0)
        << "mtools, dosfstools and dosbox are needed (scripts/install-deps.sh installs them)";
    format = *DisketteFormatOf(GetParam().kilobytes);
    ASSERT_TRUE(Start(format));
  }

  std::vector<fs::path> Images() const {
    std::set<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(images.path))
      if (entry.path().extension() == ".IMG") found.insert(entry.path());
    return {found.begin(), found.end()};
  }

  // Every file of an image as DOS copies it off the diskette in drive A:.
  std::map<std::string, std::string> ReadInDos(const fs::path& image) {
    const TempDir c;
    fs::create_directories(c / "OUT");
    WriteFile(c / "dosbox.conf", "[sdl]\noutput=surface\n[cpu]\ncycles=max\n");
    const testing::CommandResult ran =
        RunCommand({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + c.path,
                    "timeout", "120", "dosbox", "-conf", c / "dosbox.conf", "-c",
                    "mount c " + c.path, "-c", "imgmount a " + image.string() + " -t floppy", "-c",
                    "copy /b a:\\*.* c:\\OUT", "-c", "exit"});
    EXPECT_EQ(ran.status, 0) << ran.output;
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(c / "OUT"))
      files[entry.path().filename()] = ReadFile(entry.path());
    return files;
  }

  // Each image is a diskette of the format: its size, geometry and media
  // byte, clean to fsck.fat and listed by mdir.
  void ExpectDisketteOfTheFormat(const fs::path& image) {
    EXPECT_EQ(fs::file_size(image), format.ImageBytes()) << image;
    const std::string info =
        RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "minfo", "-i", image.string(), "::"}).output;
    EXPECT_NE(info.find(GetParam().minfoGeometry), std::string::npos) << info;
    char media[32];
    std::snprintf(media, sizeof media, "media byte: %02x", format.mediaByte);
    EXPECT_NE(info.find(media), std::string::npos) << info;
    EXPECT_NE(info.find("cluster size: " + std::to_string(format.sectorsPerCluster) + " sectors"),
              std::string::npos)
        << info;
    EXPECT_NE(
        info.find("max available root directory slots: " + std::to_string(format.rootEntries)),
        std::string::npos)
        << info;
    EXPECT_EQ(RunCommand({"fsck.fat", "-n", image.string()}).status, 0) << image;
    EXPECT_EQ(RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "mdir", "-i", image.string(), "::"}).status,
              0)
        << image;
  }

  DisketteFormat format;
};

// The largest file listed fits an empty image; one byte more is not
// listed; DOS reads every file back as it was.
TEST_P(ImageSizesTest, LargestListedFileFitsAnImage_OneByteMoreIsNotListed_DosReadsEachFile) {
  const SizeCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.kilobytes));
  const std::map<std::string, std::string> files = {
      {"FULL.BIN", RandomBytes(random, static_cast<std::size_t>(c.listed))},
      {"SMALL.TXT", RandomBytes(random, 1'000)},
  };
  for (const auto& [name, content] : files) WriteFile(source / name, content);
  WriteFile(source / "OVER.BIN", RandomBytes(random, static_cast<std::size_t>(c.listed) + 1));
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "2") << "OVER.BIN is one byte too large";
  view.eraseFiles = true;
  logic.StartItClick();

  // The largest file fills an image of its own unless the small one fits
  // beside it (1.44 MB: 1,440,000 bytes leave 17,664 free).
  const auto clusters = [&](std::int64_t bytes) {
    return (bytes + c.clusterBytes - 1) / c.clusterBytes * c.clusterBytes;
  };
  const std::size_t expected = clusters(c.listed) + clusters(1'000) > format.DataBytes() ? 2 : 1;
  const std::vector<fs::path> made = Images();
  ASSERT_EQ(made.size(), expected);
  std::map<std::string, std::string> read;
  for (const fs::path& image : made) {
    ExpectDisketteOfTheFormat(image);
    read.merge(ReadInDos(image));
  }
  EXPECT_EQ(read, files);
  EXPECT_TRUE(fs::exists(source / "OVER.BIN"));
  EXPECT_FALSE(fs::exists(source / "FULL.BIN")) << "copied, read back and erased";
}

// With parts allowed, a file one byte larger than an empty image holds goes
// in two parts: the first in whole clusters of the image, and the two join
// into the file.
TEST_P(ImageSizesTest, OneByteLargerWithPartsAllowed_FirstPartFillsWholeClusters) {
  const SizeCase& c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.kilobytes) + 1);
  const std::string big = RandomBytes(random, static_cast<std::size_t>(format.DataBytes()) + 1);
  WriteFile(source / "BIG.BIN", big);
  view.splitFiles = true;
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), "1");
  logic.StartItClick();

  const std::vector<fs::path> made = Images();
  ASSERT_EQ(made.size(), 2u);
  std::string joined;
  for (const fs::path& image : made) {
    ExpectDisketteOfTheFormat(image);
    const std::map<std::string, std::string> read = ReadInDos(image);
    const auto part = std::find_if(
        read.begin(), read.end(), [](const auto& file) { return file.first.starts_with("BIG.0"); });
    ASSERT_NE(part, read.end()) << image;
    if (joined.empty()) {
      EXPECT_EQ(static_cast<std::int64_t>(part->second.size()) % c.clusterBytes, 0)
          << "a part fills whole clusters";
    }
    joined += part->second;
  }
  EXPECT_EQ(joined, big);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageSizesTest,
    ::testing::Values(
        SizeCase{360, 362'496, "sectors per track: 9\nheads: 2\ncylinders: 40", 1'024},
        SizeCase{720, 730'112, "sectors per track: 9\nheads: 2\ncylinders: 80", 1'024},
        SizeCase{1200, 1'213'952, "sectors per track: 15\nheads: 2\ncylinders: 80", 512},
        SizeCase{1440, 1'440'000, "sectors per track: 18\nheads: 2\ncylinders: 80", 512},
        SizeCase{2880, 2'931'712, "sectors per track: 36\nheads: 2\ncylinders: 80", 1'024}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      return std::to_string(info.param.kilobytes) + "KB";
    });

}  // namespace
}  // namespace vantrel
