// The Windows side of the platform on a temporary folder of the drive that
// holds the temporary files (under Wine, C: of a fresh prefix).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BitwiseCrc32.h"
#include "platform/SystemPlatform.h"
#include "platform/windows/Win32.h"

// Needs the Windows header first.
#include <winioctl.h>

namespace vantrel {
namespace {

using testing::Crc32Of;

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The real services; the desktop's parts must not be reached from here.
class TestPlatform : public SystemPlatform {
 public:
  // Any message box fails the test, since these tests must never reach the desktop; answering with
  // the cancel code lets the caller go on through its cancel path after the failure is recorded.
  int MessageBox(const std::string& text, int, const std::string&) override {
    ADD_FAILURE() << "unexpected message box: " << text;
    return mb::kIdCancel;
  }
  // A help request fails the test for the same reason, and nothing is shown.
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {
    ADD_FAILURE() << "unexpected help request";
  }
};

// UTF-8 never needs more UTF-16 code units than it has bytes, so one wide character per byte is
// always room enough; the string is then cut to the count the conversion reports.
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  // A conversion failure returns 0, which the clamp below turns into an empty string rather than a
  // negative size.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

// Each UTF-16 unit yields at most three UTF-8 bytes, and a surrogate pair (two units) yields four,
// so three bytes per unit always suffices.
std::string Utf8(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                            static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

// FILETIME counts 100-nanosecond ticks since 1601-01-01 UTC. Subtracting the well-known tick count
// between 1601 and 1970 moves the count to the Unix epoch, and multiplying by 100 gives
// nanoseconds, the unit the platform reports modification times in.
std::int64_t Nanoseconds(const FILETIME& time) {
  // The two 32-bit halves are joined with the high half shifted up, so a time split across them
  // compares as one 64-bit count.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (static_cast<std::int64_t>(ticks) - 116'444'736'000'000'000) * 100;
}

// 3 February 2001, 04:05:06 UTC.
constexpr FILETIME kOldTime{0x7db50500, 0x01c08d96};

// A new, empty folder under the temporary-files folder, removed with
// everything in it. Paths are given in the logic's form: "c:\users\...".
class TempFolder {
 public:
  // Builds "<temp path>vantrel-test-<process id>-<count>"; GetTempPathW returns the path with its
  // trailing backslash, so no separator is added before the prefix.
  TempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    // Process numbers come again (under Wine, from the same few): the next
    // free name is taken.
    static int count = 0;
    // The loop only retries when the name is already taken; any other failure is recorded and the
    // loop stops, leaving wide_ set to the name that could not be made.
    for (;;) {
      wide_ = std::wstring(base, length) + L"vantrel-test-" +
              std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
      if (::CreateDirectoryW(wide_.c_str(), nullptr)) break;
      if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        ADD_FAILURE() << "cannot make " << Utf8(wide_) << ": " << ::GetLastError();
        break;
      }
    }
    // The logic's paths use a lower-case drive letter, so only the first character is changed; the
    // rest keeps the case the system gave.
    dos_ = Utf8(wide_);
    dos_[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(dos_[0])));
  }
  // Every entry first gets normal attributes, so read-only, hidden or system files made by a test
  // do not stop remove_all; the error_code overloads keep the destructor from throwing when the
  // folder is gone or was never made.
  ~TempFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(wide_, ignored)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(wide_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder in the logic's form, as tests pass it to the platform.
  const std::string& dos() const { return dos_; }
  char letter() const { return dos_[0]; }
  // For example, a folder on drive c gives "c:\".
  std::string root() const { return std::string{letter(), ':', '\\'}; }
  // Joins with a backslash, so folder / "disk\\a.txt" reaches a file in a subfolder.
  std::string operator/(const std::string& name) const { return dos_ + "\\" + name; }
  // The same path as a wide string, for the Win32 calls made directly by the helpers.
  std::wstring WidePath(const std::string& name) const { return wide_ + L"\\" + Wide(name); }

  // The file is created or truncated with normal attributes and written first; other attributes
  // are applied afterwards, once the handle is closed.
  void Write(const std::string& name, const std::string& content,
             DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
    const HANDLE file = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_* inside this void helper returns from the helper only; the calling test carries on
    // with the failure recorded.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name << ": " << ::GetLastError();
    DWORD written = 0;
    // An empty content skips WriteFile, so empty files are made just by creating them.
    const BOOL wrote =
        content.empty() ||
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    ASSERT_TRUE(wrote) << name;
    if (attributes != FILE_ATTRIBUTE_NORMAL) {
      ASSERT_TRUE(::SetFileAttributesW(WidePath(name).c_str(), attributes)) << name;
      // Reading the attributes back checks that the file system kept each requested bit.
      ASSERT_EQ(::GetFileAttributesW(WidePath(name).c_str()) & attributes, attributes) << name;
    }
  }

  // Gives nullopt when the file cannot be opened, so a test can tell a missing file from an empty
  // one.
  std::optional<std::string> Read(const std::string& name) const {
    const HANDLE file = ::CreateFileW(WidePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    // Reads in 64 KiB chunks until ReadFile fails or returns zero bytes, which marks the end of
    // the file.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      content.append(buffer, got);
    }
    ::CloseHandle(file);
    return content;
  }

  bool Exists(const std::string& name) const {
    // True for directories too, since any name with attributes counts.
    return ::GetFileAttributesW(WidePath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  void MakeDirectory(const std::string& name) const {
    ASSERT_TRUE(::CreateDirectoryW(WidePath(name).c_str(), nullptr)) << name;
  }

  // The null creation and access pointers leave those times unchanged; only the last-write time is
  // set.
  void SetModified(const std::string& name, const FILETIME& time) const {
    const HANDLE file = ::CreateFileW(WidePath(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    const BOOL set = ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
    ASSERT_TRUE(set) << name;
  }

  // A file of this size whose data take no room: the size is all there is.
  void WriteSparse(const std::string& name, std::int64_t size) const {
    // The file is made sparse first, so extending it below takes no room on the drive; the control
    // call's result is not checked, and the size is set either way.
    const HANDLE file = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD ignored = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    // Moving the file pointer to the wanted size and setting the end there extends the file; with
    // size 5 GiB + 3 the file ends 3 bytes past 5 GiB.
    const BOOL sized = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    ASSERT_TRUE(sized) << name;
  }

  // The names the file system gives, in its order, as another reader of
  // the directory sees them.
  std::vector<std::string> NamesInDirectoryOrder() const {
    std::vector<std::string> names;
    // directory_iterator skips "." and "..", and it throws if the folder cannot be read.
    for (const auto& entry : std::filesystem::directory_iterator(wide_)) {
      names.push_back(Utf8(entry.path().filename().wstring()));
    }
    return names;
  }

 private:
  std::wstring wide_;
  std::string dos_;
};

// FirstFile must come first, and NextFile then continues that listing; an empty name marks the
// end, so the loop stops at the first empty name, whether or not an error came with it.
std::vector<std::string> Enumerate(Platform& platform, const std::string& pattern) {
  std::vector<std::string> names;
  for (EnumResult next = platform.FirstFile(pattern); !next.name.empty();
       next = platform.NextFile()) {
    names.push_back(next.name);
  }
  return names;
}

// A drive letter that leads nowhere on this machine.
char UnusedLetter() {
  // Bit i of the mask stands for the letter 'a' + i.
  const DWORD drives = ::GetLogicalDrives();
  // Searches down from z and stops at d, so a, b and c, the letters the platform treats specially,
  // are never returned.
  for (int i = 25; i >= 3; --i) {
    if ((drives & (DWORD{1} << i)) == 0) return static_cast<char>('a' + i);
  }
  ADD_FAILURE() << "every drive letter is in use";
  // After the failure is recorded, 'z' is returned so the calling test can still run to its end.
  return 'z';
}

// Each test gets its own new folder and a platform whose message box and help fail the test.
class WindowsPlatform : public ::testing::Test {
 protected:
  // The folder goes last: a listing the platform left open would keep it.
  TempFolder folder;
  // Declared after the folder, so it is destroyed before it: members go in reverse order of
  // declaration.
  TestPlatform platform;
};

// --- Enumeration ---------------------------------------------------------

TEST_F(WindowsPlatform, FirstFile_FolderOfMixedEntries_GivesOrdinaryFilesInTheFileSystemsOrder) {
  // Written out of alphabetical order, so a listing that sorted its names would not match the file
  // system's order.
  folder.Write("b.txt", "b");
  folder.Write("a.txt", "a");
  folder.Write("c.dat", "c");
  // Read-only and archive files count as ordinary; hidden and system files, and the directory
  // whose name matches the mask, must not be listed.
  folder.Write("READONLY.TXT", "r", FILE_ATTRIBUTE_READONLY);
  folder.Write("archived.txt", "z", FILE_ATTRIBUTE_ARCHIVE);
  folder.Write("hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  folder.Write("system.txt", "s", FILE_ATTRIBUTE_SYSTEM);
  folder.MakeDirectory("folder.txt");
  const std::vector<std::string> ordinary = {"b.txt", "a.txt", "c.dat", "READONLY.TXT",
                                             "archived.txt"};

  std::vector<std::string> expected;
  // The expected order is the file system's own listing, reduced to the five ordinary names.
  for (const std::string& name : folder.NamesInDirectoryOrder()) {
    if (std::find(ordinary.begin(), ordinary.end(), name) != ordinary.end())
      expected.push_back(name);
  }
  // This makes sure all five names were found before their order is compared.
  ASSERT_THAT(expected, UnorderedElementsAreArray(ordinary));
  EXPECT_THAT(Enumerate(platform, folder / "*.*"), ElementsAreArray(expected));
}

TEST_F(WindowsPlatform, FirstFile_MissingFolder_FailsWithPathNotFound) {
  // The folder part of the pattern is missing, so the error is path-not-found rather than
  // file-not-found.
  const EnumResult first = platform.FirstFile(folder / "missing\\*.*");
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.error, err::kPathNotFound);
  // A NextFile after a failed FirstFile also ends at once, with an empty name.
  EXPECT_EQ(platform.NextFile().name, "");
}

TEST_F(WindowsPlatform, FirstFile_DriveWithoutVolume_FailsWithDiskNotReady) {
  // A letter with no drive behind it is reported as a disk not ready, as a drive without a
  // diskette would be.
  const EnumResult first = platform.FirstFile(std::string{UnusedLetter(), ':', '\\'} + "*.*");
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.error, err::kDiskNotReady);
}

TEST_F(WindowsPlatform, FirstFile_NamesBeyondAscii_ComeBackAsUtf8ThatFindsTheFileAgain) {
  const std::string name =
      "\xc3\x9c"
      "bung \xc2\xbd \xe6\x97\xa5\xe6\x9c\xac.txt";  // Übung ½ 日本
  folder.Write(name, "12345");
  // The listed name must equal the UTF-8 bytes written, and that name must then reach the file
  // again, here through FileSize, which finds its 5 bytes.
  EXPECT_THAT(Enumerate(platform, folder / "*.txt"), ElementsAreArray({name}));
  EXPECT_EQ(platform.FileSize(folder / name).size, 5);
}

struct MaskCase {
  const char* mask;
  std::vector<std::string> matches;
};

// gtest prints the mask to name each case in its output.
std::ostream& operator<<(std::ostream& out, const MaskCase& c) { return out << c.mask; }

class WindowsMasks : public WindowsPlatform, public ::testing::WithParamInterface<MaskCase> {};

// The program's own mask rules, not the system's: the system would also
// match "notes.txtx" by "*.txt" through its short name NOTES~1.TXT.
TEST_P(WindowsMasks, FirstFile_Mask_FindsExactlyTheNamesItMatches) {
  // Each file holds its own name; only the names matter to the masks.
  for (const char* name : {"REPORT.TXT", "notes.txt", "readme", "data.tar.gz", "notes.txtx"}) {
    folder.Write(name, name);
  }
  // Order is not checked here; only which names match.
  EXPECT_THAT(Enumerate(platform, folder / GetParam().mask),
              UnorderedElementsAreArray(GetParam().matches));
}

INSTANTIATE_TEST_SUITE_P(
    Masks, WindowsMasks,
    ::testing::Values(
        MaskCase{"*.*", {"REPORT.TXT", "notes.txt", "readme", "data.tar.gz", "notes.txtx"}},
        MaskCase{"*", {"REPORT.TXT", "notes.txt", "readme", "data.tar.gz", "notes.txtx"}},
        MaskCase{"*.txt", {"REPORT.TXT", "notes.txt"}}, MaskCase{"?????.TXT", {"notes.txt"}},
        MaskCase{"readme.*", {"readme"}}, MaskCase{"*.gz", {"data.tar.gz"}},
        MaskCase{"nothing*", {}}));

// --- Sizes ---------------------------------------------------------------

TEST_F(WindowsPlatform, FileSize_FileOver4GiB_IsItsFull64BitSizeEveryWayItIsAsked) {
  // 5 GiB plus 3 is 5,368,709,123 bytes, above 4,294,967,296 (2^32), so the high 32 bits of the
  // size are not zero and a 32-bit size would be wrong.
  constexpr std::int64_t kSize = (std::int64_t{5} << 30) + 3;
  folder.WriteSparse("big.bin", kSize);

  // The size is checked three ways: from the path alone, again after a listing of the file is
  // open, and in a directory listing.
  EXPECT_EQ(platform.FileSize(folder / "big.bin").size, kSize);
  // The file must be listed before the size is asked again, so the second FileSize call happens
  // while that listing is open.
  ASSERT_EQ(platform.FirstFile(folder / "*.bin").name, "big.bin");
  EXPECT_EQ(platform.FileSize(folder / "big.bin").size, kSize);  // from the listing
  const DirectoryListing listing = platform.ListDirectory(folder.dos());
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].size, kSize);
}

TEST_F(WindowsPlatform, FileSize_NoSuchFileOrNotAFile_FailsWithFileNotFound) {
  folder.MakeDirectory("sub");
  // A missing file, a file in a missing folder, a directory and a drive root with a trailing
  // backslash are all reported as file-not-found; unlike FirstFile, a missing folder does not give
  // path-not-found here.
  for (const std::string& path :
       {folder / "missing.txt", folder / "missing\\x.txt", folder / "sub", folder.dos() + "\\"}) {
    EXPECT_EQ(platform.FileSize(path).error, err::kFileNotFound) << path;
  }
}

TEST_F(WindowsPlatform, FileSize_OrdinaryFile_GivesSizeAndModificationTime) {
  folder.Write("a.txt", "hello");
  folder.SetModified("a.txt", kOldTime);
  const SizeResult size = platform.FileSize(folder / "a.txt");
  EXPECT_EQ(size.error, err::kNone);
  EXPECT_EQ(size.size, 5);
  // The platform reports times as nanoseconds since 1970, so the expected value goes through the
  // same conversion.
  EXPECT_EQ(size.modified, Nanoseconds(kOldTime));
}

// --- Copy ----------------------------------------------------------------

TEST_F(WindowsPlatform, CopyFile_NewName_CopiesTheBytesAndKeepsTheModificationTime) {
  std::string content(200'000, '\0');
  // The i / 251 term shifts the bytes as i grows, so blocks that land at the wrong offset do not
  // match the source.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  folder.Write("source.bin", content);
  folder.SetModified("source.bin", kOldTime);
  folder.MakeDirectory("disk");

  // Taken before the copy, so the entry's change time must be at or after it.
  const std::int64_t before = platform.Now();
  const Outcome copied =
      platform.CopyFile(folder / "source.bin", folder / "disk\\source.bin", CopyMode::NewFileOnly);
  ASSERT_TRUE(copied.ok()) << copied.reason;

  EXPECT_EQ(folder.Read("disk\\source.bin"), content);
  // The CRC the platform keeps for the last copy must be the CRC of the bytes copied.
  EXPECT_EQ(platform.LastCopyCrc32(), Crc32Of(content)) << "the CRC the summary and list show";
  // The copy keeps the source's modification time rather than getting the time of the copy.
  EXPECT_EQ(platform.FileSize(folder / "disk\\source.bin").modified, Nanoseconds(kOldTime));
  // The entry shows when it was written, though its modification time is old.
  const DirectoryListing listing = platform.ListDirectory(folder / "disk");
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].modified, Nanoseconds(kOldTime));
  // changed is the time the entry was written, which the copy cannot set back.
  EXPECT_GE(listing.entries[0].changed, before);
  // The drive is flushed before verifying, so the comparison reads what was written out.
  EXPECT_TRUE(platform.FlushDrive(folder.root()).ok());
  EXPECT_TRUE(platform.VerifyCopy(folder / "source.bin", folder / "disk\\source.bin").ok());
}

TEST_F(WindowsPlatform, CopyFile_NewFileOnlyOntoAnExistingFile_FailsAndKeepsThatFile) {
  folder.Write("source.txt", "new content");
  folder.Write("there.txt", "what was there");
  // A first, successful copy leaves a CRC behind, so the failed copy after it has one to clear.
  ASSERT_TRUE(
      platform.CopyFile(folder / "source.txt", folder / "first.txt", CopyMode::NewFileOnly).ok());
  const Outcome copied =
      platform.CopyFile(folder / "source.txt", folder / "there.txt", CopyMode::NewFileOnly);
  EXPECT_EQ(copied.error, err::kFileAlreadyExists);
  // A failed copy must not truncate or overwrite the file already there.
  EXPECT_EQ(folder.Read("there.txt"), "what was there");
  EXPECT_EQ(platform.LastCopyCrc32(), std::nullopt) << "no CRC of an earlier copy";
}

TEST_F(WindowsPlatform, CopyFile_NewFileOnlyOntoANameThatDiffersInCase_FailsAndKeepsThatFile) {
  folder.Write("source.txt", "new content");
  folder.Write("THERE.TXT", "what was there");
  // File names do not depend on case on this system, so "there.txt" names THERE.TXT and the copy
  // must fail the same way.
  EXPECT_EQ(
      platform.CopyFile(folder / "source.txt", folder / "there.txt", CopyMode::NewFileOnly).error,
      err::kFileAlreadyExists);
  EXPECT_EQ(folder.Read("THERE.TXT"), "what was there");
}

TEST_F(WindowsPlatform, CopyFile_MayReplaceOntoAnEarlierPartialCopy_ReplacesIt) {
  folder.Write("source.txt", "the whole file");
  // A shorter file standing for a copy broken off partway; replacing it must leave exactly the
  // source's bytes, with no tail left over.
  folder.Write("copy.txt", "the wh");
  const Outcome copied =
      platform.CopyFile(folder / "source.txt", folder / "copy.txt", CopyMode::MayReplace);
  ASSERT_TRUE(copied.ok()) << copied.reason;
  EXPECT_EQ(folder.Read("copy.txt"), "the whole file");
}

TEST_F(WindowsPlatform, CopyFile_OntoItself_FailsAndKeepsTheFile) {
  folder.Write("a.txt", "precious");
  // In either mode, a destination that differs from the source only in case is the source itself,
  // and copying must neither succeed nor truncate it.
  for (const CopyMode mode : {CopyMode::NewFileOnly, CopyMode::MayReplace}) {
    EXPECT_FALSE(platform.CopyFile(folder / "a.txt", folder / "A.TXT", mode).ok());
    EXPECT_EQ(folder.Read("a.txt"), "precious");
  }
}

TEST_F(WindowsPlatform, CopyFile_SourceMissing_FailsWithFileNotFoundAndWritesNothing) {
  const Outcome copied =
      platform.CopyFile(folder / "missing.txt", folder / "copy.txt", CopyMode::NewFileOnly);
  EXPECT_EQ(copied.error, err::kFileNotFound);
  // No empty destination is left behind when the source cannot be opened.
  EXPECT_FALSE(folder.Exists("copy.txt"));
}

TEST_F(WindowsPlatform, CopyFile_DestinationFolderMissing_FailsWithPathNotFound) {
  folder.Write("a.txt", "a");
  // A missing destination folder is a path error, not a file error.
  EXPECT_EQ(
      platform.CopyFile(folder / "a.txt", folder / "missing\\a.txt", CopyMode::NewFileOnly).error,
      err::kPathNotFound);
}

TEST_F(WindowsPlatform, VerifyCopy_CopyDiffersOrIsShort_FailsWithDeviceIo) {
  std::string content(150'000, 'v');
  folder.Write("source.bin", content);
  folder.Write("same.bin", content);
  // One byte late in the file differs, so the whole length must be compared, not only its start.
  content[140'000] = 'w';
  folder.Write("changed.bin", content);
  folder.Write("short.bin", content.substr(0, 100'000));

  // Four cases: an equal copy passes; a changed byte and a copy cut at 100,000 bytes both fail
  // with a device I/O error; a missing copy fails with file-not-found.
  EXPECT_TRUE(platform.VerifyCopy(folder / "source.bin", folder / "same.bin").ok());
  EXPECT_EQ(platform.VerifyCopy(folder / "source.bin", folder / "changed.bin").error,
            err::kDeviceIo);
  EXPECT_EQ(platform.VerifyCopy(folder / "source.bin", folder / "short.bin").error, err::kDeviceIo);
  EXPECT_EQ(platform.VerifyCopy(folder / "source.bin", folder / "missing.bin").error,
            err::kFileNotFound);
}

// --- Parts of a large file -----------------------------------------------

std::string PatternBytes(std::size_t size) {
  // The i / 509 term shifts the bytes as i grows, so a part taken from the wrong offset reads back
  // different.
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 13 + i / 509);
  return content;
}

struct RangeCase {
  const char* where;
  std::int64_t offset;
  std::int64_t length;
};
// gtest prints the case's name in place of its raw bytes.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.where; }

class WindowsPartCopy : public WindowsPlatform, public ::testing::WithParamInterface<RangeCase> {};

// A part holds exactly its bytes of the source, with their CRC, and the
// source's modification time; it reads back equal to its range and to no
// other, nor when it is longer or shorter than the range.
TEST_P(WindowsPartCopy, CopiesItsBytesWithTheirCrcAndReadsBackEqualToThemAlone) {
  // The four ranges cover the start, a middle range with odd ends, the last bytes and the whole
  // file; Middle ends at 170,001, where Last begins, and Last ends at 300,000.
  const RangeCase& c = GetParam();
  const std::string content = PatternBytes(300'000);
  folder.Write("big.bin", content);
  folder.SetModified("big.bin", kOldTime);
  folder.MakeDirectory("disk");
  const ByteRange range{c.offset, c.length};
  // Upper-case part names, as written to a diskette.
  const std::string part = folder / "disk\\BIG.001";

  const PartCopy copied =
      platform.CopyFilePart(folder / "big.bin", range, part, CopyMode::NewFileOnly);
  ASSERT_TRUE(copied.outcome.ok()) << copied.outcome.reason;

  const std::string expected =
      content.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.length));
  EXPECT_TRUE(folder.Read("disk\\BIG.001") == expected);
  EXPECT_EQ(copied.crc32, Crc32Of(expected));
  // The part takes the whole source's modification time, not the time it was written.
  EXPECT_EQ(platform.FileSize(part).modified, Nanoseconds(kOldTime));
  // Only the source and the disk folder remain in the folder, so the part copy leaves no other
  // file beside them.
  EXPECT_THAT(folder.NamesInDirectoryOrder(), UnorderedElementsAreArray({"big.bin", "disk"}));
  EXPECT_TRUE(platform.FlushDrive(folder.root()).ok());
  EXPECT_TRUE(platform.VerifyCopyPart(folder / "big.bin", range, part).ok());

  // The range moved by one byte: offset 0 goes to 1, any other offset goes back by one; the bytes
  // then differ, so the part must fail to verify.
  const ByteRange shifted{c.offset == 0 ? 1 : c.offset - 1, c.length};
  EXPECT_EQ(platform.VerifyCopyPart(folder / "big.bin", shifted, part).error, err::kDeviceIo);
  // A range one byte shorter than the part must fail, which means the comparison also checks the
  // part's length.
  if (c.length > 0) {
    EXPECT_EQ(platform.VerifyCopyPart(folder / "big.bin", {c.offset, c.length - 1}, part).error,
              err::kDeviceIo);
  }
  // A range one byte longer must fail too; this is only possible where the range ends before the
  // source does, so Last and Whole skip it.
  if (c.offset + c.length < 300'000) {
    EXPECT_EQ(platform.VerifyCopyPart(folder / "big.bin", {c.offset, c.length + 1}, part).error,
              err::kDeviceIo);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, WindowsPartCopy,
    ::testing::Values(RangeCase{"First", 0, 100'000}, RangeCase{"Middle", 100'000, 70'001},
                      RangeCase{"Last", 170'001, 129'999}, RangeCase{"Whole", 0, 300'000}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.where; });

TEST_F(WindowsPlatform, CopyFilePart_RangePastTheSourcesEndOrNameTaken_FailsAndWritesNothing) {
  folder.Write("big.bin", PatternBytes(50'000));
  folder.Write("TAKEN.001", "what was there");
  // 40,000 + 10,001 is 50,001, one byte past the 50,000-byte source, so the part cannot be filled
  // and the copy fails with a device I/O error before any part file is left.
  EXPECT_EQ(platform
                .CopyFilePart(folder / "big.bin", {40'000, 10'001}, folder / "BIG.001",
                              CopyMode::NewFileOnly)
                .outcome.error,
            err::kDeviceIo);
  EXPECT_FALSE(folder.Exists("BIG.001"));
  // "taken.001" names TAKEN.001 when case is ignored, so the copy is refused and the file there
  // keeps its content.
  EXPECT_EQ(
      platform
          .CopyFilePart(folder / "big.bin", {0, 1000}, folder / "taken.001", CopyMode::NewFileOnly)
          .outcome.error,
      err::kFileAlreadyExists);
  EXPECT_EQ(folder.Read("TAKEN.001"), "what was there");
  // A missing source gives file-not-found, and no MISSING.001 is made.
  EXPECT_EQ(platform
                .CopyFilePart(folder / "missing.bin", {0, 10}, folder / "MISSING.001",
                              CopyMode::NewFileOnly)
                .outcome.error,
            err::kFileNotFound);
  // The final listing shows that none of the three failures left a file behind.
  EXPECT_THAT(folder.NamesInDirectoryOrder(), UnorderedElementsAreArray({"big.bin", "TAKEN.001"}));
}

TEST_F(WindowsPlatform, WriteNewFile_WritesTheTextOnceAndNeverOverAnotherFile) {
  // CR LF line ends, as in a DOS batch file; the bytes must be written as given.
  const std::string text = "@ECHO OFF\r\nECHO joined\r\n";
  const Outcome written = platform.WriteNewFile(folder / "GAME.BAT", text);
  ASSERT_TRUE(written.ok()) << written.reason;
  EXPECT_EQ(folder.Read("GAME.BAT"), text);
  // "game.bat" names GAME.BAT when case is ignored, so the second write is refused.
  EXPECT_EQ(platform.WriteNewFile(folder / "game.bat", "other").error, err::kFileAlreadyExists);
  EXPECT_EQ(folder.Read("GAME.BAT"), text);
  // Only the first name exists; the refused write made no second file.
  EXPECT_THAT(folder.NamesInDirectoryOrder(), ElementsAreArray({"GAME.BAT"}));
}

// --- Reading a file whole (the diskette drive's way back) -----------------

TEST_F(WindowsPlatform, ReadWholeFile_GivesEveryByteUnderAnyName) {
  // Same pattern as PatternBytes, with every byte value present.
  std::string binary(150'000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 13 + i / 509);
  // A binary part file, a name beyond ASCII, an empty file, and a long name holding 1 MiB plus
  // three bytes, so reads that stop early or cut the name would show.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"GAME.001", binary},
      {"Ünïcode name.txt", "accents\r\n"},
      {"empty.txt", ""},
      {"A name much longer than thirteen characters.data", std::string(1 << 20, 'x') + "end"}};
  for (const auto& [name, content] : files) folder.Write(name, content);

  for (const auto& [name, content] : files) {
    const FileRead read = platform.ReadWholeFile(folder / name);
    ASSERT_TRUE(read.outcome.ok()) << name << ": " << read.outcome.reason;
    // The size is checked on its own first, so a short read reports its length instead of two
    // large strings.
    EXPECT_EQ(read.bytes.size(), content.size()) << name;
    EXPECT_TRUE(read.bytes == content) << name;
  }
}

TEST_F(WindowsPlatform, ReadWholeFile_MissingFileFolderOrBadName_FailsWithNoBytes) {
  folder.MakeDirectory("sub");
  // A directory given with or without a trailing backslash is not a file, and a name holding a
  // wildcard is a bad name rather than a missing one.
  const std::vector<std::pair<std::string, int>> cases = {
      {folder / "missing.txt", err::kFileNotFound},
      {folder / "sub", err::kFileNotFound},
      {folder / "sub\\", err::kFileNotFound},
      {folder / "what?.txt", err::kBadFileName}};
  for (const auto& [path, error] : cases) {
    const FileRead read = platform.ReadWholeFile(path);
    EXPECT_EQ(read.outcome.error, error) << path;
    // Failed reads return no bytes at all.
    EXPECT_TRUE(read.bytes.empty()) << path;
  }
}

// --- Delete --------------------------------------------------------------

TEST_F(WindowsPlatform, DeleteFile_ExactName_DeletesThatFileAlone) {
  folder.Write("a.txt", "a");
  folder.Write("ab.txt", "ab");
  folder.Write("data", "d");
  folder.MakeDirectory("sub");

  // Never a pattern, and never a neighbour that an ordinary Win32 path
  // would reach by dropping a trailing dot.
  EXPECT_EQ(platform.DeleteFile(folder / "a?.txt").error, err::kBadFileName);
  EXPECT_EQ(platform.DeleteFile(folder / "*.txt").error, err::kBadFileName);
  // The trailing dot must keep the name apart from "data"; the platform reports not-found rather
  // than deleting that file.
  EXPECT_EQ(platform.DeleteFile(folder / "data.").error, err::kFileNotFound);
  // A directory, and the folder given with a trailing backslash, are not files and are not
  // deleted.
  EXPECT_EQ(platform.DeleteFile(folder / "sub").error, err::kFileNotFound);
  EXPECT_EQ(platform.DeleteFile(folder.dos() + "\\").error, err::kFileNotFound);
  // None of the refused calls removed anything.
  EXPECT_TRUE(folder.Exists("a.txt") && folder.Exists("ab.txt") && folder.Exists("data") &&
              folder.Exists("sub"));

  EXPECT_TRUE(platform.DeleteFile(folder / "a.txt").ok());
  EXPECT_FALSE(folder.Exists("a.txt"));
  EXPECT_TRUE(folder.Exists("ab.txt") && folder.Exists("data"));
  // A second delete of the same name finds nothing.
  EXPECT_EQ(platform.DeleteFile(folder / "a.txt").error, err::kFileNotFound);
}

TEST_F(WindowsPlatform, DeleteFiles_Mask_DeletesMatchingOrdinaryFilesAndKeepsTheRest) {
  folder.Write("one.txt", "1");
  folder.Write("two.TXT", "2");
  folder.Write("keep.dat", "k");
  // A hidden file and a directory both match "*.txt" but are not ordinary files, so they must
  // survive.
  folder.Write("hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  folder.MakeDirectory("dir.txt");

  // Names are matched without regard to case, so two.TXT goes as well.
  EXPECT_TRUE(platform.DeleteFiles(folder / "*.txt").ok());
  EXPECT_FALSE(folder.Exists("one.txt"));
  EXPECT_FALSE(folder.Exists("two.TXT"));
  EXPECT_TRUE(folder.Exists("keep.dat"));
  EXPECT_TRUE(folder.Exists("hidden.txt"));
  EXPECT_TRUE(folder.Exists("dir.txt"));
  // Once nothing matches, the same mask fails with file-not-found.
  EXPECT_EQ(platform.DeleteFiles(folder / "*.txt").error, err::kFileNotFound);
}

// --- Directories, volumes and drives -------------------------------------

TEST_F(WindowsPlatform, SameDirectory_OneDirectoryWrittenSeveralWays_IsTheSame) {
  folder.MakeDirectory("sub");
  folder.Write("file.txt", "f");
  // The same path in upper case, drive letter included.
  std::string upper = folder.dos();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  EXPECT_TRUE(platform.SameDirectory(folder.dos(), folder.dos()));
  // Case, a trailing backslash and a "sub\.." step all name the same directory.
  EXPECT_TRUE(platform.SameDirectory(folder.dos(), upper));
  EXPECT_TRUE(platform.SameDirectory(folder.dos(), folder.dos() + "\\"));
  EXPECT_TRUE(platform.SameDirectory(folder.dos(), folder / "sub\\.."));
  // A subdirectory is a different directory.
  EXPECT_FALSE(platform.SameDirectory(folder.dos(), folder / "sub"));
  // A file is not a directory, even compared with itself, and a missing path is not the same as
  // itself.
  EXPECT_FALSE(platform.SameDirectory(folder / "file.txt", folder / "file.txt"));
  EXPECT_FALSE(platform.SameDirectory(folder / "missing", folder / "missing"));
}

TEST_F(WindowsPlatform, SameVolume_FilesOfOneDriveAndOfNone_AreToldApart) {
  folder.Write("a.txt", "a");
  folder.MakeDirectory("sub");
  EXPECT_TRUE(platform.SameVolume(folder / "a.txt", folder / "sub"));
  // A drive letter with no volume shares no volume with the temporary folder's drive.
  EXPECT_FALSE(platform.SameVolume(folder / "a.txt", std::string{UnusedLetter(), ':', '\\'}));
}

TEST_F(WindowsPlatform, QueryRawDiskSpace_TemporaryFoldersDrive_GivesItsSizeAndFreeSpace) {
  const RawDiskSpace raw = platform.QueryRawDiskSpace(folder.root());
  ASSERT_TRUE(raw.ok);
  const std::filesystem::space_info space = std::filesystem::space(Wide(folder.dos()));
  // Bytes per cluster: sectors per cluster times bytes per sector.
  const std::uint64_t cluster = raw.sectorsPerCluster * raw.bytesPerSector;
  ASSERT_GT(cluster, 0u);
  // The total cluster count times the cluster size must equal the capacity std::filesystem
  // reports.
  EXPECT_EQ(raw.totalClusters * cluster, space.capacity);
  // Others may write to that drive meanwhile.
  const std::uint64_t free = raw.freeClusters * cluster;
  // 256 MiB of slack on each side lets free space change while the two queries run.
  const std::uint64_t slack = std::uint64_t{256} << 20;
  EXPECT_LE(free, space.available + slack);
  EXPECT_GE(free + slack, space.available);
  EXPECT_FALSE(platform.QueryRawDiskSpace(std::string{UnusedLetter(), ':', '\\'}).ok);
}

TEST_F(WindowsPlatform, QueryDrive_DrivesThatAreThereAndThatAreNot) {
  const DriveStatus here = platform.QueryDrive(folder.root());
  // The temporary folder's drive is neither a diskette nor missing, so it is reported as Other,
  // with a medium, and files can be written to it.
  EXPECT_EQ(here.kind, DriveKind::Other);
  EXPECT_TRUE(here.hasMedium);
  EXPECT_TRUE(here.writable.ok()) << here.writable.reason;

  const DriveStatus nowhere = platform.QueryDrive(std::string{UnusedLetter(), ':', '\\'});
  EXPECT_FALSE(nowhere.hasMedium);
  // A letter with no volume has no medium, and writing to it would fail with disk-not-ready.
  EXPECT_EQ(nowhere.writable.error, err::kDiskNotReady);

  // The letters a and b are reported as diskette drives whether or not a drive is there, and
  // without regard to case.
  for (const char* diskette : {"a:\\", "B:\\"}) {
    EXPECT_EQ(platform.QueryDrive(diskette).kind, DriveKind::Diskette) << diskette;
  }
}

TEST_F(WindowsPlatform, Drives_ListsEveryLetterInUseAndNoOther) {
  const DWORD inUse = ::GetLogicalDrives();
  std::vector<char> expected;
  // Bit i of the mask stands for the letter 'a' + i, so the expected letters come out in
  // alphabetical order.
  for (int i = 0; i < 26; ++i) {
    if ((inUse & (DWORD{1} << i)) != 0) expected.push_back(static_cast<char>('a' + i));
  }
  std::vector<char> letters;
  for (const DriveEntry& drive : platform.Drives()) {
    // Each entry's text starts with a letter and a colon; only the letter is compared.
    ASSERT_GE(drive.text.size(), 2u);
    EXPECT_EQ(drive.text[1], ':') << drive.text;
    letters.push_back(drive.text[0]);
  }
  EXPECT_THAT(letters, ElementsAreArray(expected));
  // The drive of the temporary folder must be among them.
  EXPECT_NE(std::find(letters.begin(), letters.end(), folder.letter()), letters.end());
}

TEST_F(WindowsPlatform, DriveCurrentDirectory_WorkingDirectoryOnThatDrive_IsGiven) {
  // The process's working directory is saved and put back before any check, so a failure here
  // cannot change the directory other tests run in.
  wchar_t saved[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryW(MAX_PATH + 1, saved);
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(folder.dos()).c_str()));
  const std::optional<std::string> current =
      platform.DriveCurrentDirectory(std::string{folder.letter(), ':'});
  ::SetCurrentDirectoryW(saved);
  // The directory is given in the logic's form, with the lower-case drive letter, exactly as dos()
  // holds it.
  EXPECT_EQ(current, folder.dos());
  // A drive with no volume has no current directory.
  EXPECT_EQ(platform.DriveCurrentDirectory(std::string{UnusedLetter(), ':'}), std::nullopt);
}

TEST_F(WindowsPlatform, FlushDrive_AfterCopiesAndAfterOneWasDeleted_Succeeds) {
  folder.Write("a.txt", "a");
  ASSERT_TRUE(platform.CopyFile(folder / "a.txt", folder / "b.txt", CopyMode::NewFileOnly).ok());
  ASSERT_TRUE(platform.CopyFile(folder / "a.txt", folder / "c.txt", CopyMode::NewFileOnly).ok());
  // The flush must still succeed after one of the copied files has been deleted.
  ASSERT_TRUE(platform.DeleteFile(folder / "b.txt").ok());
  const Outcome flushed = platform.FlushDrive(folder.root());
  EXPECT_TRUE(flushed.ok()) << flushed.reason;
  // Flushing a drive with no volume gives disk-not-ready.
  EXPECT_EQ(platform.FlushDrive(std::string{UnusedLetter(), ':', '\\'}).error, err::kDiskNotReady);
}

TEST_F(WindowsPlatform, MakeDiskette_AnyDriveOfThisSystem_Fails) {
  // Neither drive a: nor the temporary folder's drive can be made into a diskette.
  EXPECT_FALSE(platform.MakeDiskette("a:\\", "").outcome.ok());
  EXPECT_FALSE(platform.MakeDiskette(folder.root(), "").outcome.ok());
}

TEST_F(WindowsPlatform, ListDirectory_MixedEntries_MarksOrdinaryFilesWithSizes) {
  folder.Write("plain.txt", "12345");
  folder.Write("hidden.txt", "h", FILE_ATTRIBUTE_HIDDEN);
  folder.MakeDirectory("sub");
  // The listing holds every entry, hidden files and directories included, and marks only plain
  // files as ordinary.
  const DirectoryListing listing = platform.ListDirectory(folder.dos());
  ASSERT_EQ(listing.error, err::kNone);
  std::vector<std::string> ordinary;
  std::vector<std::string> all;
  for (const DirectoryEntry& entry : listing.entries) {
    all.push_back(entry.name);
    if (entry.ordinaryFile) ordinary.push_back(entry.name);
    if (entry.name == "plain.txt") {
      // The size of the ordinary file is given in its entry.
      EXPECT_EQ(entry.size, 5);
    }
  }
  EXPECT_THAT(all, UnorderedElementsAreArray({"plain.txt", "hidden.txt", "sub"}));
  EXPECT_THAT(ordinary, ElementsAreArray({"plain.txt"}));
  // A missing folder gives no entries and a path-not-found error.
  EXPECT_THAT(platform.ListDirectory(folder / "missing").entries, IsEmpty());
  EXPECT_EQ(platform.ListDirectory(folder / "missing").error, err::kPathNotFound);
}

TEST_F(WindowsPlatform, AppDirectory_HoldsThisTestProgram) {
  const std::string directory = platform.AppDirectory();
  ASSERT_FALSE(directory.empty());
  // The directory is given without a trailing backslash, so appending "\name" gives a valid path.
  EXPECT_NE(directory.back(), '\\');
  // The test program lies in that directory and is not empty.
  EXPECT_GT(platform.FileSize(directory + "\\vantrel_windows_platform_tests.exe").size, 0);
}

// --- A diskette ----------------------------------------------------------

// The root of a drive whose volume has the room of a formatted 1.44 MB
// diskette, named by VANTREL_TEST_DISKETTE (a:); scripts/test-windows.sh
// mounts one and gives it that letter. Empty (and a test failure saying so)
// without one.
std::string DisketteRoot() {
  // Room for a drive name and its terminator; a longer value does not fit.
  wchar_t value[8] = {};
  // Returns 0 when the variable is missing, the length without the terminator when it fits, and
  // the size it needs when it does not, so a value of 8 or more did not fit.
  const DWORD length = ::GetEnvironmentVariableW(L"VANTREL_TEST_DISKETTE", value, 8);
  // The value must have at least two characters, with a colon second, as "a:" does.
  if (length < 2 || length >= 8 || value[1] != L':') {
    ADD_FAILURE() << "VANTREL_TEST_DISKETTE names no diskette drive: run these tests through "
                     "scripts/test-windows.sh, which provides one";
    return {};
  }
  // Only the letter and the colon are kept; for "a:" the root is "a:\".
  return Utf8(std::wstring(value, 2)) + "\\";
}

class WindowsDiskette : public WindowsPlatform {
 protected:
  // Every diskette test needs a mounted drive and starts from an empty diskette, so the room left
  // is known and files from earlier runs cannot change the result.
  void SetUp() override {
    root = DisketteRoot();
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(platform.ListDirectory(root).entries.empty()) << "the diskette is not empty";
  }
  void TearDown() override {
    // Clears the diskette for the next test; when SetUp found no drive there is nothing to clear,
    // and the result of the deletion is not checked.
    if (!root.empty()) platform.DeleteFiles(root + "*.*");
  }
  std::string root;
};

TEST_F(WindowsDiskette, QueryDrive_DisketteInTheDrive_IsADisketteThatTakesFiles) {
  const DriveStatus status = platform.QueryDrive(root);
  EXPECT_EQ(status.kind, DriveKind::Diskette);
  EXPECT_TRUE(status.hasMedium);
  EXPECT_TRUE(status.writable.ok()) << status.writable.reason;
  const RawDiskSpace raw = platform.QueryRawDiskSpace(root);
  ASSERT_TRUE(raw.ok);
  // Total room in bytes: clusters times sectors per cluster times bytes per sector.
  const std::uint64_t total = raw.totalClusters * raw.sectorsPerCluster * raw.bytesPerSector;
  // Between 1,440,000 and 1,474,560 bytes (1440 × 1024), the range the room of a formatted 1.44 MB
  // diskette must fall in.
  EXPECT_GE(total, 1'440'000u);
  EXPECT_LE(total, 1'474'560u);
}

// The diskette fills up in the middle of a file: the copy fails with "disk
// full", the part written goes, and the files before it stay whole.
TEST_F(WindowsDiskette, CopyFile_DisketteFillsUpHalfway_FailsWithDiskFullAndLeavesNoPart) {
  // Two files of 1,000,000 bytes each: together they cannot fit in at most 1,474,560 bytes, so the
  // first fits and the second runs out of room partway.
  folder.Write("first.bin", std::string(1'000'000, 'f'));
  folder.Write("second.bin", std::string(1'000'000, 's'));
  ASSERT_TRUE(
      platform.CopyFile(folder / "first.bin", root + "FIRST.BIN", CopyMode::NewFileOnly).ok());

  const Outcome second =
      platform.CopyFile(folder / "second.bin", root + "SECOND.BIN", CopyMode::NewFileOnly);
  // Running out of room must be reported as disk-full, not as a general I/O error.
  EXPECT_EQ(second.error, err::kDiskFull) << second.reason;

  std::vector<std::string> names;
  for (const DirectoryEntry& entry : platform.ListDirectory(root).entries) {
    names.push_back(entry.name);
  }
  // The part of SECOND.BIN that was written is removed; only FIRST.BIN is listed.
  EXPECT_THAT(names, ElementsAreArray({"FIRST.BIN"}));
  const Outcome flushed = platform.FlushDrive(root);
  EXPECT_TRUE(flushed.ok()) << flushed.reason;
  // The flush and the verify show the earlier file is still whole after the failed copy.
  EXPECT_TRUE(platform.VerifyCopy(folder / "first.bin", root + "FIRST.BIN").ok());
}

// A part larger than the room left: "disk full", as the run expects to move
// the part to the next diskette, and nothing of it stays.
TEST_F(WindowsDiskette, CopyFilePart_DisketteFillsUpHalfway_FailsWithDiskFullAndLeavesNoPart) {
  // Two parts of 1,000,000 bytes from a 2,000,000-byte source; the second cannot fit beside the
  // first.
  folder.Write("big.bin", PatternBytes(2'000'000));
  const PartCopy first = platform.CopyFilePart(folder / "big.bin", {0, 1'000'000}, root + "BIG.001",
                                               CopyMode::NewFileOnly);
  ASSERT_TRUE(first.outcome.ok()) << first.outcome.reason;
  const PartCopy second = platform.CopyFilePart(folder / "big.bin", {1'000'000, 1'000'000},
                                                root + "BIG.002", CopyMode::NewFileOnly);
  // The part copy must also fail with disk-full.
  EXPECT_EQ(second.outcome.error, err::kDiskFull) << second.outcome.reason;
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : platform.ListDirectory(root).entries) {
    names.push_back(entry.name);
  }
  // The part written of BIG.002 is removed, and BIG.001 is listed alone.
  EXPECT_THAT(names, ElementsAreArray({"BIG.001"}));
  EXPECT_TRUE(platform.FlushDrive(root).ok());
  // The first part still reads back equal to its range.
  EXPECT_TRUE(platform.VerifyCopyPart(folder / "big.bin", {0, 1'000'000}, root + "BIG.001").ok());
}

TEST(WindowsPaths, NativeAndDosPaths_TranslateBothWays) {
  // No folder is needed: path translation touches no file.
  TestPlatform platform;
  // To native form: the drive letter becomes upper case and backslashes become slashes, so
  // "c:\Users\ann" gives "C:/Users/ann".
  EXPECT_EQ(platform.ToNativePath("c:\\Users\\ann"), "C:/Users/ann");
  EXPECT_EQ(platform.ToNativePath("a:\\"), "A:/");
  // A bare drive letter becomes that drive's root.
  EXPECT_EQ(platform.ToNativePath("a:"), "A:/");
  // A UNC path has no drive letter and has no native form.
  EXPECT_EQ(platform.ToNativePath("\\\\server\\share"), std::nullopt);
  // Back to DOS form: the letter becomes lower case and slashes become backslashes.
  EXPECT_EQ(platform.ToDosPath("C:/Users/ann"), "c:\\Users\\ann");
  // A trailing slash is dropped, except at the root, where "C:/" gives "c:\".
  EXPECT_EQ(platform.ToDosPath("C:/Users/ann/"), "c:\\Users\\ann");
  EXPECT_EQ(platform.ToDosPath("C:/"), "c:\\");
  // A path with no drive letter has no DOS form.
  EXPECT_EQ(platform.ToDosPath("/usr"), std::nullopt);
}

}  // namespace
}  // namespace vantrel
