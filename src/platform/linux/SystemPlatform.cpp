#include "platform/linux/SystemPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/linux/DriveTable.h"
#include "platform/portable/Crc32.h"
#include "platform/portable/DosMask.h"
#include "platform/portable/UnattendedAnswer.h"

namespace vantrel {

namespace {

int ErrorNumberOf(int error) {
  switch (error) {
    case 0:
      return err::kNone;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case ENOENT:
      return err::kFileNotFound;
    case EEXIST:
      return err::kFileAlreadyExists;
    case ENOTDIR:
      return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case EIO:
      return err::kDeviceIo;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO:
      return err::kDiskNotReady;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return err::kBadFileName;
    default:
      return err::kPathFileAccess;
  }
}

Outcome Failure(int error) { return {ErrorNumberOf(error), std::strerror(error)}; }

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the error of close counts for files on the medium.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The size of an ordinary file: a regular file or a link to one, not hidden
// (a leading dot), and with no backslash, which a DOS path could not hold.
// Nothing for any other entry.
std::optional<std::int64_t> OrdinaryFileSize(DIR* dir, const dirent& entry) {
  const std::string_view name = entry.d_name;
  if (name.empty() || name[0] == '.' || name.find('\\') != std::string_view::npos) return {};
  if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return {};
  struct stat st {};
  if (::fstatat(::dirfd(dir), entry.d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return {};
  return static_cast<std::int64_t>(st.st_size);
}

// The next ordinary file matching the mask, with its size, or an empty name
// at the end.
EnumResult NextMatch(DIR* dir, const std::string& mask, std::int64_t& size) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return {"", ErrorNumberOf(errno)};
    if (!MatchesDosMask(mask, entry->d_name)) continue;
    if (const auto found = OrdinaryFileSize(dir, *entry)) {
      size = *found;
      return {entry->d_name};
    }
  }
}

// Reads to the end of in, whatever its size now, through buffer. A read
// that fills less than it asked for ends a regular file; a file that grew
// since its size was taken fills the buffer and is read on. Gives an errno
// value, 0 on success, adds the bytes written to copied and passes them
// through checksum.
int CopyByReading(int in, int out, std::span<char> buffer, std::int64_t& copied, Crc32& checksum) {
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
    checksum.Add(buffer.data(), static_cast<std::size_t>(got));
    copied += got;
    if (static_cast<std::size_t>(got) < buffer.size()) return 0;
  }
}

}  // namespace

// The byte-copying loop and what it keeps from one file to the next: one
// buffer, grown to the largest file copied (up to a limit) and never cleared.
// Every byte passes through this process, not the kernel's copy: the set's
// contents give each copy's CRC-32, taken here from the bytes the copy reads
// anyway, so that no source is read a second time for it.
struct SystemPlatform::CopyLoop {
  static constexpr std::size_t kLargestBuffer = std::size_t{1} << 20;

  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::optional<std::uint32_t> lastChecksum;  // of the last copy that succeeded

  // A buffer for a file of size bytes: one byte more, so that a read that
  // fills it says the file grew.
  std::span<char> BufferFor(std::int64_t size) {
    const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(
        size + 1, std::int64_t{4096}, static_cast<std::int64_t>(kLargestBuffer)));
    if (wanted > capacity) {
      buffer = std::make_unique_for_overwrite<char[]>(wanted);
      capacity = wanted;
    }
    return {buffer.get(), wanted};
  }

  // Writes the rest of a copy into out, a new file: data, size check and
  // the source's times. Gives an errno value (or -1 for a size that came out
  // wrong), 0 on success.
  int FillNewFile(int in, int out, const struct stat& sourceStat) {
    std::int64_t copied = 0;
    Crc32 checksum;
    if (const int error = CopyByReading(in, out, BufferFor(sourceStat.st_size), copied, checksum))
      return error;
    if (copied != sourceStat.st_size) return -1;
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (::futimens(out, times) != 0) return errno;
    lastChecksum = checksum.Value();
    return 0;
  }
};

namespace {

Outcome CopyFailure(int error) {
  if (error == -1) return {err::kDeviceIo, "The copy's size differs from the source's"};
  return Failure(error);
}

// The copy under way in a directory: its data goes under this name, which
// no user picks and FAT takes, until it is complete.
std::string TemporaryBeside(const std::string& target) {
  return target.substr(0, target.rfind('/') + 1) + kCopyUnderWayName;
}

// Puts a complete copy under its real name, never over a file of that name
// (nor one that differs only in case, where the file system folds case).
// Gives an errno value, 0 on success.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that does not offer it: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // Neither: look, then rename, as close together as can be.
  struct stat there {};
  if (::lstat(to.c_str(), &there) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Makes a new file at target from what fill writes into it: under the
// temporary name first, renamed to its real name when complete (never over
// another file in NewFileOnly). fill gives an errno value (-1: a size that
// came out wrong), 0 on success; the file is closed here, and its error
// counts.
template <typename Fill>
Outcome WriteUnderTemporary(const std::string& target, CopyMode mode, Fill fill) {
  const std::string temporary = TemporaryBeside(target);
  Fd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) {
    if (errno == EEXIST) {
      return {err::kPathFileAccess,
              std::string(kCopyUnderWayName) + " is in the way: another copy is under way there"};
    }
    return Failure(errno);
  }
  int error = fill(out.get());
  if (error == 0 && out.Close() != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return CopyFailure(error);
  }
  const int renamed = mode == CopyMode::NewFileOnly
                          ? RenameWithoutReplacing(temporary, target)
                          : (::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno);
  if (renamed != 0) {
    ::unlink(temporary.c_str());
    return Failure(renamed);
  }
  return {};
}

// Writes all of size bytes; gives an errno value, 0 on success.
int WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Reads up to size bytes at offset; gives the count read, or -1.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t Nanoseconds(const statx_timestamp& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// One entry of a directory, with its size, times and creation time where
// the file system keeps one; false when it cannot be read.
bool ReadEntry(int dirFd, const char* name, DirectoryEntry& found) {
  found.name = name;
  struct statx st {};
  if (::statx(dirFd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
  found.ordinaryFile = S_ISREG(st.stx_mode) && name[0] != '.';
  found.size = static_cast<std::int64_t>(st.stx_size);
  found.modified = Nanoseconds(st.stx_mtime);
  found.changed = Nanoseconds(st.stx_ctime);
  found.created = (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime) : 0;
  return true;
}

std::optional<std::string> CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool EndsWithBackslash(const std::string& path) { return !path.empty() && path.back() == '\\'; }

}  // namespace

// A listing under way. The size of the name it gave last is kept: the scan
// asks for it right away, and one stat per file is all a listing needs.
struct SystemPlatform::Enumeration {
  DirHandle dir;
  std::string directory;  // DOS-style, ending in a backslash or colon
  std::string mask;
  std::string lastName;
  std::int64_t lastSize = 0;

  bool IsLast(const std::string& path) const {
    return !lastName.empty() && path.size() == directory.size() + lastName.size() &&
           path.starts_with(directory) && path.ends_with(lastName);
  }
};

// A DOS path made native, or the error number of why it cannot be.
struct SystemPlatform::Native {
  std::string path;
  int error = err::kNone;
  Outcome Failed() const {
    return {error, error == err::kDiskNotReady ? "Drive not ready" : "Invalid drive or path"};
  }
};

SystemPlatform::SystemPlatform()
    : drives_(DriveTable::ForThisSystem()), copyLoop_(std::make_unique<CopyLoop>()) {}

SystemPlatform::~SystemPlatform() = default;

SystemPlatform::Native SystemPlatform::Resolve(const std::string& dosPath) {
  if (dosPath.size() < 2 || !std::isalpha(static_cast<unsigned char>(dosPath[0])) ||
      dosPath[1] != ':' || dosPath.find('\0') != std::string::npos) {
    return {"", err::kBadFileName};
  }
  const std::optional<std::string> mountPoint = drives_->MountPoint(dosPath[0]);
  if (!mountPoint) return {"", err::kDiskNotReady};
  std::string rest = dosPath.substr(2);
  rest.erase(0, rest.find_first_not_of("\\/"));
  if (rest.empty()) return {*mountPoint};
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return {*mountPoint == "/" ? "/" + rest : *mountPoint + "/" + rest};
}

std::optional<std::string> SystemPlatform::ToNativePath(const std::string& dosPath) {
  Native native = Resolve(dosPath);
  if (native.error != err::kNone) return std::nullopt;
  return std::move(native.path);
}

std::optional<std::string> SystemPlatform::ToDosPath(const std::string& nativePath) {
  const std::optional<DriveTable::Location> location = drives_->Locate(nativePath);
  if (!location || location->rest.find('\\') != std::string::npos) return std::nullopt;
  std::string dos{location->letter, ':', '\\'};
  std::size_t pos = 0;
  bool first = true;
  while (pos < location->rest.size()) {
    const std::size_t end = std::min(location->rest.find('/', pos), location->rest.size());
    if (end > pos) {
      if (!first) dos.push_back('\\');
      dos.append(location->rest, pos, end - pos);
      first = false;
    }
    pos = end + 1;
  }
  return dos;
}

EnumResult SystemPlatform::FirstFile(const std::string& pattern) {
  enumeration_.reset();
  const DosPattern parts = SplitDosPattern(pattern);
  const Native directory = Resolve(parts.directory);
  if (directory.error != err::kNone) return {"", directory.error};
  DirHandle dir(::opendir(directory.path.c_str()));
  if (!dir) return {"", errno == ENOENT ? err::kPathNotFound : ErrorNumberOf(errno)};
  enumeration_ = std::make_unique<Enumeration>(
      Enumeration{std::move(dir), parts.directory, parts.mask, {}, 0});
  return NextFile();
}

EnumResult SystemPlatform::NextFile() {
  if (!enumeration_) return {};
  EnumResult result =
      NextMatch(enumeration_->dir.get(), enumeration_->mask, enumeration_->lastSize);
  if (result.name.empty())
    enumeration_.reset();
  else
    enumeration_->lastName = result.name;
  return result;
}

SizeResult SystemPlatform::FileSize(const std::string& path) {
  if (EndsWithBackslash(path)) return {0, err::kFileNotFound};
  if (enumeration_ && enumeration_->IsLast(path)) return {enumeration_->lastSize, err::kNone};
  const Native native = Resolve(path);
  if (native.error != err::kNone) return {0, native.error};
  struct stat st {};
  if (::stat(native.path.c_str(), &st) != 0) {
    return {0, errno == ENOTDIR ? err::kFileNotFound : ErrorNumberOf(errno)};
  }
  if (!S_ISREG(st.st_mode)) return {0, err::kFileNotFound};
  return {static_cast<std::int64_t>(st.st_size), err::kNone, Nanoseconds(st.st_mtim),
          Nanoseconds(st.st_ctim), static_cast<std::uint64_t>(st.st_ino)};
}

Outcome SystemPlatform::CopyFile(const std::string& from, const std::string& to, CopyMode mode) {
  copyLoop_->lastChecksum.reset();
  const Native source = Resolve(from);
  if (source.error != err::kNone) return source.Failed();
  const Native target = Resolve(to);
  if (target.error != err::kNone) return target.Failed();

  Fd in(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Failure(errno);
  struct stat sourceStat {};
  if (::fstat(in.get(), &sourceStat) != 0) return Failure(errno);
  if (!S_ISREG(sourceStat.st_mode)) return {err::kFileNotFound, std::strerror(EISDIR)};

  // A file that may be replaced stays until its replacement is complete;
  // one that may not is never touched, nor a link standing there written
  // through.
  if (mode == CopyMode::MayReplace) {
    struct stat targetStat {};
    if (::lstat(target.path.c_str(), &targetStat) == 0) {
      if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
        return {err::kPathFileAccess, "Source and destination are the same file"};
      }
      if (S_ISDIR(targetStat.st_mode)) return Failure(EISDIR);
    }
  }

  // The data goes under a temporary name and takes its real name only when
  // complete: a program killed meanwhile leaves at most the temporary, never
  // a short file under a real name. The error of close counts: some file
  // systems report a failed write only there.
  const Outcome written = WriteUnderTemporary(target.path, mode, [&](int out) {
    return copyLoop_->FillNewFile(in.get(), out, sourceStat);
  });
  if (!written.ok()) copyLoop_->lastChecksum.reset();
  return written;
}

std::optional<std::uint32_t> SystemPlatform::LastCopyCrc32() { return copyLoop_->lastChecksum; }

PartCopy SystemPlatform::CopyFilePart(const std::string& from, ByteRange range,
                                      const std::string& to, CopyMode mode) {
  const Native source = Resolve(from);
  if (source.error != err::kNone) return {source.Failed()};
  const Native target = Resolve(to);
  if (target.error != err::kNone) return {target.Failed()};
  Fd in(::open(source.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return {Failure(errno)};
  struct stat sourceStat {};
  if (::fstat(in.get(), &sourceStat) != 0) return {Failure(errno)};
  if (!S_ISREG(sourceStat.st_mode)) return {{err::kFileNotFound, std::strerror(EISDIR)}};
  if (range.offset < 0 || range.length < 0 || range.offset + range.length > sourceStat.st_size)
    return {{err::kDeviceIo, "The source is shorter than the part to copy"}};

  // The part's bytes are read once: the CRC comes from what is written.
  std::uint32_t crc = 0;
  const Outcome written = WriteUnderTemporary(target.path, mode, [&](int out) {
    constexpr std::size_t kChunk = 1 << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    for (std::int64_t done = 0; done < range.length;) {
      const auto want =
          static_cast<std::size_t>(std::min<std::int64_t>(kChunk, range.length - done));
      const ssize_t got = ReadAt(in.get(), buffer.get(), want, range.offset + done);
      if (got < 0) return errno;
      if (static_cast<std::size_t>(got) != want) return -1;
      crc = Crc32Update(crc, buffer.get(), want);
      if (const int error = WriteAll(out, buffer.get(), want)) return error;
      done += got;
    }
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    return ::futimens(out, times) == 0 ? 0 : errno;
  });
  return {written, crc};
}

Outcome SystemPlatform::WriteNewFile(const std::string& to, const std::string& contents) {
  const Native target = Resolve(to);
  if (target.error != err::kNone) return target.Failed();
  return WriteUnderTemporary(target.path, CopyMode::NewFileOnly, [&](int out) {
    return WriteAll(out, contents.data(), contents.size());
  });
}

Outcome SystemPlatform::VerifyCopyPart(const std::string& source, ByteRange range,
                                       const std::string& copy) {
  const Native from = Resolve(source);
  if (from.error != err::kNone) return from.Failed();
  const Native to = Resolve(copy);
  if (to.error != err::kNone) return to.Failed();
  Fd a(::open(from.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (a.get() < 0) return Failure(errno);
  Fd b(::open(to.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (b.get() < 0) return Failure(errno);
  // The copy's cached pages go first, so that what is compared is what the
  // medium holds.
  ::posix_fadvise(b.get(), 0, 0, POSIX_FADV_DONTNEED);
  constexpr std::size_t kChunk = 1 << 16;
  const auto one = std::make_unique_for_overwrite<char[]>(kChunk);
  const auto two = std::make_unique_for_overwrite<char[]>(kChunk);
  const Outcome differs{err::kDeviceIo, "The copy on the diskette differs from its source"};
  for (std::int64_t done = 0;;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, range.length - done));
    if (want == 0) {
      // Past the range's end: a longer copy shows here by a byte more.
      const ssize_t more = ReadAt(b.get(), two.get(), 1, done);
      if (more < 0) return Failure(errno);
      return more == 0 ? Outcome{} : differs;
    }
    const ssize_t got = ReadAt(a.get(), one.get(), want, range.offset + done);
    if (got < 0) return Failure(errno);
    const ssize_t put = ReadAt(b.get(), two.get(), want, done);
    if (put < 0) return Failure(errno);
    if (static_cast<std::size_t>(got) != want || static_cast<std::size_t>(put) != want ||
        std::memcmp(one.get(), two.get(), want) != 0) {
      return differs;
    }
    done += static_cast<std::int64_t>(want);
  }
}

Outcome SystemPlatform::DeleteFiles(const std::string& pattern) {
  const DosPattern parts = SplitDosPattern(pattern);
  const Native directory = Resolve(parts.directory);
  if (directory.error != err::kNone) return directory.Failed();
  std::vector<std::string> names;
  {
    DirHandle dir(::opendir(directory.path.c_str()));
    if (!dir) return Failure(errno);
    // Listed in full before deleting, so deleting cannot disturb the listing.
    std::int64_t size = 0;
    for (EnumResult next = NextMatch(dir.get(), parts.mask, size); !next.name.empty();
         next = NextMatch(dir.get(), parts.mask, size)) {
      names.push_back(std::move(next.name));
    }
  }
  if (names.empty()) return {err::kFileNotFound, "No file matches " + parts.mask};
  Outcome outcome;
  const std::string prefix = directory.path == "/" ? "/" : directory.path + "/";
  for (const std::string& name : names) {
    if (::unlink((prefix + name).c_str()) != 0 && outcome.ok()) outcome = Failure(errno);
  }
  return outcome;
}

Outcome SystemPlatform::DeleteFile(const std::string& path) {
  if (EndsWithBackslash(path)) return {err::kFileNotFound, std::strerror(ENOENT)};
  const Native native = Resolve(path);
  if (native.error != err::kNone) return native.Failed();
  struct stat st {};
  if (::lstat(native.path.c_str(), &st) != 0) return Failure(errno);
  if (S_ISDIR(st.st_mode)) return {err::kFileNotFound, std::strerror(EISDIR)};
  if (::unlink(native.path.c_str()) != 0) return Failure(errno);
  return {};
}

bool SystemPlatform::SameDirectory(const std::string& a, const std::string& b) {
  const Native first = Resolve(a);
  const Native second = Resolve(b);
  if (first.error != err::kNone || second.error != err::kNone) return false;
  struct stat one {};
  struct stat two {};
  return ::stat(first.path.c_str(), &one) == 0 && ::stat(second.path.c_str(), &two) == 0 &&
         S_ISDIR(one.st_mode) && one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

Outcome SystemPlatform::VerifyCopy(const std::string& source, const std::string& copy) {
  const Native from = Resolve(source);
  if (from.error != err::kNone) return from.Failed();
  struct stat sourceStat {};
  if (::stat(from.path.c_str(), &sourceStat) != 0) return Failure(errno);
  // A whole copy is the part that is all of its source.
  return VerifyCopyPart(source, {0, sourceStat.st_size}, copy);
}

FileRead SystemPlatform::ReadWholeFile(const std::string& path) {
  const Native native = Resolve(path);
  if (native.error != err::kNone) return {native.Failed(), {}};
  Fd in(::open(native.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return {Failure(errno), {}};
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return {Failure(errno), {}};
  if (!S_ISREG(st.st_mode)) return {{err::kFileNotFound, std::strerror(EISDIR)}, {}};
  // What the medium holds, not what an earlier read left in memory.
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ReadAt(in.get(), bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done));
    if (got < 0) return {Failure(errno), {}};
    if (got == 0) return {{err::kDeviceIo, "The file ended before its size"}, {}};
    done += static_cast<std::size_t>(got);
  }
  return {{}, std::move(bytes)};
}

DirectoryListing SystemPlatform::ListDirectory(const std::string& directory) {
  const Native native = Resolve(directory);
  if (native.error != err::kNone) return {{}, native.error};
  DirHandle dir(::opendir(native.path.c_str()));
  if (!dir) return {{}, ErrorNumberOf(errno)};
  DirectoryListing listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      listing.error = ErrorNumberOf(errno);
      return listing;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry found;
    ReadEntry(::dirfd(dir.get()), entry->d_name, found);
    listing.entries.push_back(std::move(found));
  }
}

std::optional<DirectoryEntry> SystemPlatform::StoredEntry(const std::string& path) {
  if (EndsWithBackslash(path)) return std::nullopt;
  const Native native = Resolve(path);
  if (native.error != err::kNone) return std::nullopt;
  const std::size_t slash = native.path.rfind('/');
  const std::string directory = slash == 0 ? "/" : native.path.substr(0, slash);
  const std::string name = native.path.substr(slash + 1);
  DirHandle dir(::opendir(directory.c_str()));
  if (!dir) return std::nullopt;
  DirectoryEntry found;
  // Only FAT stores a name other than the one asked for; elsewhere the
  // entry is the name itself, which the run asks for after every copy.
  struct statfs fs {};
  if (::fstatfs(::dirfd(dir.get()), &fs) == 0 && fs.f_type != MSDOS_SUPER_MAGIC) {
    if (!ReadEntry(::dirfd(dir.get()), name.c_str(), found)) return std::nullopt;
    return found;
  }
  struct stat file {};
  if (::fstatat(::dirfd(dir.get()), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  // The directory's own entry for the file is the one with its inode: FAT
  // lists it under the name it stored, whatever name it was opened by.
  for (;;) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return std::nullopt;
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == ".." || entry->d_ino != file.st_ino) continue;
    if (!ReadEntry(::dirfd(dir.get()), entry->d_name, found)) return std::nullopt;
    return found;
  }
}

std::optional<std::uint32_t> SystemPlatform::VolumeSerial(const std::string& root) {
  const Native native = Resolve(root.substr(0, 2));
  if (native.error != err::kNone) return std::nullopt;
  Fd dir(::open(native.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::nullopt;
  // Only FAT answers this request; another file system might read the same
  // number as a request of its own.
  struct statfs fs {};
  if (::fstatfs(dir.get(), &fs) != 0 || fs.f_type != MSDOS_SUPER_MAGIC) return std::nullopt;
  __u32 serial = 0;
  if (::ioctl(dir.get(), FAT_IOCTL_GET_VOLUME_ID, &serial) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(serial);
}

std::int64_t SystemPlatform::Now() {
  // File systems stamp their entries from the coarse clock, which may lag
  // the precise one by a tick: a file written right after this call must
  // not look older than it.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

bool SystemPlatform::SameVolume(const std::string& a, const std::string& b) {
  const Native first = Resolve(a);
  const Native second = Resolve(b);
  if (first.error != err::kNone || second.error != err::kNone) return false;
  struct stat one {};
  struct stat two {};
  return ::stat(first.path.c_str(), &one) == 0 && ::stat(second.path.c_str(), &two) == 0 &&
         one.st_dev == two.st_dev;
}

DriveStatus SystemPlatform::QueryDrive(const std::string& root) {
  DriveStatus status;
  if (root.empty()) return status;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(root[0])));
  status.kind = letter == 'a' || letter == 'b' ? DriveKind::Diskette : DriveKind::Other;
  const Native native = Resolve(root.substr(0, 2));
  if (native.error != err::kNone) {
    status.writable = native.Failed();
    return status;
  }
  status.hasMedium = true;
  struct statvfs vfs {};
  if (::statvfs(native.path.c_str(), &vfs) != 0) {
    status.writable = Failure(errno);
  } else if (vfs.f_flag & ST_RDONLY) {
    status.writable = Failure(EROFS);
  } else if (::access(native.path.c_str(), W_OK | X_OK) != 0) {
    status.writable = Failure(errno);
  }
  return status;
}

NewDiskette SystemPlatform::MakeDiskette(const std::string& root, const std::string& /*label*/) {
  return {{err::kPathFileAccess, "Drive " + root.substr(0, 2) + " makes no diskettes of its own"},
          {}};
}

Outcome SystemPlatform::FlushDrive(const std::string& root) {
  const Native native = Resolve(root.substr(0, 2));
  if (native.error != err::kNone) return native.Failed();
  Fd dir(::open(native.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Failure(errno);
  if (::syncfs(dir.get()) != 0) return Failure(errno);
  return {};
}

RawDiskSpace SystemPlatform::QueryRawDiskSpace(const std::string& root) {
  const Native native = Resolve(root);
  struct statvfs vfs {};
  if (native.error != err::kNone || ::statvfs(native.path.c_str(), &vfs) != 0) return {};
  RawDiskSpace space;
  space.ok = true;
  space.bytesPerSector = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  space.sectorsPerCluster = 1;
  space.freeClusters = vfs.f_bavail;
  space.totalClusters = vfs.f_blocks;
  return space;
}

std::vector<DriveEntry> SystemPlatform::Drives() { return drives_->Entries(); }

int SystemPlatform::DriveChangeFd() const { return drives_->ChangeFd(); }

void SystemPlatform::RefreshDrives() { drives_->Refresh(); }

void SystemPlatform::OnDrivesChanged(std::function<void()> listener) {
  drives_->SetChangeListener(std::move(listener));
}

int SystemPlatform::MessageBox(const std::string& text, int style, const std::string& title) {
  return UnattendedAnswer(text, style, title);
}

void SystemPlatform::WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) {}

std::optional<char> SystemPlatform::ReserveDriveLetter() { return drives_->ReserveLetter(); }

std::optional<DriveBacking> SystemPlatform::Backing(const std::string& root) {
  if (root.empty()) return std::nullopt;
  return drives_->Backing(root[0]);
}

std::optional<char> SystemPlatform::LetterOfDevice(const std::string& device, bool diskette) {
  return drives_->LetterOfDevice(device, diskette);
}

void SystemPlatform::MoveLetter(char letter, const std::string& device) {
  drives_->MoveLetter(letter, device);
}

std::optional<std::string> SystemPlatform::DriveCurrentDirectory(const std::string& driveText) {
  if (driveText.size() < 2 || driveText[1] != ':') return std::nullopt;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(driveText[0])));
  const std::optional<std::string> mountPoint = drives_->MountPoint(letter);
  if (!mountPoint || !DirHandle(::opendir(mountPoint->c_str()))) return std::nullopt;
  if (const std::optional<std::string> cwd = CurrentDirectory()) {
    const std::optional<std::string> dos = ToDosPath(*cwd);
    if (dos && (*dos)[0] == letter) return dos;
  }
  return std::string{letter, ':', '\\'};
}

std::string SystemPlatform::AppDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      const std::string exe(buffer.data(), static_cast<std::size_t>(n));
      return ToDosPath(exe.substr(0, exe.rfind('/') + 1)).value_or(std::string());
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string SystemPlatform::HelpFile() const { return helpFile_; }

void SystemPlatform::SetHelpFile(const std::string& path) { helpFile_ = path; }

}  // namespace vantrel
