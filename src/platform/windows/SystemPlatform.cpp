#include "platform/windows/SystemPlatform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/portable/Crc32.h"
#include "platform/portable/DosMask.h"
#include "platform/portable/UnattendedAnswer.h"
#include "platform/windows/DirectoryReader.h"
#include "platform/windows/WidePath.h"
#include "platform/windows/Win32.h"
#include "platform/windows/Win32Error.h"

namespace vantrel {

using win32::DirectoryReader;
using win32::ExtendedPath;
using win32::Failure;
using win32::FoundEntry;
using win32::Handle;
using win32::LastFailure;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Outcome BadName() { return {err::kBadFileName, "Bad file name"}; }
Outcome NotReady() { return {err::kDiskNotReady, "Drive not ready"}; }

bool EndsWithBackslash(const std::string& path) { return !path.empty() && path.back() == '\\'; }

// An entry of a directory; the extended-length form takes no doubled
// separator (a drive's root ends in one already).
std::wstring Child(const std::wstring& directory, const std::wstring& name) {
  return directory.ends_with(L'\\') ? directory + name : directory + L'\\' + name;
}

std::int64_t SizeOf(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Whether a drive letter leads to a volume at all; a drive without a medium
// still does.
bool DriveExists(char letter) {
  const UINT type = ::GetDriveTypeW(win32::DriveRoot(letter).c_str());
  return type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

// What identifies a file or directory on this machine.
struct Identity {
  DWORD volumeSerial = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool directory = false;
  bool SameObject(const Identity& other) const {
    return volumeSerial == other.volumeSerial && indexHigh == other.indexHigh &&
           indexLow == other.indexLow;
  }
};

// The identity of what a path names; a link at the path itself when
// followLinks is false.
std::optional<Identity> IdentityOf(const std::wstring& path, bool followLinks = true) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const Handle handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

std::optional<Identity> IdentityOf(const std::string& dosPath) {
  const std::optional<std::wstring> path = ExtendedPath(dosPath);
  if (!path) return std::nullopt;
  return IdentityOf(*path);
}

// When a file or directory last changed, in nanoseconds since 1970; the
// earliest time when that is not known.
std::int64_t ChangeTimeOf(const std::wstring& path) {
  const Handle handle(
      ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_BASIC_INFO info{};
  if (!handle.valid() ||
      !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &info, sizeof info)) {
    return std::numeric_limits<std::int64_t>::min();
  }
  FILETIME time{};
  time.dwLowDateTime = info.ChangeTime.LowPart;
  time.dwHighDateTime = static_cast<DWORD>(info.ChangeTime.HighPart);
  return win32::NanosecondsSince1970(time);
}

// Writes all of data; false with the system's error left for GetLastError.
bool WriteAll(HANDLE file, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, data, size, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Copies the rest of in to out, whatever its size now; gives the bytes
// written, or nothing with the error left for GetLastError. sizeHint only
// sizes the buffer, which is left uninitialised.
// Copies in to out, taking the CRC-32 of the bytes as they pass.
std::optional<std::int64_t> CopyData(HANDLE in, HANDLE out, std::int64_t sizeHint,
                                     std::uint32_t& crc) {
  const DWORD size = static_cast<DWORD>(
      std::clamp<std::int64_t>(sizeHint + 1, std::int64_t{4096}, std::int64_t{1} << 20));
  const auto buffer = std::make_unique_for_overwrite<char[]>(size);
  std::int64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buffer.get(), size, &got, nullptr)) return std::nullopt;
    if (got == 0) return total;
    crc = Crc32Update(crc, buffer.get(), got);
    if (!WriteAll(out, buffer.get(), got)) return std::nullopt;
    total += got;
  }
}

// Memory aligned to a page, as reads that bypass the system's cache need.
struct PageFree {
  void operator()(char* memory) const { ::VirtualFree(memory, 0, MEM_RELEASE); }
};
using PageBuffer = std::unique_ptr<char, PageFree>;

// Reads up to size bytes; fewer only at the end of the file.
std::optional<DWORD> ReadChunk(HANDLE file, char* buffer, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer + done, size - done, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    done += got;
    // Reads that bypass the cache stop only at the end of the file; one more
    // from an unaligned place would fail.
    if (got % 512 != 0) break;
  }
  return done;
}

enum class Comparison { Same, Differs, Failed, CannotBypassCache };

// Compares two open files from their beginnings.
Comparison CompareFiles(HANDLE source, HANDLE copy, DWORD& error) {
  constexpr DWORD kChunk = 1 << 16;
  const auto one = std::make_unique_for_overwrite<char[]>(kChunk);
  const PageBuffer two(static_cast<char*>(
      ::VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)));
  if (!two) {
    error = ::GetLastError();
    return Comparison::Failed;
  }
  bool first = true;
  for (;;) {
    const std::optional<DWORD> got = ReadChunk(source, one.get(), kChunk);
    if (!got) {
      error = ::GetLastError();
      return Comparison::Failed;
    }
    const std::optional<DWORD> put = ReadChunk(copy, two.get(), kChunk);
    if (!put) {
      error = ::GetLastError();
      return first && error == ERROR_INVALID_PARAMETER ? Comparison::CannotBypassCache
                                                       : Comparison::Failed;
    }
    first = false;
    if (*got != *put || std::memcmp(one.get(), two.get(), *got) != 0) return Comparison::Differs;
    if (*got < kChunk) return Comparison::Same;
  }
}

}  // namespace

// A listing under way. The size of the name it gave last is kept: the scan
// asks for it right away, and the find data hold it already.
struct SystemPlatform::Enumeration {
  explicit Enumeration(std::wstring native) : reader(std::move(native)) {}
  DirectoryReader reader;
  std::string directory;  // DOS-style, ending in a backslash or colon
  std::string mask;
  std::string lastName;
  std::int64_t lastSize = 0;
  std::int64_t lastModified = 0;

  bool IsLast(const std::string& path) const {
    return !lastName.empty() && path.size() == directory.size() + lastName.size() &&
           path.starts_with(directory) && path.ends_with(lastName);
  }

  // The next ordinary file matching the mask, or nothing at the end.
  std::optional<FoundEntry> NextMatch() {
    while (std::optional<FoundEntry> entry = reader.Next()) {
      if (entry->IsOrdinaryFile() && MatchesDosMask(mask, *entry->name)) return entry;
    }
    return std::nullopt;
  }
};

// The files copied to each drive since its last flush: where the volume
// cannot be opened (it takes an administrator), flushing the drive means
// flushing each of them.
struct SystemPlatform::PendingFlushes {
  std::map<char, std::vector<std::wstring>> byDrive;
};

SystemPlatform::SystemPlatform() : pendingFlushes_(std::make_unique<PendingFlushes>()) {
  // Keeps what others asked for and adds this.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  ::SetErrorMode(previous | SEM_FAILCRITICALERRORS);
}

SystemPlatform::~SystemPlatform() = default;

std::optional<std::string> SystemPlatform::ToNativePath(const std::string& dosPath) {
  const std::optional<char> letter = win32::DriveLetterOf(dosPath);
  if (!letter) return std::nullopt;
  std::string native = dosPath;
  native[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
  if (native.size() == 2) native += '/';
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::optional<std::string> SystemPlatform::ToDosPath(const std::string& nativePath) {
  const std::optional<char> letter = win32::DriveLetterOf(nativePath);
  if (!letter) return std::nullopt;
  std::string dos = nativePath;
  dos[0] = *letter;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  if (dos.size() == 2) dos += '\\';
  // No trailing backslash but at the root, as the directory selector shows it.
  while (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
  return dos;
}

EnumResult SystemPlatform::FirstFile(const std::string& pattern) {
  enumeration_.reset();
  const DosPattern parts = SplitDosPattern(pattern);
  const std::optional<char> letter = win32::DriveLetterOf(parts.directory);
  const std::optional<std::wstring> directory = ExtendedPath(parts.directory);
  if (!letter || !directory) return {"", err::kBadFileName};
  auto enumeration = std::make_unique<Enumeration>(*directory);
  if (const DWORD error = enumeration->reader.error()) {
    if (!DriveExists(*letter)) return {"", err::kDiskNotReady};
    return {"", error == ERROR_DIRECTORY ? err::kPathNotFound : win32::ErrorNumberOf(error)};
  }
  enumeration->directory = parts.directory;
  enumeration->mask = parts.mask;
  enumeration_ = std::move(enumeration);
  return NextFile();
}

EnumResult SystemPlatform::NextFile() {
  if (!enumeration_) return {};
  const std::optional<FoundEntry> entry = enumeration_->NextMatch();
  if (!entry) {
    const int error = win32::ErrorNumberOf(enumeration_->reader.error());
    enumeration_.reset();
    return {"", error};
  }
  enumeration_->lastName = *entry->name;
  enumeration_->lastSize = entry->size;
  enumeration_->lastModified = entry->modified;
  return {*entry->name};
}

SizeResult SystemPlatform::FileSize(const std::string& path) {
  if (EndsWithBackslash(path)) return {0, err::kFileNotFound};
  if (enumeration_ && enumeration_->IsLast(path)) {
    return {enumeration_->lastSize, err::kNone, enumeration_->lastModified};
  }
  const std::optional<std::wstring> native = ExtendedPath(path);
  if (!native) return {0, err::kBadFileName};
  // Opened, not only looked up, so that a link gives its target's size.
  const Handle file(::CreateFileW(native->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return {0, err::kFileNotFound};
    return {0, win32::ErrorNumberOf(error)};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {0, err::kFileNotFound};
  // The change time comes from the handle already open; 0 where the file
  // system does not give it.
  std::int64_t changed = 0;
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
    FILETIME time{};
    time.dwLowDateTime = basic.ChangeTime.LowPart;
    time.dwHighDateTime = static_cast<DWORD>(basic.ChangeTime.HighPart);
    changed = win32::NanosecondsSince1970(time);
  }
  return {SizeOf(info.nFileSizeHigh, info.nFileSizeLow), err::kNone,
          win32::NanosecondsSince1970(info.ftLastWriteTime), changed,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

namespace {

// Makes a new file at target from what fill writes into the open file: under
// the temporary name first, moved to its real name when complete (never over
// another file in NewFileOnly). fill gives an outcome of its own.
template <typename Fill>
Outcome WriteUnderTemporary(const std::wstring& target, CopyMode mode, Fill fill) {
  if (mode == CopyMode::NewFileOnly &&
      ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
    return Failure(ERROR_FILE_EXISTS);
  const std::string_view underWay = kCopyUnderWayName;
  const std::wstring temporary =
      target.substr(0, target.rfind(L'\\') + 1) + std::wstring(underWay.begin(), underWay.end());
  Handle out(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      return {err::kPathFileAccess,
              std::string(kCopyUnderWayName) + " is in the way: another copy is under way there"};
    }
    if (error == ERROR_CANNOT_MAKE) return {err::kDiskFull, "The directory is full"};
    return Failure(error);
  }
  Outcome filled = fill(out.get());
  if (filled.ok() && !out.Close()) filled = LastFailure();
  if (!filled.ok()) {
    out.Close();
    ::DeleteFileW(temporary.c_str());
    return filled;
  }
  const DWORD replace = mode == CopyMode::MayReplace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), replace)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    if (error == ERROR_CANNOT_MAKE) return {err::kDiskFull, "The directory is full"};
    return Failure(error);
  }
  return {};
}

}  // namespace

Outcome SystemPlatform::CopyFile(const std::string& from, const std::string& to, CopyMode mode) {
  lastCopyCrc32_.reset();
  const std::optional<std::wstring> source = ExtendedPath(from);
  const std::optional<std::wstring> target = ExtendedPath(to);
  const std::optional<char> targetDrive = win32::DriveLetterOf(to);
  if (!source || !target || !targetDrive) return BadName();

  const Handle in(::CreateFileW(source->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!in.valid()) return LastFailure();
  BY_HANDLE_FILE_INFORMATION sourceInfo{};
  if (!::GetFileInformationByHandle(in.get(), &sourceInfo)) return LastFailure();
  if ((sourceInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {err::kFileNotFound, "The source is a directory"};
  }

  // A file that may not be replaced is never touched; one that may is
  // replaced only by a complete copy. Copying a file onto itself would
  // destroy it.
  if (::GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES) {
    const std::optional<Identity> there = IdentityOf(*target, false);
    if (there && there->SameObject({sourceInfo.dwVolumeSerialNumber, sourceInfo.nFileIndexHigh,
                                    sourceInfo.nFileIndexLow})) {
      return {err::kPathFileAccess, "Source and destination are the same file"};
    }
    if (mode == CopyMode::NewFileOnly) return Failure(ERROR_FILE_EXISTS);
    if (there && there->directory) return {err::kPathFileAccess, "A directory has that name"};
  } else if (const DWORD error = ::GetLastError();
             error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    return Failure(error);
  }

  // The data goes under a temporary name beside the destination and takes
  // its real name only when complete: a program killed meanwhile leaves at
  // most the temporary, never a short file under a real name.
  const std::int64_t sourceSize = SizeOf(sourceInfo.nFileSizeHigh, sourceInfo.nFileSizeLow);
  std::uint32_t crc = 0;
  const Outcome written = WriteUnderTemporary(*target, mode, [&](HANDLE out) -> Outcome {
    const std::optional<std::int64_t> copied = CopyData(in.get(), out, sourceSize, crc);
    if (!copied) return LastFailure();
    // The creation time stays that of the copy: it tells the run's own
    // copies from what stood on a diskette before (see ListDirectory).
    if (!::SetFileTime(out, nullptr, nullptr, &sourceInfo.ftLastWriteTime)) return LastFailure();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(out, &size)) return LastFailure();
    if (*copied != sourceSize || size.QuadPart != sourceSize)
      return {err::kDeviceIo, "The copy's size differs from the source's"};
    return {};
  });
  if (!written.ok()) return written;
  pendingFlushes_->byDrive[*targetDrive].push_back(*target);
  lastCopyCrc32_ = crc;
  return {};
}

std::optional<std::uint32_t> SystemPlatform::LastCopyCrc32() { return lastCopyCrc32_; }

Outcome SystemPlatform::VerifyCopy(const std::string& source, const std::string& copy) {
  const std::optional<std::wstring> from = ExtendedPath(source);
  const std::optional<std::wstring> to = ExtendedPath(copy);
  if (!from || !to) return BadName();
  // The copy is read past the system's cache where the file system allows
  // it, so that what is compared is what the medium holds.
  for (const DWORD bypass : {DWORD{FILE_FLAG_NO_BUFFERING}, DWORD{0}}) {
    const Handle a(::CreateFileW(from->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!a.valid()) return LastFailure();
    const Handle b(::CreateFileW(to->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN | bypass, nullptr));
    if (!b.valid()) {
      if (bypass != 0 && ::GetLastError() == ERROR_INVALID_PARAMETER) continue;
      return LastFailure();
    }
    DWORD error = ERROR_SUCCESS;
    switch (CompareFiles(a.get(), b.get(), error)) {
      case Comparison::Same:
        return {};
      case Comparison::Differs:
        return {err::kDeviceIo, "The copy on the diskette differs from its source"};
      case Comparison::Failed:
        return Failure(error);
      case Comparison::CannotBypassCache:
        continue;
    }
  }
  return Failure(ERROR_INVALID_PARAMETER);
}

namespace {

bool SeekTo(HANDLE file, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

PartCopy SystemPlatform::CopyFilePart(const std::string& from, ByteRange range,
                                      const std::string& to, CopyMode mode) {
  const std::optional<std::wstring> source = ExtendedPath(from);
  const std::optional<std::wstring> target = ExtendedPath(to);
  const std::optional<char> targetDrive = win32::DriveLetterOf(to);
  if (!source || !target || !targetDrive) return {BadName()};
  const Handle in(::CreateFileW(source->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return {LastFailure()};
  BY_HANDLE_FILE_INFORMATION sourceInfo{};
  if (!::GetFileInformationByHandle(in.get(), &sourceInfo)) return {LastFailure()};
  const std::int64_t sourceSize = SizeOf(sourceInfo.nFileSizeHigh, sourceInfo.nFileSizeLow);
  if (range.offset < 0 || range.length < 0 || range.offset + range.length > sourceSize)
    return {{err::kDeviceIo, "The source is shorter than the part to copy"}};
  if (!SeekTo(in.get(), range.offset)) return {LastFailure()};
  // The part's bytes are read once: the CRC comes from what is written.
  std::uint32_t crc = 0;
  const Outcome written = WriteUnderTemporary(*target, mode, [&](HANDLE out) -> Outcome {
    constexpr DWORD kChunk = 1 << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    for (std::int64_t done = 0; done < range.length;) {
      const auto want = static_cast<DWORD>(std::min<std::int64_t>(kChunk, range.length - done));
      const std::optional<DWORD> got = ReadChunk(in.get(), buffer.get(), want);
      if (!got) return LastFailure();
      if (*got != want) return {err::kDeviceIo, "The source is shorter than the part to copy"};
      crc = Crc32Update(crc, buffer.get(), want);
      if (!WriteAll(out, buffer.get(), want)) return LastFailure();
      done += want;
    }
    if (!::SetFileTime(out, nullptr, nullptr, &sourceInfo.ftLastWriteTime)) return LastFailure();
    return {};
  });
  if (written.ok()) pendingFlushes_->byDrive[*targetDrive].push_back(*target);
  return {written, crc};
}

Outcome SystemPlatform::WriteNewFile(const std::string& to, const std::string& contents) {
  const std::optional<std::wstring> target = ExtendedPath(to);
  const std::optional<char> targetDrive = win32::DriveLetterOf(to);
  if (!target || !targetDrive) return BadName();
  const Outcome written = WriteUnderTemporary(*target, CopyMode::NewFileOnly, [&](HANDLE out) {
    return WriteAll(out, contents.data(), static_cast<DWORD>(contents.size())) ? Outcome{}
                                                                               : LastFailure();
  });
  if (written.ok()) pendingFlushes_->byDrive[*targetDrive].push_back(*target);
  return written;
}

Outcome SystemPlatform::VerifyCopyPart(const std::string& source, ByteRange range,
                                       const std::string& copy) {
  const std::optional<std::wstring> from = ExtendedPath(source);
  const std::optional<std::wstring> to = ExtendedPath(copy);
  if (!from || !to) return BadName();
  const Handle a(::CreateFileW(from->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!a.valid()) return LastFailure();
  // Flushed by now (FlushDrive); read through the system's cache, which a
  // part's unaligned length would not pass otherwise.
  const Handle b(::CreateFileW(to->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!b.valid()) return LastFailure();
  if (!SeekTo(a.get(), range.offset)) return LastFailure();
  constexpr DWORD kChunk = 1 << 16;
  const auto one = std::make_unique_for_overwrite<char[]>(kChunk);
  const auto two = std::make_unique_for_overwrite<char[]>(kChunk);
  const Outcome differs{err::kDeviceIo, "The copy on the diskette differs from its source"};
  for (std::int64_t done = 0;;) {
    const auto want = static_cast<DWORD>(std::min<std::int64_t>(kChunk, range.length - done));
    if (want == 0) {
      // Past the range's end: a longer copy shows here by a byte more.
      DWORD more = 0;
      if (!::ReadFile(b.get(), two.get(), 1, &more, nullptr)) return LastFailure();
      return more == 0 ? Outcome{} : differs;
    }
    const std::optional<DWORD> got = ReadChunk(a.get(), one.get(), want);
    if (!got) return LastFailure();
    const std::optional<DWORD> put = ReadChunk(b.get(), two.get(), want);
    if (!put) return LastFailure();
    if (*got != want || *put != want || std::memcmp(one.get(), two.get(), want) != 0)
      return differs;
    done += want;
  }
}

FileRead SystemPlatform::ReadWholeFile(const std::string& path) {
  if (EndsWithBackslash(path)) return {{err::kFileNotFound, "Not a file"}, {}};
  const std::optional<std::wstring> native = ExtendedPath(path);
  if (!native) return {BadName(), {}};
  const Outcome notAFile{err::kFileNotFound, "Not a file"};
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open on Windows
  // (Wine may open it all the same).
  const Handle in(::CreateFileW(native->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) {
    const DWORD error = ::GetLastError();
    const std::optional<Identity> identity = IdentityOf(*native);
    if (identity && identity->directory) return {notAFile, {}};
    return {Failure(error), {}};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in.get(), &info)) return {LastFailure(), {}};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {notAFile, {}};
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(SizeOf(info.nFileSizeHigh, info.nFileSizeLow)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    DWORD got = 0;
    if (!::ReadFile(in.get(), bytes.data() + done, want, &got, nullptr)) return {LastFailure(), {}};
    if (got == 0) return {{err::kDeviceIo, "The file ended before its size"}, {}};
    done += got;
  }
  return {{}, std::move(bytes)};
}

DirectoryListing SystemPlatform::ListDirectory(const std::string& directory) {
  const std::optional<std::wstring> native = ExtendedPath(directory);
  if (!native) return {{}, err::kBadFileName};
  DirectoryReader reader(*native);
  DirectoryListing listing;
  while (const std::optional<FoundEntry> found = reader.Next()) {
    DirectoryEntry entry;
    entry.name = found->name.value_or(std::string());
    entry.ordinaryFile = found->IsOrdinaryFile();
    entry.size = found->size;
    entry.modified = found->modified;
    // A copy keeps its source's modification time; when it was written shows
    // in its change time (NTFS) or its creation time (FAT, which keeps no
    // change time).
    entry.changed =
        std::max({found->created, found->modified, ChangeTimeOf(Child(*native, found->wideName))});
    entry.created = found->created;
    listing.entries.push_back(std::move(entry));
  }
  listing.error = win32::ErrorNumberOf(reader.error());
  return listing;
}

std::optional<DirectoryEntry> SystemPlatform::StoredEntry(const std::string& path) {
  // A name with a wildcard names no file here, and the search would take it
  // as a pattern.
  if (path.empty() || path.back() == '\\' || path.find_first_of("*?") != std::string::npos)
    return std::nullopt;
  const std::optional<std::wstring> native = ExtendedPath(path);
  if (!native) return std::nullopt;
  // A search for the name itself gives the entry as the directory holds
  // it: the name as the file system stored it, whatever it was asked by.
  WIN32_FIND_DATAW data{};
  const win32::FindHandle find(::FindFirstFileExW(native->c_str(), FindExInfoBasic, &data,
                                                  FindExSearchNameMatch, nullptr, 0));
  if (!find.valid()) return std::nullopt;
  const std::optional<std::string> name = win32::Narrow(data.cFileName);
  if (!name) return std::nullopt;
  DirectoryEntry entry;
  entry.name = *name;
  entry.ordinaryFile = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM)) == 0;
  entry.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
  entry.modified = win32::NanosecondsSince1970(data.ftLastWriteTime);
  entry.created = win32::NanosecondsSince1970(data.ftCreationTime);
  entry.changed = std::max({entry.created, entry.modified, ChangeTimeOf(*native)});
  return entry;
}

std::optional<std::uint32_t> SystemPlatform::VolumeSerial(const std::string& root) {
  const std::optional<char> letter = win32::DriveLetterOf(root);
  if (!letter || !DriveExists(*letter)) return std::nullopt;
  DWORD serial = 0;
  if (!::GetVolumeInformationW(win32::DriveRoot(*letter).c_str(), nullptr, 0, &serial, nullptr,
                               nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(serial);
}

std::int64_t SystemPlatform::Now() {
  // File systems stamp new files from the system time of the last clock
  // tick, and FAT keeps creation times in 10-millisecond steps, cut down: a
  // file written right after this call must not look older than it.
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  constexpr std::int64_t kStep = 10'000'000;  // 10 ms in nanoseconds
  const std::int64_t time = win32::NanosecondsSince1970(now);
  return time - ((time % kStep) + kStep) % kStep;
}

Outcome SystemPlatform::DeleteFiles(const std::string& pattern) {
  const DosPattern parts = SplitDosPattern(pattern);
  const std::optional<std::wstring> directory = ExtendedPath(parts.directory);
  if (!directory) return BadName();
  // Listed in full before deleting, so deleting cannot disturb the listing.
  std::vector<std::wstring> names;
  {
    Enumeration listing(*directory);
    if (const DWORD error = listing.reader.error()) return Failure(error);
    listing.mask = parts.mask;
    while (std::optional<FoundEntry> entry = listing.NextMatch()) {
      names.push_back(std::move(entry->wideName));
    }
  }
  if (names.empty()) return {err::kFileNotFound, "No file matches " + parts.mask};
  Outcome outcome;
  for (const std::wstring& name : names) {
    if (!::DeleteFileW(Child(*directory, name).c_str()) && outcome.ok()) outcome = LastFailure();
  }
  return outcome;
}

Outcome SystemPlatform::DeleteFile(const std::string& path) {
  if (EndsWithBackslash(path)) return Failure(ERROR_FILE_NOT_FOUND);
  const std::optional<std::wstring> native = ExtendedPath(path);
  if (!native) return BadName();
  const DWORD attributes = ::GetFileAttributesW(native->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return Failure(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {err::kFileNotFound, "A directory has that name"};
  }
  if (!::DeleteFileW(native->c_str())) return LastFailure();
  return {};
}

bool SystemPlatform::SameDirectory(const std::string& a, const std::string& b) {
  const std::optional<Identity> first = IdentityOf(a);
  const std::optional<Identity> second = IdentityOf(b);
  return first && second && first->directory && first->SameObject(*second);
}

bool SystemPlatform::SameVolume(const std::string& a, const std::string& b) {
  const std::optional<Identity> first = IdentityOf(a);
  const std::optional<Identity> second = IdentityOf(b);
  return first && second && first->volumeSerial == second->volumeSerial;
}

DriveStatus SystemPlatform::QueryDrive(const std::string& root) {
  DriveStatus status;
  const std::optional<char> letter = win32::DriveLetterOf(root);
  if (!letter) {
    status.writable = BadName();
    return status;
  }
  status.kind = *letter == 'a' || *letter == 'b' ? DriveKind::Diskette : DriveKind::Other;
  if (!DriveExists(*letter)) {
    status.writable = NotReady();
    return status;
  }
  // Asks the drive itself: a diskette drive without a diskette fails here
  // (quietly: no "no disk" dialog in this process).
  DWORD flags = 0;
  if (!::GetVolumeInformationW(win32::DriveRoot(*letter).c_str(), nullptr, 0, nullptr, nullptr,
                               &flags, nullptr, 0)) {
    status.writable = LastFailure();
    return status;
  }
  status.hasMedium = true;
  if ((flags & FILE_READ_ONLY_VOLUME) != 0) {
    status.writable = Failure(ERROR_WRITE_PROTECT);
    return status;
  }
  // Whether this user may make files in the root: the system checks the
  // access asked for when it opens the directory, and nothing is written.
  const Handle rootDirectory(::CreateFileW(win32::DriveRoot(*letter).c_str(), FILE_ADD_FILE,
                                           kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!rootDirectory.valid()) status.writable = LastFailure();
  return status;
}

NewDiskette SystemPlatform::MakeDiskette(const std::string& root, const std::string& /*label*/) {
  return {{err::kPathFileAccess, "Drive " + root.substr(0, 2) + " makes no diskettes of its own"},
          {}};
}

Outcome SystemPlatform::FlushDrive(const std::string& root) {
  const std::optional<char> letter = win32::DriveLetterOf(root);
  if (!letter) return BadName();
  if (!DriveExists(*letter)) return NotReady();
  std::vector<std::wstring> files = std::move(pendingFlushes_->byDrive[*letter]);
  pendingFlushes_->byDrive.erase(*letter);

  const std::wstring volume{L'\\', L'\\', L'.', L'\\', win32::DriveRoot(*letter)[0], L':'};
  const Handle whole(::CreateFileW(volume.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  if (whole.valid()) {
    if (::FlushFileBuffers(whole.get())) return {};
    const DWORD error = ::GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) return Failure(error);
  }
  // Each file copied there since the last flush instead; with its data the
  // system writes its directory entry.
  Outcome outcome;
  for (const std::wstring& path : files) {
    const Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) {
      const DWORD error = ::GetLastError();
      // Deleted since its copy: nothing of it is left to reach the medium.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
      if (outcome.ok()) outcome = Failure(error);
      continue;
    }
    if (!::FlushFileBuffers(file.get()) && outcome.ok()) outcome = LastFailure();
  }
  return outcome;
}

RawDiskSpace SystemPlatform::QueryRawDiskSpace(const std::string& root) {
  const std::optional<char> letter = win32::DriveLetterOf(root);
  if (!letter) return {};
  DWORD sectorsPerCluster = 0;
  DWORD bytesPerSector = 0;
  DWORD freeClusters = 0;
  DWORD totalClusters = 0;
  if (!::GetDiskFreeSpaceW(win32::DriveRoot(*letter).c_str(), &sectorsPerCluster, &bytesPerSector,
                           &freeClusters, &totalClusters)) {
    return {};
  }
  return {true, sectorsPerCluster, bytesPerSector, freeClusters, totalClusters};
}

std::vector<DriveEntry> SystemPlatform::Drives() {
  std::vector<DriveEntry> drives;
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (DWORD{1} << i)) == 0) continue;
    const char letter = static_cast<char>('a' + i);
    if (letter == reservedLetter_) continue;
    std::string text{letter, ':'};
    // Fixed disks show their volume label; removable media, optical and
    // network drives are not touched for one (a diskette drive would spin).
    const std::wstring root = win32::DriveRoot(letter);
    const UINT type = ::GetDriveTypeW(root.c_str());
    wchar_t label[MAX_PATH + 1] = {};
    if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
        ::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                nullptr, 0) &&
        label[0] != L'\0') {
      text += " [" + win32::Narrow(label).value_or(std::string()) + "]";
    }
    drives.push_back({text});
  }
  std::vector<std::string> texts;
  for (const DriveEntry& drive : drives) texts.push_back(drive.text);
  const bool changed = lastDriveTexts_ && *lastDriveTexts_ != texts;
  lastDriveTexts_ = std::move(texts);
  if (changed && drivesChanged_) drivesChanged_();
  return drives;
}

void SystemPlatform::RefreshDrives() { SystemPlatform::Drives(); }

void SystemPlatform::OnDrivesChanged(std::function<void()> listener) {
  drivesChanged_ = std::move(listener);
}

int SystemPlatform::MessageBox(const std::string& text, int style, const std::string& title) {
  return UnattendedAnswer(text, style, title);
}

void SystemPlatform::WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) {}

std::optional<char> SystemPlatform::ReserveDriveLetter() {
  if (reservedLetter_ == '\0') {
    const DWORD mask = ::GetLogicalDrives();
    for (char letter = 'z'; letter >= 'd' && reservedLetter_ == '\0'; --letter)
      if ((mask & (DWORD{1} << (letter - 'a'))) == 0) reservedLetter_ = letter;
  }
  if (reservedLetter_ == '\0') return std::nullopt;
  return reservedLetter_;
}

std::optional<std::string> SystemPlatform::DriveCurrentDirectory(const std::string& driveText) {
  const std::optional<char> letter = win32::DriveLetterOf(driveText);
  if (!letter || !DriveExists(*letter)) return std::nullopt;
  const std::wstring root = win32::DriveRoot(*letter);
  if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  // "x:" alone names the drive's current directory.
  const std::wstring drive = root.substr(0, 2);
  std::wstring current(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(drive.c_str(), static_cast<DWORD>(current.size()),
                                            current.data(), nullptr);
    if (length == 0) return ToDosPath(win32::Narrow(root).value_or(std::string()));
    if (length < current.size()) {
      current.resize(length);
      break;
    }
    current.resize(length);
  }
  const DWORD attributes = ::GetFileAttributesW(current.c_str());
  const std::optional<std::string> text = win32::Narrow(current);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !text || win32::DriveLetterOf(*text) != letter) {
    return std::string{*letter, ':', '\\'};
  }
  return ToDosPath(*text);
}

std::string SystemPlatform::AppDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path.starts_with(L"\\\\?\\") && path.size() > 6 && path[5] == L':') path.erase(0, 4);
  path.erase(path.rfind(L'\\') + 1);
  const std::optional<std::string> directory = win32::Narrow(path);
  if (!directory) return {};
  return ToDosPath(*directory).value_or(*directory);
}

std::string SystemPlatform::HelpFile() const { return helpFile_; }

void SystemPlatform::SetHelpFile(const std::string& path) { helpFile_ = path; }

}  // namespace vantrel
