// Folders of diskette images on Windows. mtools for Windows is not at hand
// here, so the tools are stood in for: the host's command lines, environment
// and error output are checked with a program that echoes what it got, the
// FAT reading with images mtools made on Linux (scripts/test-windows.sh makes
// them and names their folder in VANTREL_TEST_IMAGES), and the image drive's
// numbering and routing with a host whose "mformat" copies an empty image
// made by mtools. Folders have names beyond the system's code page, as the
// program keeps names in UTF-8.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PlatformLayer.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageDrive.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/images/Utf8Path.h"
#include "platform/windows/ChildProcess.h"
#include "platform/windows/CommandLine.h"
#include "platform/windows/SystemPlatform.h"
#include "platform/windows/WidePath.h"
#include "platform/windows/Win32.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A new folder under the temporary-files folder whose name no legacy code
// page holds, removed with everything in it.
class Folder {
 public:
  explicit Folder(const std::string& stem = "Disketten-Ü-β") {
    static int count = 0;
    std::error_code error;
    do {
      path_ = fs::temp_directory_path() /
              PathOfUtf8(stem + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                         std::to_string(++count));
    } while (!fs::create_directory(path_, error) && !error);
    EXPECT_FALSE(error) << error.message();
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string path() const { return Utf8Of(path_); }
  std::string operator/(const std::string& name) const { return Utf8Of(path_ / PathOfUtf8(name)); }

 private:
  fs::path path_;
};

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(PathOfUtf8(path), std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(PathOfUtf8(path), std::ios::binary).rdbuf();
  return content.str();
}

// The folder of images mtools made for these tests.
std::string ToolImages() {
  const char* folder = std::getenv("VANTREL_TEST_IMAGES");
  return folder != nullptr ? folder : "";
}

std::string ThisProgramsFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  std::wstring folder(path, length);
  folder.erase(folder.rfind(L'\\'));
  return win32::Narrow(folder).value_or("");
}

// What the echo program got.
struct Echoed {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::string folder;
};
Echoed ParseEcho(const std::string& errors) {
  Echoed echoed;
  std::istringstream items(errors);
  for (std::string item; std::getline(items, item, '\x1f');) {
    if (item.starts_with("arg:")) echoed.arguments.push_back(item.substr(4));
    if (item.starts_with("cwd:")) echoed.folder = item.substr(4);
    if (item.starts_with("env:")) {
      const std::size_t equals = item.find('=', 4);
      echoed.environment[item.substr(4, equals - 4)] = item.substr(equals + 1);
    }
  }
  return echoed;
}

std::string Echo() { return ThisProgramsFolder() + "\\vantrel_argument_echo.exe"; }

// Time enough for any of the stand-in's runs that end by themselves.
constexpr std::chrono::seconds kTime{60};

TEST(WindowsChildProcess, ArgumentsReachTheToolExactlyAsGiven) {
  const std::vector<std::string> given = {
      "-i",
      "C:\\Users\\Ann Smith\\floppies\\DSKA0000.IMG",
      "::A long name.txt",
      "",
      "quote\"inside",
      "trailing backslash\\",
      "two\\\\\"quoted\\\"",
      "back\\slash\\\\",
      "tab\there",
      "*.txt",
      "::[abc]{x,y}?",
      "%PATH%",
      "a & b | c > d ^ e",
      "Ünïcode-ĳ-€-😀",
  };
  std::vector<std::string> arguments = {Echo()};
  arguments.insert(arguments.end(), given.begin(), given.end());
  ChildProcessHost host;

  const ToolRun run = host.Run(arguments, {"MTOOLS_SKIP_CHECK=1"}, {}, kTime);

  ASSERT_TRUE(run.ok()) << run.errors;
  EXPECT_THAT(ParseEcho(run.errors).arguments, ElementsAreArray(given));
}

TEST(WindowsChildProcess, EnvironmentIsTheOneGivenWithSystemRoot) {
  ChildProcessHost host;
  ::SetEnvironmentVariableW(L"VANTREL_NOT_HANDED_ON", L"1");

  const ToolRun run =
      host.Run({Echo()}, {"MTOOLSRC=C:\\ß\\mtoolsrc", "HOME=C:\\ß", "ECHO_STATUS=7"}, {}, kTime);

  ::SetEnvironmentVariableW(L"VANTREL_NOT_HANDED_ON", nullptr);
  ASSERT_TRUE(run.started) << run.errors;
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_FALSE(run.ok());
  const Echoed echoed = ParseEcho(run.errors);
  std::map<std::string, std::string> expected = {
      {"MTOOLSRC", "C:\\ß\\mtoolsrc"}, {"HOME", "C:\\ß"}, {"ECHO_STATUS", "7"}};
  wchar_t root[MAX_PATH + 1] = {};
  if (::GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH + 1) != 0)
    expected["SystemRoot"] = win32::Narrow(root).value_or("");
  for (const auto& [name, value] : expected) {
    const auto found = echoed.environment.find(name);
    ASSERT_NE(found, echoed.environment.end()) << name;
    EXPECT_EQ(found->second, value) << name;
  }
  // The program's own variables stay with it. (Wine adds a few of its own,
  // SystemDrive and WINE..., to every process it starts.)
  EXPECT_EQ(echoed.environment.count("VANTREL_NOT_HANDED_ON"), 0u);
  EXPECT_EQ(echoed.environment.count("PATH"), 0u);
}

TEST(WindowsChildProcess, ToolThatNeverEnds_IsEndedAtItsTimeWithWhatItWroteKept) {
  ChildProcessHost host;
  constexpr auto kLimit = std::chrono::seconds(3);

  const auto start = std::chrono::steady_clock::now();
  const ToolRun run = host.Run({Echo(), "waiting"}, {"ECHO_WAIT=1"}, {}, kLimit);
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(run.started) << run.errors;
  EXPECT_TRUE(run.stoppedAnswering);
  EXPECT_FALSE(run.ok());
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + std::chrono::seconds(10)) << "the tool held the host past its time";
  EXPECT_THAT(ParseEcho(run.errors).arguments, ElementsAreArray({"waiting"}));
}

TEST(WindowsChildProcess, ProgramsOwnVariables_AreReadAsUtf8) {
  ::SetEnvironmentVariableW(L"VANTREL_FOLDER", L"C:\\Jürgen\\β\\€");
  const ChildProcessHost host;
  EXPECT_EQ(host.Variable("VANTREL_FOLDER"), "C:\\Jürgen\\β\\€");
  ::SetEnvironmentVariableW(L"VANTREL_FOLDER", nullptr);
  EXPECT_FALSE(host.Variable("VANTREL_FOLDER"));
}

TEST(WindowsChildProcess, ProgramIsFoundOnTheGivenSearchPath) {
  ChildProcessHost host;
  const ToolRun run = host.Run({"vantrel_argument_echo", "x"},
                               {"PATH=C:\\nowhere;" + ThisProgramsFolder()}, {}, kTime);
  ASSERT_TRUE(run.ok()) << run.errors;
  EXPECT_THAT(ParseEcho(run.errors).arguments, ElementsAreArray({"x"}));
}

TEST(WindowsChildProcess, ProgramMissing_IsNotStartedAndSaysWhich) {
  ChildProcessHost host;
  const ToolRun run = host.Run({"mformat", "-i", "x.img", "::"}, {"PATH=C:\\nowhere"}, {}, kTime);
  EXPECT_FALSE(run.started);
  EXPECT_THAT(run.errors, HasSubstr("mformat"));
}

TEST(WindowsChildProcess, BatchFileOfTheToolsName_IsNeverRun) {
  // A batch file would be run by cmd.exe, which reads its arguments anew.
  Folder folder;
  const std::string marker = folder / "ran";
  WriteFile(folder / "mformat.bat", "echo ran > \"" + marker + "\"\r\n");
  WriteFile(folder / "mformat.cmd", "echo ran > \"" + marker + "\"\r\n");
  ChildProcessHost host;

  for (const char* name : {"mformat", "mformat.bat", "mformat.cmd"}) {
    const ToolRun run = host.Run({name, "::"}, {"PATH=" + folder.path()}, {}, kTime);
    EXPECT_FALSE(run.started) << name;
  }
  EXPECT_FALSE(fs::exists(PathOfUtf8(marker)));
}

TEST(WindowsChildProcess, NewZeroFile_IsWrittenInFullAndNeverReplacesAFile) {
  Folder folder;
  ChildProcessHost host;
  const NewFile made = host.MakeZeroFile(folder / "DSKA0000.IMG", kImageBytes);
  ASSERT_TRUE(made.made && made.outcome.ok()) << made.outcome.reason;
  EXPECT_EQ(ReadFile(folder / "DSKA0000.IMG"), std::string(kImageBytes, '\0'));

  WriteFile(folder / "DSKA0001.IMG", "someone else's");
  const NewFile taken = host.MakeZeroFile(folder / "DSKA0001.IMG", kImageBytes);
  EXPECT_FALSE(taken.made);
  EXPECT_EQ(taken.outcome.error, err::kFileAlreadyExists);
  EXPECT_EQ(ReadFile(folder / "DSKA0001.IMG"), "someone else's");

  const NewFile nowhere = host.MakeZeroFile(folder / "missing\\DSKA0000.IMG", kImageBytes);
  EXPECT_FALSE(nowhere.made);
  EXPECT_EQ(nowhere.outcome.error, err::kPathNotFound);
}

TEST(WindowsChildProcess, SyncFile_FlushesAFileAndAFolderAndReportsAMissingOne) {
  Folder folder;
  WriteFile(folder / "image.img", "data");
  ChildProcessHost host;
  EXPECT_TRUE(host.SyncFile(folder / "image.img").ok());
  EXPECT_TRUE(host.SyncFile(folder.path()).ok());
  EXPECT_EQ(host.SyncFile(folder / "gone.img").error, err::kFileNotFound);
}

TEST(WindowsChildProcess, LockFolder_HoldsAgainstASecondHolderAndLeavesNothingBehind) {
  Folder folder;
  ChildProcessHost host;
  {
    const HeldFolder first = host.LockFolder(folder.path());
    ASSERT_TRUE(first.lock) << first.outcome.reason;
    const HeldFolder second = host.LockFolder(folder.path());
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.outcome.error, err::kPathFileAccess) << second.outcome.reason;
  }
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(PathOfUtf8(folder.path()), error)) << "the lock file goes with the lock";
  EXPECT_TRUE(host.LockFolder(folder.path()).lock) << "and the folder can be held again";
}

// The FAT reading on images mtools wrote: manifest.txt lists each file of
// filled.img in the order it was copied ("name<TAB>size<TAB>modified
// seconds"), and a last line "free<TAB>bytes" as mdir counts them.
TEST(WindowsFatImage, ImageMadeByMtools_ReadsAsMtoolsSeesIt) {
  ASSERT_FALSE(ToolImages().empty()) << "VANTREL_TEST_IMAGES names no folder of images";
  struct Expected {
    std::string name;
    std::uint32_t size;
    std::int64_t modified;
  };
  std::vector<Expected> files;
  std::uint64_t freeBytes = 0;
  std::istringstream manifest(ReadFile(ToolImages() + "\\manifest.txt"));
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    std::string name, size, modified;
    std::getline(fields, name, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, modified, '\t');
    if (name == "free")
      freeBytes = std::stoull(size);
    else
      files.push_back({name, static_cast<std::uint32_t>(std::stoul(size)), std::stoll(modified)});
  }
  ASSERT_FALSE(files.empty()) << "no manifest in " << ToolImages();
  // Read from a folder whose name the system's code page cannot hold.
  Folder folder;
  fs::copy_file(PathOfUtf8(ToolImages() + "\\filled.img"), PathOfUtf8(folder / "filled.img"));

  const FatImage image = ReadFatImage(folder / "filled.img");

  ASSERT_TRUE(image.ok) << image.problem;
  ASSERT_EQ(image.root.size(), files.size());
  for (std::size_t k = 0; k < files.size(); ++k) {
    EXPECT_EQ(image.root[k].name, files[k].name);
    EXPECT_EQ(image.root[k].size, files[k].size) << files[k].name;
    EXPECT_TRUE(image.root[k].ordinaryFile) << files[k].name;
    // FAT keeps local time in two-second steps.
    EXPECT_LE(std::abs(image.root[k].modified / 1'000'000'000 - files[k].modified), 2)
        << files[k].name;
  }
  EXPECT_EQ(std::uint64_t{image.freeClusters} * image.sectorsPerCluster * image.bytesPerSector,
            freeBytes);
  // The script's five files; the long name of 48 characters takes four
  // more entries, "Ünïcode.txt" one more.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(image.freeRootEntries, 224u - 5 - 4 - 1);
}

// A host whose "mformat" lays an empty image made by mtools over the new
// file, whose "mcopy" is the echo program (which fails), and which keeps every
// command; files are made, flushed and locked for real.
class StandInHost : public ImageHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override {
    commands.push_back(arguments);
    environments.push_back(environment);
    if (!arguments.empty() && arguments[0] == "mcopy") {
      std::vector<std::string> echo = arguments;
      echo[0] = Echo();
      const ToolRun run = real.Run(echo, {"ECHO_STATUS=1"}, workingFolder, timeLimit);
      echoed.push_back(ParseEcho(run.errors));
      return run;
    }
    if (arguments.size() < 3 || arguments[0] != "mformat") return {true, 1, "not stood in for"};
    std::error_code error;
    fs::copy_file(PathOfUtf8(ToolImages() + "\\empty.img"), PathOfUtf8(arguments[2]),
                  fs::copy_options::overwrite_existing, error);
    return {true, error ? 1 : 0, error.message()};
  }
  NewFile MakeZeroFile(const std::string& path, std::uint64_t zeroBytes) override {
    return real.MakeZeroFile(path, zeroBytes);
  }
  std::optional<std::string> Variable(const std::string& name) const override {
    return real.Variable(name);
  }
  Outcome SyncFile(const std::string& path) override { return real.SyncFile(path); }
  HeldFolder LockFolder(const std::string& folder) override { return real.LockFolder(folder); }

  ChildProcessHost real;
  std::vector<Echoed> echoed;  // what each "mcopy" got
  std::vector<std::vector<std::string>> commands;
  std::vector<std::vector<std::string>> environments;
};

TEST(WindowsImageDrive, NewDiskette_GoesOnAfterTheHighestNumberAndLeavesOtherFilesAlone) {
  ASSERT_FALSE(ToolImages().empty()) << "VANTREL_TEST_IMAGES names no folder of images";
  Folder folder;
  WriteFile(folder / "dska0004.img", "someone else's");
  WriteFile(folder / "DSKA0001.IMG", "older");
  StandInHost host;
  ImageDrive drive(folder.path(), host);

  const NewDiskette made = drive.MakeDiskette();

  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  EXPECT_EQ(made.name, "DSKA0005.IMG");
  EXPECT_EQ(ReadFile(folder / "dska0004.img"), "someone else's");
  EXPECT_EQ(ReadFile(folder / "DSKA0001.IMG"), "older");
  ASSERT_EQ(host.commands.size(), 1u);
  // Formatted with a serial of its own: eight hexadecimal digits.
  std::vector<std::string> format = host.commands[0];
  ASSERT_EQ(format.size(), 8u);
  const std::string serial = format[6];
  EXPECT_TRUE(serial.size() == 8 &&
              serial.find_first_not_of("0123456789ABCDEF") == std::string::npos)
      << serial;
  format.erase(format.begin() + 6);
  EXPECT_EQ(format, (std::vector<std::string>{"mformat", "-i", folder / "DSKA0005.IMG", "-f",
                                              "1440", "-N", "::"}));
  const RawDiskSpace space = drive.Space();
  ASSERT_TRUE(space.ok);
  EXPECT_EQ(std::uint64_t{space.freeClusters} * space.sectorsPerCluster * space.bytesPerSector,
            1'457'664u);
  EXPECT_TRUE(drive.Flush().ok());
}

TEST(WindowsImageDrive, ToolsSettings_ComeFromTheDrivesOwnFolder) {
  ASSERT_FALSE(ToolImages().empty()) << "VANTREL_TEST_IMAGES names no folder of images";
  Folder folder;
  StandInHost host;
  ImageDrive drive(folder.path(), host);
  ASSERT_TRUE(drive.MakeDiskette().outcome.ok());
  ASSERT_EQ(host.environments.size(), 1u);
  std::string settings;
  for (const std::string& entry : host.environments[0])
    if (entry.starts_with("MTOOLSRC=")) settings = entry.substr(9);
  ASSERT_FALSE(settings.empty());
  EXPECT_THAT(ReadFile(settings), HasSubstr("mtools_skip_check=1"));
}

// mtools takes a name that begins with a letter and a colon for one of its
// own drives ("C:\\Users\\ann\\report.txt" would be a file on mtools' drive
// C:). The native files it is handed are named from their own folder, in
// which it is started; the image is named by -i, which it takes as it is.
TEST(WindowsImageDrive, NativeFiles_AreNamedFromTheFolderTheToolStartsInAndNeverWithALetter) {
  ASSERT_FALSE(ToolImages().empty()) << "VANTREL_TEST_IMAGES names no folder of images";
  Folder folder;
  Folder sources("Quellen-Ä");
  WriteFile(sources / "report.txt", "report");
  StandInHost host;
  ImageDrive drive(folder.path(), host);
  ASSERT_TRUE(drive.MakeDiskette().outcome.ok());

  EXPECT_FALSE(drive.Copy(sources / "report.txt", "report.txt", CopyMode::NewFileOnly).ok())
      << "the stand-in copies nothing";
  EXPECT_FALSE(drive.Verify(sources / "report.txt", "report.txt").ok());

  ASSERT_EQ(host.echoed.size(), 2u);
  for (const Echoed& echoed : host.echoed) {
    ASSERT_GE(echoed.arguments.size(), 2u);
    ASSERT_EQ(echoed.arguments[0], "-i");
    for (std::size_t k = 2; k < echoed.arguments.size(); ++k) {
      const std::string& argument = echoed.arguments[k];
      EXPECT_FALSE(argument.size() >= 2 && argument[1] == ':' &&
                   std::isalpha(static_cast<unsigned char>(argument[0])))
          << argument << " would name a drive of mtools";
    }
  }
  const Echoed& copy = host.echoed[0];
  EXPECT_EQ(copy.arguments[copy.arguments.size() - 2], "./report.txt");
  std::error_code error;
  EXPECT_TRUE(fs::equivalent(PathOfUtf8(copy.folder), PathOfUtf8(sources.path()), error))
      << copy.folder << " is not " << sources.path();
  EXPECT_EQ(ReadFile(copy.folder + "\\report.txt"), "report") << "the name leads to the source";
  EXPECT_EQ(host.echoed[1].arguments.back(), "./read-back");
}

// A top layer on which a message box fails the test.
class NoBoxes : public PlatformLayer {
 public:
  explicit NoBoxes(Platform& below) : PlatformLayer(below) {}
  int MessageBox(const std::string& text, int, const std::string&) override {
    ADD_FAILURE() << "unexpected message box: " << text;
    return mb::kIdCancel;
  }
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {}
};

TEST(WindowsImageRouting, ImageFolder_TakesAFreeLetterListedLastAndItsCallsGoToTheImages) {
  ASSERT_FALSE(ToolImages().empty()) << "VANTREL_TEST_IMAGES names no folder of images";
  Folder folder;
  SystemPlatform system;
  ImageRoutingPlatform images(
      system, std::make_unique<StandInHost>(),
      [&system](const std::string& path) { return system.ToNativePath(path); });
  NoBoxes platform(images);
  const std::vector<DriveEntry> before = platform.Drives();

  const auto choice = images.UseImageFolder(folder.path());

  ASSERT_TRUE(choice.driveText) << choice.problem;
  const char letter = (*choice.driveText)[0];
  EXPECT_EQ(::GetLogicalDrives() & (1u << (letter - 'a')), 0u) << *choice.driveText;
  EXPECT_THAT(*choice.driveText, HasSubstr("[images in " + folder.path() + "]"));
  const std::vector<DriveEntry> after = platform.Drives();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back().text, *choice.driveText);
  EXPECT_TRUE(after.back().imageFolder);
  const std::string root{letter, ':', '\\'};
  EXPECT_EQ(platform.QueryDrive(root).kind, DriveKind::ImageFolder);
  const NewDiskette made = platform.MakeDiskette(root, "");
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.reason;
  EXPECT_TRUE(fs::exists(PathOfUtf8(folder / "DSKA0000.IMG")));
  EXPECT_TRUE(platform.ListDirectory(root).entries.empty());
  EXPECT_TRUE(platform.FlushDrive(root).ok());
}

}  // namespace
}  // namespace vantrel
