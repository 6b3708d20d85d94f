#pragma once

// The entries of one directory, in the file system's order, through
// FindFirstFileExW and FindNextFileW.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows/Win32.h"

namespace vantrel::win32 {

struct FoundEntry {
  std::wstring wideName;
  std::optional<std::string> name;  // nothing when UTF-8 cannot hold it
  DWORD attributes = 0;
  std::int64_t size = 0;      // of the file a symbolic link leads to, for a link
  std::int64_t created = 0;   // nanoseconds since 1970
  std::int64_t modified = 0;  // nanoseconds since 1970
  bool linkTargetIsFile = true;

  // A file the logic may list and copy: not a directory, not hidden, not a
  // system file, not a link that leads nowhere, and a name UTF-8 can hold.
  bool IsOrdinaryFile() const;
};

// Nanoseconds since 1970 from the system's 100-nanosecond units since 1601.
std::int64_t NanosecondsSince1970(const FILETIME& time);

class DirectoryReader {
 public:
  // directory is an extended-length path (see ExtendedPath).
  explicit DirectoryReader(std::wstring directory);

  // The next entry other than "." and "..", or nothing at the end or on a
  // failure (then error() says which).
  std::optional<FoundEntry> Next();

  // The system error code of the failure that ended the listing; 0 after
  // its last entry.
  DWORD error() const { return error_; }

 private:
  std::wstring directory_;  // ends in a backslash
  WIN32_FIND_DATAW data_{};
  FindHandle find_;
  bool haveData_;  // data_ holds an entry not given out yet
  DWORD error_;
};

}  // namespace vantrel::win32
