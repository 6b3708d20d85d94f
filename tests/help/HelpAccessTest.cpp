// Where the help file is found, what each help request hands the help engine,
// and when the window's logic makes its help requests.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/form/MainFormLogic.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeView.h"
#include "help/HelpAccess.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::FakeView;

// A program directory and the help file path it must give.
struct PathCase {
  std::string appDirectory;
  std::string helpFile;
};

// Lets a failing case be named by its directory in quotes, so leading and trailing spaces can be
// seen.
void PrintTo(const PathCase& c, std::ostream* os) { *os << '"' << c.appDirectory << '"'; }

class HelpFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(HelpFilePath, HelpInit_SetsHelpFileBesideProgram) {
  FakePlatform platform;
  platform.appDirectory = GetParam().appDirectory;
  HelpAccess help(platform);
  help.HelpInit(7);
  EXPECT_EQ(platform.HelpFile(), GetParam().helpFile);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, HelpFilePath,
    ::testing::Values(PathCase{"C:\\TOOLS", "C:\\TOOLS\\VANTREL.HLP"},
                      PathCase{"C:\\", "C:\\VANTREL.HLP"},
                      PathCase{"c:\\opt\\vantrel", "c:\\opt\\vantrel\\VANTREL.HLP"},
                      // Spaces around the directory decide nothing and are kept.
                      PathCase{" C:\\TOOLS ", " C:\\TOOLS \\VANTREL.HLP"},
                      PathCase{" C:\\ ", " C:\\ VANTREL.HLP"}));

// A help call and what the engine must receive: the command number, the data, and text added to
// the end of the help file's name.
struct RequestCase {
  const char* name;
  std::function<void(HelpAccess&)> call;
  std::uint32_t command;
  HelpData data;
  std::string fileSuffix;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class HelpRequest : public ::testing::TestWithParam<RequestCase> {};

// The owner handed to HelpInit must come back on the request. C:\TOOLS is the default directory of
// FakePlatform.
TEST_P(HelpRequest, HandsEngineOwnerFileCommandAndData) {
  FakePlatform platform;
  HelpAccess help(platform);
  help.HelpInit(0x00C0FFEE);
  GetParam().call(help);
  ASSERT_EQ(platform.helpCalls.size(), 1u);
  const auto& call = platform.helpCalls.front();
  EXPECT_EQ(call.owner, 0x00C0FFEEu);
  EXPECT_EQ(call.file, "C:\\TOOLS\\VANTREL.HLP" + GetParam().fileSuffix);
  EXPECT_EQ(call.command, GetParam().command);
  EXPECT_EQ(call.data, GetParam().data);
}

// Number-only data, with no text.
HelpData Number(std::uint32_t n) { return HelpData{n, std::nullopt}; }
// Text-only data, with the number set to zero.
HelpData Text(std::string text) { return HelpData{0, std::move(text)}; }

// Each case pairs one HelpAccess call with its command number and data. The Wnd02 and Wnd03 calls
// add a window name to the file after ">". Quit sends four zero bytes as text, and the test names
// come from the case names.
INSTANTIATE_TEST_SUITE_P(
    EveryRequest, HelpRequest,
    ::testing::Values(
        RequestCase{"ShowTopic", [](HelpAccess& h) { h.HelpShowTopic(40); }, 1, Number(40), ""},
        RequestCase{"ShowPopup", [](HelpAccess& h) { h.HelpShowPopup(70); }, 8, Number(70), ""},
        RequestCase{"ShowContents", [](HelpAccess& h) { h.HelpShowContents(); }, 3, Number(0), ""},
        RequestCase{"ShowHelpOnHelp", [](HelpAccess& h) { h.HelpShowHelpOnHelp(); }, 4, Number(0),
                    ""},
        RequestCase{"ShowTopic64000", [](HelpAccess& h) { h.HelpShowTopic64000(); }, 1,
                    Number(64000), ""},
        RequestCase{"RunMacro", [](HelpAccess& h) { h.HelpRunMacro("JumpContents()"); }, 0x102,
                    Text("JumpContents()"), ""},
        RequestCase{"ShowTopicWnd03", [](HelpAccess& h) { h.HelpShowTopicWnd03(90); }, 1,
                    Number(90), ">HlpWnd03"},
        RequestCase{"ShowTopicWnd02", [](HelpAccess& h) { h.HelpShowTopicWnd02(100); }, 1,
                    Number(100), ">HlpWnd02"},
        RequestCase{"Quit", [](HelpAccess& h) { h.HelpQuit(); }, 2, Text(std::string(4, '\0')),
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The help file is read from the platform at each request, not kept from HelpInit.
TEST(HelpRequest, HelpFileChangedAfterInit_RequestUsesCurrentSetting) {
  FakePlatform platform;
  HelpAccess help(platform);
  help.HelpInit(1);
  platform.SetHelpFile("D:\\OTHER.HLP");
  help.HelpShowTopicWnd02(5);
  ASSERT_EQ(platform.helpCalls.size(), 1u);
  EXPECT_EQ(platform.helpCalls.front().file, "D:\\OTHER.HLP>HlpWnd02");
}

// A window that notes which help file was set whenever a field is written.
class RecordingView : public FakeView {
 public:
  // Holds a reference to the platform, so the platform must outlive the view.
  explicit RecordingView(const FakePlatform& platform) : platform_(platform) {}
  // Records the help file in effect at each write, then writes as usual.
  void SetText(Field field, const std::string& text) override {
    helpFileAtWrite.push_back(platform_.HelpFile());
    FakeView::SetText(field, text);
  }
  std::vector<std::string> helpFileAtWrite;

 private:
  const FakePlatform& platform_;
};

// The fields start at "7", so Load must write each back to "0". Every write seeing the help file
// already set shows HelpInit runs before the fields are written. Load makes no help request.
TEST(HelpHookUp, Load_SetsHelpFileBeforeFieldsAreZero) {
  FakePlatform platform;
  RecordingView view(platform);
  view.fields = {{Field::FilesToCopy, "7"},
                 {Field::CopiedFiles, "7"},
                 {Field::BytesLeft, "7"},
                 {Field::DiskNumber, "7"}};
  MainFormLogic logic(view, platform);
  logic.Load();
  for (Field field : {Field::FilesToCopy, Field::CopiedFiles, Field::BytesLeft, Field::DiskNumber})
    EXPECT_EQ(view.Text(field), "0");
  ASSERT_FALSE(view.helpFileAtWrite.empty());
  for (const auto& file : view.helpFileAtWrite) EXPECT_EQ(file, "C:\\TOOLS\\VANTREL.HLP");
  EXPECT_TRUE(platform.helpCalls.empty());
}

// The help button asks for the contents and Unload quits help. Both requests are owned by the
// view's window handle and use the default help file.
TEST(HelpHookUp, HelpButtonThenUnload_ContentsThenQuitForWindow) {
  FakePlatform platform;
  FakeView view;
  MainFormLogic logic(view, platform);
  logic.Load();
  logic.HelpButtonClick();
  logic.Unload();
  ASSERT_EQ(platform.helpCalls.size(), 2u);
  EXPECT_EQ(platform.helpCalls[0].command, help::kContents);
  EXPECT_EQ(platform.helpCalls[1].command, help::kQuit);
  for (const auto& call : platform.helpCalls) {
    EXPECT_EQ(call.owner, view.handle);
    EXPECT_EQ(call.file, "C:\\TOOLS\\VANTREL.HLP");
  }
}

}  // namespace
}  // namespace vantrel
