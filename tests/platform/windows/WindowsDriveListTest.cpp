// The live drive list on Windows: a drive letter that comes or goes is
// noticed by the next look at the drives, and the listener hears of it once;
// the letter reserved for the image drive never lists a drive of the
// system's. Drive letters are made with DefineDosDeviceW, as subst does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/SystemPlatform.h"
#include "platform/windows/Win32.h"

namespace vantrel {
namespace {

class ListPlatform : public SystemPlatform {
 public:
  int MessageBox(const std::string&, int, const std::string&) override { return mb::kIdCancel; }
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {}
  using SystemPlatform::ReserveDriveLetter;
};

bool Listed(ListPlatform& platform, char letter) {
  const std::vector<DriveEntry> drives = platform.Drives();
  return std::any_of(drives.begin(), drives.end(),
                     [letter](const DriveEntry& drive) { return drive.text[0] == letter; });
}

// A drive letter that leads to the temporary-files folder while it lives.
class SubstDrive {
 public:
  explicit SubstDrive(char letter) : device_{static_cast<wchar_t>(letter - 'a' + 'A'), L':'} {
    target_ = std::filesystem::temp_directory_path().wstring();
    made_ = ::DefineDosDeviceW(0, device_.c_str(), target_.c_str()) != 0;
  }
  ~SubstDrive() { Remove(); }
  SubstDrive(const SubstDrive&) = delete;
  SubstDrive& operator=(const SubstDrive&) = delete;
  bool made() const { return made_; }
  void Remove() {
    if (made_)
      ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, device_.c_str(),
                         target_.c_str());
    made_ = false;
  }

 private:
  std::wstring device_;
  std::wstring target_;
  bool made_ = false;
};

// A letter no drive has, from the low end, where Windows gives new drives.
char FreeLetter() {
  const DWORD mask = ::GetLogicalDrives();
  for (char letter = 'd'; letter <= 'z'; ++letter)
    if ((mask & (DWORD{1} << (letter - 'a'))) == 0) return letter;
  return '\0';
}

TEST(WindowsDriveList, LetterComesAndGoes_TheNextRefreshTellsTheListenerOnceEachTime) {
  ListPlatform platform;
  int heard = 0;
  platform.OnDrivesChanged([&heard] { ++heard; });
  EXPECT_EQ(platform.DriveChangeFd(), -1) << "Windows gives no descriptor";
  platform.RefreshDrives();
  platform.RefreshDrives();
  EXPECT_EQ(heard, 0) << "nothing changed";

  const char letter = FreeLetter();
  ASSERT_NE(letter, '\0');
  SubstDrive drive(letter);
  ASSERT_TRUE(drive.made()) << "DefineDosDeviceW: " << ::GetLastError();
  platform.RefreshDrives();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(Listed(platform, letter));
  EXPECT_EQ(heard, 1) << "a look that sees no change tells nobody";

  drive.Remove();
  platform.RefreshDrives();
  EXPECT_EQ(heard, 2);
  EXPECT_FALSE(Listed(platform, letter));
}

TEST(WindowsDriveList, ReservedLetter_IsAFreeOneFromTheTopAndNeverListsASystemDrive) {
  ListPlatform platform;
  const std::optional<char> reserved = platform.ReserveDriveLetter();
  ASSERT_TRUE(reserved);
  EXPECT_EQ(::GetLogicalDrives() & (DWORD{1} << (*reserved - 'a')), 0u);
  for (char above = static_cast<char>(*reserved + 1); above <= 'z'; ++above)
    EXPECT_NE(::GetLogicalDrives() & (DWORD{1} << (above - 'a')), 0u) << above;
  EXPECT_EQ(platform.ReserveDriveLetter(), reserved) << "the letter stays";

  SubstDrive drive(*reserved);
  ASSERT_TRUE(drive.made()) << "DefineDosDeviceW: " << ::GetLastError();
  EXPECT_FALSE(Listed(platform, *reserved));
}

}  // namespace
}  // namespace vantrel
