// The platform's layers stacked as the program stacks them, over a platform
// that records what reaches it: a call that no layer above takes for itself
// reaches the bottom with its arguments, and its answer comes back up
// unchanged, also for the members whose default in Platform would otherwise
// answer for the bottom.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "platform/SystemPlatform.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace vantrel {
namespace {

// Answers with values no default gives, and keeps each call.
class RecordingBottom : public testing::FakePlatform {
 public:
  // Each override records its member name and arguments joined by spaces, the same form the test
  // compares against `reached`, and then returns a fixed answer.
  std::optional<DirectoryEntry> StoredEntry(const std::string& path) override {
    calls.push_back("StoredEntry " + path);
    return DirectoryEntry{"NOTES", true, 5, 0, 0, 0};
  }
  std::optional<std::uint32_t> VolumeSerial(const std::string& root) override {
    calls.push_back("VolumeSerial " + root);
    return 0x1234ABCDu;
  }
  // RunOver returns nothing, so the recorded call is the only sign that it passed through.
  void RunOver(const std::string& root) override { calls.push_back("RunOver " + root); }
  MediumOutcome ReleaseMedium(const std::string& root) override {
    calls.push_back("ReleaseMedium " + root);
    return {MediumStep::Busy, "in use"};
  }
  MediumOutcome LoadMedium(const std::string& root) override {
    calls.push_back("LoadMedium " + root);
    return {MediumStep::NotFormatted, "no file system"};
  }
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override {
    calls.push_back("FormatMedium " + root + " " + label);
    return {MediumStep::NotAuthorized, "refused"};
  }
  std::optional<DriveBacking> Backing(const std::string& root) override {
    calls.push_back("Backing " + root);
    return DriveBacking{"/dev/sdb", "/media/ann/DISK1"};
  }
  // The fixture checks that the image drive set up before each case gets this letter.
  std::optional<char> ReserveDriveLetter() override {
    calls.push_back("ReserveDriveLetter");
    return 'q';
  }
  std::optional<char> LetterOfDevice(const std::string& device, bool diskette) override {
    // The flag shows up as a trailing word only when it is true.
    calls.push_back("LetterOfDevice " + device + (diskette ? " diskette" : ""));
    return 'b';
  }
  void MoveLetter(char letter, const std::string& device) override {
    calls.push_back(std::string("MoveLetter ") + letter + " " + device);
  }
  std::vector<std::string> calls;
};

// The step is written as its integer value, so a row passes only if both the step and the reason
// come back unchanged.
std::string Text(const MediumOutcome& outcome) {
  return std::to_string(static_cast<int>(outcome.step)) + " " + outcome.reason;
}

struct PassCase {
  const char* member;
  // Members that return nothing still produce a text, so every row is checked the same way.
  std::function<std::string(Platform&)> call;  // gives the answer as a text
  std::string answer;
  std::string reached;  // the call as the bottom saw it
};

// Without this, gtest would print the row's bytes in failure messages. With it, only the member
// name is shown.
void PrintTo(const PassCase& row, std::ostream* out) { *out << row.member; }

class PlatformLayersTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PlatformLayersTest, CallOnAnotherDrive_ReachesTheBottomThroughImagesAndDesktop) {
  const PassCase& row = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  RecordingBottom bottom;
  // The resolver gives back every path unchanged, so no argument is rewritten on its way down.
  ImageRoutingPlatform images(bottom, SystemImageHost(),
                              [](const std::string& path) { return std::optional(path); });
  // The desktop layer wraps the image layer, so each call goes desktop, then images, then the
  // recording bottom.
  DesktopPlatform desktop(images);
  // The image folder has to be chosen before the calls are cleared, because setting it up can
  // itself reach the bottom.
  const auto choice = images.UseImageFolder(folder.path().toStdString());
  ASSERT_TRUE(choice.driveText) << choice.problem;
  ASSERT_EQ(choice.driveText->substr(0, 2), "q:") << "the image drive takes the reserved letter";
  // Clearing here leaves only the call under test to be compared.
  bottom.calls.clear();

  EXPECT_EQ(row.call(desktop), row.answer);
  // The bottom must see exactly one call with the given arguments. The row fails if a layer
  // answers for itself, calls again, or changes an argument.
  EXPECT_EQ(bottom.calls, std::vector<std::string>{row.reached});
}

INSTANTIATE_TEST_SUITE_P(
    MembersWithADefault, PlatformLayersTest,
    ::testing::Values(
        PassCase{"StoredEntry",
                 [](Platform& p) {
                   // Every argument names drive "a:" while the image drive is on "q:", so the
                   // image layer has no reason to take the call.
                   const auto entry = p.StoredEntry("a:\\notes.");
                   return entry ? entry->name + " " + std::to_string(entry->size) : "none";
                 },
                 "NOTES 5", "StoredEntry a:\\notes."},
        PassCase{"VolumeSerial",
                 [](Platform& p) {
                   const auto serial = p.VolumeSerial("a:\\");
                   // The expected answer is the decimal text of the same constant the bottom
                   // returns.
                   return serial ? std::to_string(*serial) : "none";
                 },
                 std::to_string(0x1234ABCDu), "VolumeSerial a:\\"},
        PassCase{"RunOver",
                 [](Platform& p) {
                   p.RunOver("a:\\");
                   return std::string("-");
                 },
                 "-", "RunOver a:\\"},
        PassCase{"ReleaseMedium", [](Platform& p) { return Text(p.ReleaseMedium("a:\\")); },
                 Text({MediumStep::Busy, "in use"}), "ReleaseMedium a:\\"},
        PassCase{"LoadMedium", [](Platform& p) { return Text(p.LoadMedium("a:\\")); },
                 Text({MediumStep::NotFormatted, "no file system"}), "LoadMedium a:\\"},
        PassCase{"FormatMedium", [](Platform& p) { return Text(p.FormatMedium("a:\\", "DISK 3")); },
                 Text({MediumStep::NotAuthorized, "refused"}), "FormatMedium a:\\ DISK 3"},
        PassCase{"Backing",
                 [](Platform& p) {
                   const auto backing = p.Backing("a:\\");
                   return backing ? backing->device + " " + backing->mountPoint : "none";
                 },
                 "/dev/sdb /media/ann/DISK1", "Backing a:\\"},
        PassCase{"ReserveDriveLetter",
                 [](Platform& p) {
                   // The bottom answers 'q' every time, so this reservation gives the same letter
                   // the image drive already took.
                   const auto letter = p.ReserveDriveLetter();
                   return letter ? std::string(1, *letter) : "none";
                 },
                 "q", "ReserveDriveLetter"},
        PassCase{"LetterOfDevice",
                 [](Platform& p) {
                   // The flag is true here, so the expected record ends with "diskette".
                   const auto letter = p.LetterOfDevice("/dev/sdc", true);
                   return letter ? std::string(1, *letter) : "none";
                 },
                 "b", "LetterOfDevice /dev/sdc diskette"},
        PassCase{"MoveLetter",
                 [](Platform& p) {
                   // The letter 'a' and a device that no layer uses are passed, and both must
                   // arrive as they were given.
                   p.MoveLetter('a', "/dev/sdd");
                   return std::string("-");
                 },
                 "-", "MoveLetter a /dev/sdd"}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return info.param.member; });

}  // namespace
}  // namespace vantrel
