/*
 * Lists one directory through FindFirstFileExW and FindNextFileW and turns each find record into a
 * FoundEntry with a UTF-8 name, a size, and times in nanoseconds since 1970. The constructor makes
 * the first find call and keeps its record pending in haveData_. Next gives that record first,
 * then calls FindNextFileW, and sets error_ when the listing stops. For a symbolic link that is
 * not a directory, the size is read from the file the link leads to.
 */
#include "platform/windows/DirectoryReader.h"

#include <utility>

#include "platform/windows/WidePath.h"

namespace vantrel::win32 {

namespace {

std::int64_t SizeOf(DWORD high, DWORD low) {
  // High half above low: high 1 and low 5 give 4294967301.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// A symbolic link's find data describe the link; its target's size comes
// from the file itself. Nothing when it leads to no file.
std::optional<std::int64_t> LinkTargetFileSize(const std::wstring& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the link is followed. Backup semantics let a directory
  // target open too, so the attribute check below can reject it.
  const Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return SizeOf(info.nFileSizeHigh, info.nFileSizeLow);
}

std::wstring WithBackslash(std::wstring directory) {
  // An empty directory also gets the backslash that Next needs to join names.
  if (directory.empty() || directory.back() != L'\\') directory += L'\\';
  return directory;
}

}  // namespace

bool FoundEntry::IsOrdinaryFile() const {
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // name is empty when the wide name could not be narrowed, so such a file is never ordinary.
  return (attributes & kNotOrdinary) == 0 && linkTargetIsFile && name.has_value();
}

std::int64_t NanosecondsSince1970(const FILETIME& time) {
  constexpr std::int64_t k1601To1970 = 116'444'736'000'000'000;  // in 100 ns
  const std::int64_t ticks = SizeOf(time.dwHighDateTime, time.dwLowDateTime);
  // Times before 1970 come out negative. Ticks one above the offset give 100.
  return (ticks - k1601To1970) * 100;
}

// "*": masks are matched by the program's own rules, not the system's, which
// also match a name's generated short form ("*.TXT" finds "notes.txtx").
DirectoryReader::DirectoryReader(std::wstring directory)
    : directory_(WithBackslash(std::move(directory))),
      find_(::FindFirstFileExW((directory_ + L"*").c_str(), FindExInfoBasic, &data_,
                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)),
      haveData_(find_.valid()),
      error_(haveData_ ? ERROR_SUCCESS : ::GetLastError()) {
  // An empty root has not even "." and "..".
  if (error_ == ERROR_FILE_NOT_FOUND) error_ = ERROR_SUCCESS;
}

std::optional<FoundEntry> DirectoryReader::Next() {
  while (find_.valid()) {
    // haveData_ set means the constructor's first record has not been handed out yet, so no
    // FindNextFileW call is made for it.
    if (!haveData_ && !::FindNextFileW(find_.get(), &data_)) {
      const DWORD error = ::GetLastError();
      // Running out of entries is the normal end, so error() then gives 0.
      error_ = error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
      return std::nullopt;
    }
    // Cleared before "." and ".." are skipped, so a skipped record is never handed out a second
    // time.
    haveData_ = false;
    const std::wstring_view wide = data_.cFileName;
    if (wide == L"." || wide == L"..") continue;
    FoundEntry entry;
    entry.wideName = wide;
    entry.name = Narrow(wide);
    entry.attributes = data_.dwFileAttributes;
    entry.size = SizeOf(data_.nFileSizeHigh, data_.nFileSizeLow);
    entry.created = NanosecondsSince1970(data_.ftCreationTime);
    entry.modified = NanosecondsSince1970(data_.ftLastWriteTime);
    // A link that leads to no file gets size 0 and linkTargetIsFile false, and IsOrdinaryFile then
    // rejects it.
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        data_.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
      const std::optional<std::int64_t> size = LinkTargetFileSize(directory_ + entry.wideName);
      entry.linkTargetIsFile = size.has_value();
      entry.size = size.value_or(0);
    }
    return entry;
  }
  // Reached only when the first find failed; error_ keeps the constructor's code.
  return std::nullopt;
}

}  // namespace vantrel::win32
