// A set read from a diskette drive: the prompt counts the diskettes read,
// the user puts them in in any order, a diskette put in twice and one of
// another set are named and skipped, each diskette is let go of before
// the next prompt, and the user ends it when there are no more.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "BitwiseCrc32.h"
#include "FakeSetSource.h"
#include "app/gather/DriveSource.h"
#include "app/gather/Gathering.h"
#include "app/set/SetContentsFormats.h"

namespace vantrel {
namespace {

using testing::Crc32Of;

struct Disk {
  std::string label;
  std::uint32_t serial;
  std::map<std::string, std::string> files;
};

// A drive whose diskettes the test puts in, one for each prompt; journal
// of what the source asked, in order.
class FakeReader : public DisketteReader {
 public:
  bool Ask(const std::string& text) override {
    journal.push_back("ask " + text);
    if (next >= order.size()) return false;
    in = order[next++];
    return true;
  }
  Outcome Load() override {
    journal.push_back("load");
    if (in < 0) return {err::kDiskNotReady, "there is no diskette in the drive"};
    return {};
  }
  DirectoryListing List() override {
    DirectoryListing listing;
    for (const auto& [name, bytes] : disks[static_cast<std::size_t>(in)].files) {
      DirectoryEntry entry;
      entry.name = name;
      entry.shortName = name;
      entry.ordinaryFile = true;
      entry.size = static_cast<std::int64_t>(bytes.size());
      listing.entries.push_back(entry);
    }
    return listing;
  }
  std::optional<std::uint32_t> Serial() override {
    return disks[static_cast<std::size_t>(in)].serial;
  }
  std::optional<std::string> Label() override { return disks[static_cast<std::size_t>(in)].label; }
  FileBytes Read(const std::string& name) override {
    journal.push_back("read " + name);
    return {{}, disks[static_cast<std::size_t>(in)].files.at(name)};
  }
  void Release() override { journal.push_back("release"); }
  void Tell(const std::string& text) override { journal.push_back("tell " + text); }

  std::vector<Disk> disks;
  std::vector<int> order;  // indexes into disks; -1: the drive left empty
  std::vector<std::string> journal;
  std::size_t next = 0;
  int in = -1;
};

TEST(DriveSourceTest, AnyOrder_RepeatAndOtherSetNamedAndSkipped_EachReleasedBeforeTheNextPrompt) {
  // Three diskettes of the set, one file each; and another set's diskette.
  DisketteSet set;
  set.name = "Tax";
  FakeReader reader;
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "YEAR" + std::to_string(k) + ".PDF";
    const std::string bytes(1000 * static_cast<std::size_t>(k), static_cast<char>('a' + k));
    SetFile file;
    file.name = file.shortName = name;
    file.size = static_cast<std::int64_t>(bytes.size());
    file.crc32 = Crc32Of(bytes);
    set.diskettes.push_back(
        {k, "", "TAX " + std::to_string(k), std::nullopt, std::nullopt, {file}});
    reader.disks.push_back(
        {"TAX " + std::to_string(k), 0x100u + static_cast<std::uint32_t>(k), {{name, bytes}}});
  }
  reader.disks.push_back({"PHOTOS 1", 0x999, {{"CAT.JPG", "meow"}}});
  // 3, 1, 1 again, the empty drive, another set's, 2; then no more.
  reader.order = {2, 0, 0, -1, 3, 1};

  DriveSource source(reader, "a:");
  testing::FakeGatherFolder folder;
  const GatherReport report = GatherSet(source, ReadSetReference(ContentsAsText(set)), &folder);
  const std::string text = GatherReportText(report);
  EXPECT_TRUE(report.AllWell()) << text;
  EXPECT_EQ(report.gathered.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "YEAR" + std::to_string(k) + ".PDF";
    EXPECT_EQ(folder.Files().at(name), reader.disks[static_cast<std::size_t>(k - 1)].files[name]);
  }
  const std::string prompt = "ask Insert any diskette of the set that has not been read (";
  const std::string tail = " read), then choose OK. Choose Cancel when there are no more.";
  const std::vector<std::string> expected = {
      prompt + "0 of 3" + tail,
      "load",
      "read YEAR3.PDF",
      "release",
      prompt + "1 of 3" + tail,
      "load",
      "read YEAR1.PDF",
      "release",
      prompt + "2 of 3" + tail,
      "load",
      "release",
      "tell The diskette labelled TAX 1 was skipped: it was read already.",
      prompt + "2 of 3" + tail,
      "load",
      "release",
      "tell The diskette in a: cannot be read: there is no diskette in the drive.",
      prompt + "2 of 3" + tail,
      "load",
      "release",
      "tell The diskette labelled PHOTOS 1 was skipped: it is not a diskette of this set.",
      prompt + "2 of 3" + tail,
      "load",
      "read YEAR2.PDF",
      "release",
      prompt + "3 of 3" + tail,
  };
  EXPECT_EQ(reader.journal, expected);
  EXPECT_EQ(report.skipped, std::vector<std::string>{
                                "the diskette labelled PHOTOS 1 is not a diskette of this set"});
}

TEST(DriveSourceTest, NoMoreBeforeTheLast_TheDisketteNotReadAndItsFilesNamed) {
  DisketteSet set;
  set.name = "Tax";
  FakeReader reader;
  for (int k = 1; k <= 2; ++k) {
    const std::string name = "YEAR" + std::to_string(k) + ".PDF";
    SetFile file;
    file.name = file.shortName = name;
    file.size = 3;
    file.crc32 = Crc32Of("abc");
    set.diskettes.push_back(
        {k, "", "TAX " + std::to_string(k), std::nullopt, std::nullopt, {file}});
    reader.disks.push_back(
        {"TAX " + std::to_string(k), static_cast<std::uint32_t>(k), {{name, "abc"}}});
  }
  reader.order = {1};
  DriveSource source(reader, "a:");
  const GatherReport report = GatherSet(source, ReadSetReference(ContentsAsCsv(set)), nullptr);
  const std::string text = GatherReportText(report);
  EXPECT_NE(text.find("Diskettes (1):\n  Disk 1 (label TAX 1) was not read: its one file is "
                      "missing\n    YEAR1.PDF\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Missing ("), std::string::npos) << text;
}

}  // namespace
}  // namespace vantrel
