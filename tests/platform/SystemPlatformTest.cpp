/*
 * Tests the Linux SystemPlatform against the real file system through the same DOS-style paths the
 * program uses: each test turns native paths into DOS paths with Dos(), calls the platform, then
 * checks the result with plain POSIX calls. Tests that need their own medium mount one: Tmpfs
 * mounts a sized tmpfs, and LoopDisk mounts an ext2 image on a loop device whose bytes can be
 * changed behind the mount. Both need root and fail with their why() text when they cannot mount.
 * OldFileSystem switches on refusals of RENAME_NOREPLACE and hard links for as long as it lives,
 * and TestPlatform turns any call into the desktop into a test failure.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BitwiseCrc32.h"
#include "FakeView.h"
#include "OldFileSystem.h"
#include "ScratchFiles.h"
#include "app/scan/SourceScan.h"
#include "media/MediaDrives.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

using testing::Crc32Of;
using testing::MakeTempDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The real services; the desktop's parts must not be reached from here.
class TestPlatform : public SystemPlatform {
 public:
  // Any message box is a failure. Returning cancel still gives the code under test an answer, so
  // the test runs on and reports everything else as well.
  int MessageBox(const std::string& text, int, const std::string&) override {
    ADD_FAILURE() << "unexpected message box: " << text;
    return mb::kIdCancel;
  }
  // Help requests are a failure in the same way; nothing is returned, so the caller simply goes
  // on.
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {
    ADD_FAILURE() << "unexpected help request";
  }
};

// The processes that hold something under a path open (a file, a working
// directory, a mapping), as "1234 (name)"; empty when none shows.
std::string HoldersOf(const std::string& path) {
  namespace fs = std::filesystem;
  // A link that cannot be read leaves the target empty through the ignored error code. Comparing
  // against path + "/" keeps a sibling such as "/tmp/d10" from counting as under "/tmp/d1".
  const auto isUnder = [&](const fs::path& link) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(link, ignored).string();
    return target == path || target.starts_with(path + "/");
  };
  std::string holders;
  std::error_code error;
  // Iterates with an error code rather than exceptions, so an unreadable /proc ends the search
  // instead of throwing out of a failing test.
  for (fs::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string pid = process->path().filename();
    // Skips /proc entries that are not process ids, such as "self" or "sys".
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A working directory or root directory under the path keeps the mount busy just as an open
    // file does.
    bool holds = isUnder(process->path() / "cwd") || isUnder(process->path() / "root");
    std::error_code gone;  // the process may end meanwhile
    for (fs::directory_iterator fd(process->path() / "fd", gone); !holds && !gone && fd != end;
         fd.increment(gone)) {
      holds = isUnder(fd->path());
    }
    // Each maps line ends with the mapped file's path, so " path/" finds mappings of files under
    // the mount. The loop is skipped once holds is already true.
    std::ifstream maps(process->path() / "maps");
    for (std::string line; !holds && std::getline(maps, line);)
      holds = line.find(" " + path + "/") != std::string::npos;
    if (!holds) continue;
    std::string name;
    // comm holds the process's short name. It is read from a temporary stream, and stays empty if
    // the process has gone.
    std::getline(std::ifstream(process->path() / "comm"), name);
    // Builds a list such as "1234 (sh), 77 (cat)", with a comma only between entries.
    holders += (holders.empty() ? "" : ", ") + pid + " (" + name + ")";
  }
  return holders;
}

// A tmpfs mounted on a fresh directory; mounting needs root.
class Tmpfs {
 public:
  // path is declared before options_, so the directory exists before Mount() runs in the body.
  // mounted_ already starts false there.
  explicit Tmpfs(std::string options) : path(MakeTempDir("vantrel-disk")), options_(options) {
    Mount();
  }
  // MNT_DETACH takes the mount out of the tree even while something still holds it, so the rmdir
  // of the mount point that follows can succeed.
  ~Tmpfs() {
    if (mounted_) ::umount2(path.c_str(), MNT_DETACH);
    ::rmdir(path.c_str());
  }
  void Mount() {
    // "vantrel-test" is only the source name shown in the mount table, and options_ (such as
    // "size=64k") go to tmpfs as mount data. On failure why_ keeps errno's text for the tests'
    // ASSERT messages.
    mounted_ = ::mount("vantrel-test", path.c_str(), "tmpfs", 0, options_.c_str()) == 0;
    if (!mounted_) {
      why_ = "cannot mount a tmpfs on " + path + " (" + std::strerror(errno) +
             "); these tests need root to mount test diskettes";
    }
  }
  // Unmounts as a user takes a diskette out: once nothing holds it. Any
  // program that follows the mount table (a drive list, a disks service)
  // may look into a new mount for a moment; what holds it is waited for,
  // and named when it does not let go.
  void Unmount() {
    // Waits up to 30 seconds in all for holders to let go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A plain umount2 fails with EBUSY while anything holds the mount. Any other errno fails the
    // test at once, and the ASSERT returns from Unmount with mounted_ still true, so the
    // destructor detaches.
    while (::umount2(path.c_str(), 0) != 0) {
      ASSERT_EQ(errno, EBUSY) << std::strerror(errno);
      if (std::chrono::steady_clock::now() > deadline) {
        // /proc is walked only on timeout, to name the holders in the failure.
        const std::string holders = HoldersOf(path);
        FAIL() << path << " stays busy, held by "
               << (holders.empty() ? "no process that shows it" : holders);
      }
      // Retries every 20 ms, about 1500 tries before the deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Cleared only after a successful unmount, so the destructor does not detach again and Mount()
    // can put the disk back on the same path.
    mounted_ = false;
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string path;

 private:
  std::string options_;
  std::string why_;
  bool mounted_ = false;
};

// Returns size bytes of upper-case letters, never zeros, so that a block copied to the wrong place
// shows.
std::string Pattern(std::size_t size) {
  std::string content(size, '\0');
  // i*7 runs through all 26 letters every 26 bytes, because 7 and 26 share no factor, and i/251
  // shifts that run by one every 251 bytes. So i=1 gives 'H' (7), and i=251 gives 'Q' ((1757+1) %
  // 26 = 16) where the unshifted run would give 'P'.
  for (std::size_t i = 0; i < size; ++i)
    content[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  return content;
}

// Collects names from FirstFile and then NextFile until an empty name ends the listing. Each
// result on the way must carry no error, and the names keep the order the platform gave.
std::vector<std::string> Enumerate(Platform& platform, const std::string& pattern) {
  std::vector<std::string> names;
  for (EnumResult r = platform.FirstFile(pattern); !r.name.empty(); r = platform.NextFile()) {
    EXPECT_EQ(r.error, err::kNone);
    names.push_back(r.name);
  }
  return names;
}

// Native names in a directory, hidden ones included, as a set, so that order does not matter.
// directory_iterator throws if the directory cannot be read.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

// The drive text and letter the platform gave a mount point.
std::string DriveTextOf(Platform& platform, const std::string& mountPoint) {
  // Drive texts end in the bracketed mount point, as in "d: [/tmp/x]". An ejected drive reads "d:
  // [no diskette at /tmp/x]", which is why callers may pass that longer text as mountPoint. Empty
  // when no drive matches.
  for (const DriveEntry& drive : platform.Drives()) {
    if (drive.text.ends_with("[" + mountPoint + "]")) return drive.text;
  }
  return {};
}

// Each test gets its own platform, which reads the mount table as it is at the test's start, and a
// fresh temporary directory.
class SystemPlatformTest : public ::testing::Test {
 protected:
  // "?" in place of an absent DOS path gives the platform a name that matches nothing, so the test
  // fails on its checks instead of throwing from value().
  std::string Dos(const std::string& native) { return platform.ToDosPath(native).value_or("?"); }

  TestPlatform platform;
  TempDir dir;
};

TEST_F(SystemPlatformTest,
       Enumerate_AwkwardDirectory_ListsExactlyTheOrdinaryFilesInDirectoryOrder) {
  WriteFile(dir / "plain.txt", "x");
  WriteFile(dir / "with space.doc", "x");
  WriteFile(dir / "ünïcødé ✓.TXT", "x");
  WriteFile(dir / ".hidden.txt", "x");
  WriteFile(dir / "back\\slash.txt", "x");
  // Directories, pipes, dangling links and links to directories must all be left out even when
  // their names match the mask. A link to an ordinary file counts as a file.
  ASSERT_EQ(::mkdir((dir / "subdir.txt").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
  ASSERT_EQ(::symlink("plain.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("subdir.txt", (dir / "dirlink.txt").c_str()), 0);

  // Directory order, as the file system gives it.
  std::vector<std::string> order;
  {
    // readdir's raw order, "." and ".." included. inOrder keeps only the wanted names in this
    // order, so the expected lists need no order of their own.
    DIR* raw = ::opendir(dir.path.c_str());
    ASSERT_NE(raw, nullptr);
    while (const dirent* e = ::readdir(raw)) order.push_back(e->d_name);
    ::closedir(raw);
  }
  const auto inOrder = [&](std::set<std::string> wanted) {
    std::vector<std::string> out;
    for (const std::string& name : order) {
      if (wanted.contains(name)) out.push_back(name);
    }
    return out;
  };

  struct Row {
    std::string mask;
    std::set<std::string> listed;
  };
  const Row rows[] = {
      {"*.*", {"plain.txt", "with space.doc", "ünïcødé ✓.TXT", "link.txt"}},
      {"*.txt", {"plain.txt", "ünïcødé ✓.TXT", "link.txt"}},
      {"?????.TXT", {"plain.txt"}},
      {"*.none", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mask);
    EXPECT_EQ(Enumerate(platform, Dos(dir.path) + "\\" + row.mask), inOrder(row.listed));
  }
  // After the end the listing stays at its end.
  EXPECT_EQ(platform.NextFile().name, "");
}

// A directory that does not exist gives path-not-found, not file-not-found.
TEST_F(SystemPlatformTest, FirstFile_MissingDirectory_GivesPathNotFound) {
  const EnumResult result = platform.FirstFile(Dos(dir.path) + "\\missing\\*.*");
  EXPECT_EQ(result.name, "");
  EXPECT_EQ(result.error, err::kPathNotFound);
}

TEST_F(SystemPlatformTest, FileSize_GivesLargeSizesAndFileNotFoundForNonFiles) {
  // 3 GiB is past any 32-bit size. ftruncate makes the file sparse, so it takes no real space.
  constexpr std::int64_t k3GiB = std::int64_t{3} << 30;
  {
    const int fd = ::open((dir / "sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, k3GiB), 0);
    ::close(fd);
  }
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  struct Row {
    std::string name;
    SizeResult expected;
  };
  // Directories, with or without a trailing backslash, and files in a missing directory all give
  // file-not-found here, unlike FirstFile.
  const Row rows[] = {
      {"sparse.bin", {k3GiB, err::kNone}},
      {"missing.txt", {0, err::kFileNotFound}},
      {"sub", {0, err::kFileNotFound}},
      {"sub\\", {0, err::kFileNotFound}},
      {"missing\\x.txt", {0, err::kFileNotFound}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SizeResult size = platform.FileSize(Dos(dir.path) + "\\" + row.name);
    EXPECT_EQ(size.error, row.expected.error);
    EXPECT_EQ(size.size, row.expected.size);
  }
}

TEST_F(SystemPlatformTest, CopyFile_KeepsContentAndModificationTimeAndReplacesExistingFile) {
  const std::string content = Pattern(3'000'000);
  WriteFile(dir / "source.dat", content);
  // times[0] is the access time and times[1] the modification time. Only the latter must carry
  // over, nanoseconds included.
  const timespec times[2] = {{1'000'000'000, 0}, {981'173'106, 123'456'789}};  // Feb 2001
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "source.dat").c_str(), times, 0), 0);
  // The 5,000,000-byte old copy is longer than the 3,000,000-byte source, so a copy that wrote
  // over it without truncating would leave 2,000,000 stale bytes.
  WriteFile(dir / "COPY.DAT", Pattern(5'000'000));  // an older, longer copy

  const Outcome outcome = platform.CopyFile(Dos(dir / "source.dat"), Dos(dir.path) + "\\COPY.DAT",
                                            CopyMode::MayReplace);

  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_TRUE(ReadFile(dir / "COPY.DAT") == content);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "COPY.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
}

TEST_F(SystemPlatformTest, CopyFile_OntoAnotherFileSystem_KeepsContentOfEverySize) {
  // Between file systems the data goes through this program: sizes around
  // its buffer's and a page's edges must arrive whole.
  Tmpfs disk("size=8m");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  // Around a 4096-byte page and 1 MiB, plus an odd size. They add up to about 5.1 million bytes,
  // which fits the 8 MB disk.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
        std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{3'000'001}}) {
    // Appended, not a literal plus a string: GCC 12 warns falsely
    // (-Wrestrict) about that when optimising.
    std::string name(1, 'F');
    name += std::to_string(size);
    name += ".DAT";
    const std::string content = Pattern(size);
    WriteFile(dir / name, content);

    const Outcome outcome =
        platform.CopyFile(Dos(dir / name), Dos(disk.path) + "\\" + name, CopyMode::MayReplace);

    ASSERT_TRUE(outcome.ok()) << size << " bytes: " << outcome.reason;
    EXPECT_TRUE(ReadFile(disk.path + "/" + name) == content) << size << " bytes differ";
  }
}

// dest.txt is a symlink to victim.txt. The copy must put a regular file in the link's place and
// leave the victim as it was, which lstat checks.
TEST_F(SystemPlatformTest, CopyFile_LinkAtDestination_ReplacesTheLinkNotItsTarget) {
  WriteFile(dir / "source.txt", "new content");
  WriteFile(dir / "victim.txt", "keep me");
  ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), (dir / "dest.txt").c_str()), 0);

  const Outcome outcome =
      platform.CopyFile(Dos(dir / "source.txt"), Dos(dir / "dest.txt"), CopyMode::MayReplace);

  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep me");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "dest.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "dest.txt"), "new content");
}

// A copy that truncated its destination before reading would destroy the only copy.
TEST_F(SystemPlatformTest, CopyFile_OntoItself_FailsAndKeepsTheFile) {
  WriteFile(dir / "only.txt", "the only copy");
  const Outcome outcome =
      platform.CopyFile(Dos(dir / "only.txt"), Dos(dir / "only.txt"), CopyMode::MayReplace);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(ReadFile(dir / "only.txt"), "the only copy");
}

// 200,000 bytes cannot fit 64 KiB. The reason must be ENOSPC's own text, and nothing may be left
// on the disk, partial or temporary.
TEST_F(SystemPlatformTest, CopyFile_TooLargeForTheDisk_GivesDiskFullAndLeavesNoPartialFile) {
  Tmpfs disk("size=64k");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  WriteFile(dir / "big.dat", Pattern(200'000));

  const Outcome outcome =
      platform.CopyFile(Dos(dir / "big.dat"), Dos(disk.path) + "\\BIG.DAT", CopyMode::MayReplace);

  EXPECT_EQ(outcome.error, err::kDiskFull);
  EXPECT_EQ(outcome.reason, std::strerror(ENOSPC));
  EXPECT_TRUE(Listing(disk.path).empty());
}

// A part of a large file, copied onto another file system: exactly its
// bytes, their CRC and the source's modification time; it reads back equal
// to its range and to no other, nor to a range one byte longer or shorter.
// Ranges around the buffer's edges (64 KiB).
TEST_F(SystemPlatformTest, CopyFilePart_EachRange_ItsBytesAndCrcAndReadsBackEqualToThemAlone) {
  // 2 MB holds all four parts, which add up to the 400,000-byte source.
  Tmpfs disk("size=2m");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  const std::string content = Pattern(400'000);
  WriteFile(dir / "big.dat", content);
  const timespec times[2] = {{1'000'000'000, 0}, {981'173'106, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "big.dat").c_str(), times, 0), 0);
  const std::string from = Dos(dir / "big.dat");
  // One whole 64 KiB buffer, one buffer and one byte more, the single byte right after it (65,536
  // + 65,537 = 131,073), and the rest to the end (131,074 + 268,926 = 400,000).
  const ByteRange kRanges[] = {{0, 65'536}, {65'536, 65'537}, {131'073, 1}, {131'074, 268'926}};
  for (std::size_t k = 0; k < std::size(kRanges); ++k) {
    const ByteRange& range = kRanges[k];
    SCOPED_TRACE("range at " + std::to_string(range.offset));
    // BIG.001 to BIG.004, one per range.
    const std::string name = "BIG.00" + std::to_string(k + 1);
    const std::string to = Dos(disk.path) + "\\" + name;
    const PartCopy copied = platform.CopyFilePart(from, range, to, CopyMode::NewFileOnly);
    ASSERT_TRUE(copied.outcome.ok()) << copied.outcome.reason;
    const std::string expected = content.substr(static_cast<std::size_t>(range.offset),
                                                static_cast<std::size_t>(range.length));
    EXPECT_TRUE(ReadFile(disk.path + "/" + name) == expected);
    // The CRC covers the part's bytes alone, not the whole source.
    EXPECT_EQ(copied.crc32, Crc32Of(expected));
    struct stat st {};
    ASSERT_EQ(::stat((disk.path + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_TRUE(platform.VerifyCopyPart(from, range, to).ok());
    // Each neighbour range must fail. For {131,073, 1} the shorter range is empty, and for the
    // last range the longer one reaches one byte past the source's end.
    for (const ByteRange other :
         {ByteRange{range.offset + 1, range.length}, ByteRange{range.offset, range.length + 1},
          ByteRange{range.offset, range.length - 1}}) {
      EXPECT_EQ(platform.VerifyCopyPart(from, other, to).error, err::kDeviceIo)
          << other.offset << " " << other.length;
    }
  }
  // Exactly one file per range: a temporary name left behind would raise the count above 4.
  EXPECT_EQ(Listing(disk.path).size(), std::size(kRanges)) << "no temporary file is left";
}

// A part the disk has no room for gives "disk full", by which the run moves
// it to the next diskette; a range past the source's end, or a name that is
// taken, fails too. None of them leaves anything behind.
TEST_F(SystemPlatformTest, CopyFilePart_NoRoomPastTheEndOrNameTaken_FailsAndLeavesNothing) {
  Tmpfs disk("size=64k");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  WriteFile(dir / "big.dat", Pattern(200'000));
  WriteFile(disk.path + "/TAKEN.001", "what was there");
  const std::string from = Dos(dir / "big.dat");
  const std::string root = Dos(disk.path) + "\\";
  struct Case {
    ByteRange range;
    const char* name;
    int error;
  };
  // 150,000 bytes cannot fit 64 KiB. 190,000 + 10,001 ends at 200,001, one byte past the source.
  // TAKEN.001 already exists.
  const Case kCases[] = {
      {{0, 150'000}, "BIG.001", err::kDiskFull},
      {{190'000, 10'001}, "BIG.002", err::kDeviceIo},
      {{0, 100}, "TAKEN.001", err::kFileAlreadyExists},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(
        platform.CopyFilePart(from, c.range, root + c.name, CopyMode::NewFileOnly).outcome.error,
        c.error)
        << c.name;
  }
  // Only the file that was there before remains, with its content untouched.
  EXPECT_EQ(Listing(disk.path), std::set<std::string>{"TAKEN.001"});
  EXPECT_EQ(ReadFile(disk.path + "/TAKEN.001"), "what was there");
}

// What stands at the destination before a copy that must not replace it.
enum class Standing { File, Directory, DanglingLink, LinkToAFile };
// One situation per parameterised run, named for gtest by the situation text.
struct NewFileCase {
  const char* situation;
  Standing standing;
};
// Lets gtest print the case as its situation text instead of raw bytes.
void PrintTo(const NewFileCase& c, std::ostream* os) { *os << c.situation; }

class CopyNewFileOnly : public SystemPlatformTest,
                        public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(CopyNewFileOnly, AnythingAtTheDestination_FailsWithFileExistsAndIsLeftAlone) {
  WriteFile(dir / "source.txt", "new content");
  WriteFile(dir / "victim.txt", "keep me");
  const std::string dest = dir / "DEST.TXT";
  switch (GetParam().standing) {
    case Standing::File:
      WriteFile(dest, "the user's own file");
      break;
    case Standing::Directory:
      ASSERT_EQ(::mkdir(dest.c_str(), 0755), 0);
      break;
    case Standing::DanglingLink:
      // A copy that followed this link would create nowhere.txt, which the last check rules out.
      ASSERT_EQ(::symlink((dir / "nowhere.txt").c_str(), dest.c_str()), 0);
      break;
    case Standing::LinkToAFile:
      ASSERT_EQ(::symlink((dir / "victim.txt").c_str(), dest.c_str()), 0);
      break;
  }
  // Taken after the destination is set up, so any name the copy adds or removes shows as a
  // difference.
  const std::set<std::string> before = Listing(dir.path);

  const Outcome outcome =
      platform.CopyFile(Dos(dir / "source.txt"), Dos(dest), CopyMode::NewFileOnly);

  EXPECT_EQ(outcome.error, err::kFileAlreadyExists) << outcome.reason;
  EXPECT_EQ(Listing(dir.path), before);
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep me");
  if (GetParam().standing == Standing::File) {
    EXPECT_EQ(ReadFile(dest), "the user's own file");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt"));
}

// The name generator makes test names such as CopyNewFileOnly.AnythingAtTheDestination_.../AFile.
INSTANTIATE_TEST_SUITE_P(SystemPlatform, CopyNewFileOnly,
                         ::testing::Values(NewFileCase{"AFile", Standing::File},
                                           NewFileCase{"ADirectory", Standing::Directory},
                                           NewFileCase{"ADanglingLink", Standing::DanglingLink},
                                           NewFileCase{"ALinkToAFile", Standing::LinkToAFile}),
                         [](const ::testing::TestParamInfo<NewFileCase>& info) {
                           return info.param.situation;
                         });

// 70,000 bytes is more than one 64 KiB buffer. Only whole seconds of the time are checked here,
// and the nanoseconds are zero.
TEST_F(SystemPlatformTest, CopyNewFileOnly_NothingThere_CopiesWithItsTime) {
  WriteFile(dir / "source.txt", Pattern(70'000));
  const timespec times[2] = {{1'000'000'000, 0}, {981'173'106, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "source.txt").c_str(), times, 0), 0);
  const Outcome outcome =
      platform.CopyFile(Dos(dir / "source.txt"), Dos(dir / "COPY.TXT"), CopyMode::NewFileOnly);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_TRUE(ReadFile(dir / "COPY.TXT") == Pattern(70'000));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "COPY.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
}

// A file system that refuses RENAME_NOREPLACE, and one that refuses hard
// links as well: the copies of a run take their names another way, and
// still each stands under its own name, the file already there under one
// of the names stays as it was, and no temporary file is left.
struct OldFileSystemCase {
  const char* situation;
  // true keeps hard links working, so only RENAME_NOREPLACE is refused. false refuses both.
  bool hardLinks;
};
void PrintTo(const OldFileSystemCase& c, std::ostream* os) { *os << c.situation; }

class CopyWithoutNoReplace : public SystemPlatformTest,
                             public ::testing::WithParamInterface<OldFileSystemCase> {};

TEST_P(CopyWithoutNoReplace, EachCopyUnderItsNameNothingReplacedNoTemporaryLeft) {
  // The copies go onto a tmpfs, where RENAME_NOREPLACE would otherwise work, so the refusals are
  // the only thing that makes this file system old.
  Tmpfs disk("size=1457664,nr_inodes=225");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  WriteFile(disk.path + "/KEEP.TXT", "the user's own file");
  const std::vector<std::string> names = {"ONE.TXT", "KEEP.TXT", "TWO.TXT", "THREE.TXT"};
  // Sources of 5, 1005, 2005 and 3005 bytes, so each name has its own length and content.
  for (std::size_t k = 0; k < names.size(); ++k) WriteFile(dir / names[k], Pattern(1000 * k + 5));

  // Set up only after the source and KEEP.TXT are written, so that only the copies meet the
  // refusals.
  testing::OldFileSystem old(GetParam().hardLinks);
  std::vector<int> errors;
  for (const std::string& name : names) {
    errors.push_back(
        platform.CopyFile(Dos(dir / name), Dos(disk.path) + "\\" + name, CopyMode::NewFileOnly)
            .error);
  }
  // End() both stops the refusals before the checks and gives their count. A count of zero would
  // mean the fallback path was never taken.
  EXPECT_GT(old.End(), 0) << "the copies never asked for what this file system refuses";

  // Only KEEP.TXT, which already stood on the disk, fails, and the copies after it still go
  // through.
  EXPECT_EQ(errors,
            (std::vector<int>{err::kNone, err::kFileAlreadyExists, err::kNone, err::kNone}));
  EXPECT_EQ(Listing(disk.path),
            (std::set<std::string>{"KEEP.TXT", "ONE.TXT", "THREE.TXT", "TWO.TXT"}));
  EXPECT_EQ(ReadFile(disk.path + "/KEEP.TXT"), "the user's own file");
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == "KEEP.TXT") continue;
    EXPECT_TRUE(ReadFile(disk.path + "/" + names[k]) == Pattern(1000 * k + 5)) << names[k];
  }
}

// One run with hard links still allowed and one without, so each fallback is reached.
INSTANTIATE_TEST_SUITE_P(
    SystemPlatform, CopyWithoutNoReplace,
    ::testing::Values(OldFileSystemCase{"NoRenameNoReplace", true},
                      OldFileSystemCase{"NoRenameNoReplaceNorHardLinks", false}),
    [](const ::testing::TestParamInfo<OldFileSystemCase>& info) { return info.param.situation; });

// The 200,000-byte file cannot fit beside the 20,000-byte OLD.DAT. Replacing must fail without
// having written into the old file or removed it.
TEST_F(SystemPlatformTest, CopyMayReplace_NoRoomForTheNewFile_KeepsTheOldOneWhole) {
  Tmpfs disk("size=64k");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  WriteFile(disk.path + "/OLD.DAT", Pattern(20'000));
  WriteFile(dir / "big.dat", Pattern(200'000));

  const Outcome outcome =
      platform.CopyFile(Dos(dir / "big.dat"), Dos(disk.path) + "\\OLD.DAT", CopyMode::MayReplace);

  EXPECT_EQ(outcome.error, err::kDiskFull);
  EXPECT_EQ(Listing(disk.path), std::set<std::string>{"OLD.DAT"}) << "no temporary file is left";
  EXPECT_TRUE(ReadFile(disk.path + "/OLD.DAT") == Pattern(20'000));
}

TEST_F(SystemPlatformTest, CopyNewFileOnly_TooLargeForTheDisk_LeavesNoPartialFile) {
  Tmpfs disk("size=64k");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  WriteFile(dir / "big.dat", Pattern(200'000));
  const Outcome outcome =
      platform.CopyFile(Dos(dir / "big.dat"), Dos(disk.path) + "\\BIG.DAT", CopyMode::NewFileOnly);
  EXPECT_EQ(outcome.error, err::kDiskFull);
  EXPECT_TRUE(Listing(disk.path).empty());
}

TEST_F(SystemPlatformTest, VerifyCopy_SameBytesPass_AnyDifferenceFails) {
  const std::string content = Pattern(200'000);
  WriteFile(dir / "source.dat", content);
  std::string changed = content;
  changed[150'000] ^= 1;
  struct Row {
    const char* copy;
    std::string content;
    int error;
  };
  // The flipped bit at 150,000 lies past two whole 64 KiB buffers. SHORT is exactly one buffer,
  // LONG has one byte more, and EMPTY has none.
  const Row rows[] = {{"SAME.DAT", content, err::kNone},
                      {"BYTE.DAT", changed, err::kDeviceIo},
                      {"SHORT.DAT", content.substr(0, 65'536), err::kDeviceIo},
                      {"LONG.DAT", content + "x", err::kDeviceIo},
                      {"EMPTY.DAT", "", err::kDeviceIo}};
  for (const Row& row : rows) {
    WriteFile(dir / row.copy, row.content);
    EXPECT_EQ(platform.VerifyCopy(Dos(dir / "source.dat"), Dos(dir / row.copy)).error, row.error)
        << row.copy;
  }
  // A missing copy gives file-not-found, not a mismatch.
  EXPECT_EQ(platform.VerifyCopy(Dos(dir / "source.dat"), Dos(dir / "MISSING.DAT")).error,
            err::kFileNotFound);
}

// A small ext2 file system on a loop device, mounted: a real block device
// whose medium is a file that the test can change behind the mount's back.
// Taken down at the end, whatever happened.
class LoopDisk {
 public:
  // Each step records in why_ what failed and returns, leaving mounted() false. The destructor
  // undoes only the steps that were done.
  explicit LoopDisk(const std::string& image) : image_(image) {
    if (::access("/dev/loop-control", F_OK) != 0) {
      why_ = "this machine has no loop devices (/dev/loop-control is missing)";
      return;
    }
    // A 1440-block image of 1024-byte blocks with 32 inodes and no reserved blocks. -F lets mkfs
    // work on a plain file.
    if (testing::RunCommand(
            {"mkfs.ext2", "-q", "-F", "-b", "1024", "-N", "32", "-m", "0", image, "1440"})
            .status != 0) {
      why_ = "mkfs.ext2 failed for " + image;
      return;
    }
    // --show prints the device it attached; its first line is the device name.
    const auto found = testing::RunCommand({"losetup", "--find", "--show", image});
    if (found.status != 0) {
      why_ = "losetup found no free loop device for " + image;
      return;
    }
    device_ = found.output.substr(0, found.output.find('\n'));
    if (::mount(device_.c_str(), path.c_str(), "ext2", 0, nullptr) != 0) {
      why_ = "cannot mount " + device_ + " on " + path + ": " + std::strerror(errno) +
             "; this test needs root";
      return;
    }
    mounted_ = true;
  }
  // Unmounts before detaching the loop device, then removes the empty mount point.
  ~LoopDisk() {
    if (mounted_) ::umount2(path.c_str(), MNT_DETACH);
    if (!device_.empty()) testing::RunCommand({"losetup", "-d", device_});
    ::rmdir(path.c_str());
  }

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Where the medium holds these bytes; npos when it does not.
  std::size_t OffsetOf(const std::string& bytes) const { return ReadFile(image_).find(bytes); }
  // Changes one byte of the medium, as a medium that did not keep what it
  // was given would.
  bool FlipByteAt(std::size_t offset) const {
    // Works on the image file itself, not through the mount, so the mount's cached pages keep the
    // old byte.
    const int fd = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    char byte = 0;
    const auto at = static_cast<off_t>(offset);
    bool done = ::pread(fd, &byte, 1, at) == 1;
    // XOR 0x20 flips one bit, so the byte always changes. The write is skipped when the read
    // failed, and fsync makes the change reach the image file.
    byte = static_cast<char>(byte ^ 0x20);
    done = done && ::pwrite(fd, &byte, 1, at) == 1 && ::fsync(fd) == 0;
    ::close(fd);
    return done;
  }

  const std::string path = MakeTempDir("vantrel-loop");

 private:
  std::string image_;
  std::string device_;
  std::string why_;
  bool mounted_ = false;
};

TEST_F(SystemPlatformTest, VerifyCopy_MediumLostAByteAfterTheFlush_ReadsTheMediumNotTheCache) {
  // After the flush the copy's pages stay in memory as they were written; a
  // read-back from there would find them good whatever the medium kept.
  LoopDisk disk(dir / "disk.img");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  const std::string content = testing::Pattern(100'000, 11);
  WriteFile(dir / "source.dat", content);
  const std::string copy = Dos(disk.path) + "\\COPY.DAT";
  ASSERT_TRUE(platform.CopyFile(Dos(dir / "source.dat"), copy, CopyMode::NewFileOnly).ok());
  // The flush puts the copy on the medium, so its bytes can be found in the image below.
  ASSERT_TRUE(platform.FlushDrive(Dos(disk.path)).ok());
  EXPECT_EQ(platform.VerifyCopy(Dos(dir / "source.dat"), copy).error, err::kNone);

  // A 4096-byte piece from the middle of the content, looked up in the image to find where the
  // copy lies.
  const std::size_t onMedium = disk.OffsetOf(content.substr(50'000, 4096));
  ASSERT_NE(onMedium, std::string::npos) << "the flushed copy is not on the medium";
  // Flips the byte 100 bytes into that piece. errno tells why when open, read, write or fsync
  // failed.
  ASSERT_TRUE(disk.FlipByteAt(onMedium + 100)) << std::strerror(errno);
  // The mount still holds the copy as it was written ...
  ASSERT_TRUE(ReadFile(disk.path + "/COPY.DAT") == content);
  // ... and the read-back goes past it to the medium.
  const Outcome readBack = platform.VerifyCopy(Dos(dir / "source.dat"), copy);
  // Only a read that goes past the page cache to the medium sees the flipped byte and reports a
  // device error.
  EXPECT_EQ(readBack.error, err::kDeviceIo) << readBack.reason;
}

TEST_F(SystemPlatformTest, ListDirectory_GivesSizesTimesAndWhatIsAnOrdinaryFile) {
  // Read before any file is written, so every listed entry's change time must be at or after it.
  const std::int64_t before = platform.Now();
  WriteFile(dir / "A.TXT", "12345");
  const timespec times[2] = {{1'000'000'000, 0}, {981'173'106, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "A.TXT").c_str(), times, 0), 0);
  WriteFile(dir / ".hidden", "x");
  ASSERT_EQ(::mkdir((dir / "Sub").c_str(), 0755), 0);

  const DirectoryListing listing = platform.ListDirectory(Dos(dir.path) + "\\");

  ASSERT_EQ(listing.error, err::kNone);
  // A.TXT, .hidden and Sub: unlike Enumerate, hidden names and directories are listed, with
  // ordinaryFile telling them apart.
  ASSERT_EQ(listing.entries.size(), 3u);
  for (const DirectoryEntry& entry : listing.entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.ordinaryFile, entry.name == "A.TXT");
    EXPECT_GE(entry.changed, before) << "written after Now() was read";
    if (entry.name == "A.TXT") {
      EXPECT_EQ(entry.size, 5);
      // Modification times come in nanoseconds: 981,173,106 seconds times 10^9 plus 5.
      EXPECT_EQ(entry.modified, 981'173'106LL * 1'000'000'000 + 5);
    }
  }
  // Listing a name that does not exist gives file-not-found.
  EXPECT_EQ(platform.ListDirectory(Dos(dir.path) + "\\nothing").error, err::kFileNotFound);
}

TEST_F(SystemPlatformTest, SameVolumeAndQueryDrive_FollowTheDisketteInTheDrive) {
  Tmpfs disk("size=1457664,nr_inodes=225");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  ASSERT_EQ(::mkdir((disk.path + "/DOCS").c_str(), 0755), 0);
  const std::string root = Dos(disk.path) + "\\";
  // The drive letter, as the first character of the mount's DOS path.
  const char letter = root[0];

  EXPECT_TRUE(platform.SameVolume(root, Dos(disk.path + "/DOCS")));
  EXPECT_FALSE(platform.SameVolume(root, Dos(dir.path)));
  EXPECT_FALSE(platform.SameVolume("c:\\", root));
  EXPECT_EQ(platform.QueryDrive("c:\\").kind, DriveKind::Other);

  const DriveStatus in = platform.QueryDrive(root);
  // Only the letters a and b count as diskette drives. Any other letter for the tmpfs gives Other.
  EXPECT_EQ(in.kind, letter == 'a' || letter == 'b' ? DriveKind::Diskette : DriveKind::Other);
  EXPECT_TRUE(in.hasMedium);
  EXPECT_TRUE(in.writable.ok()) << in.writable.reason;

  // Remounting read-only keeps the medium in, but writing must now be refused with EROFS's text.
  ASSERT_EQ(::mount(nullptr, disk.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  const DriveStatus readOnly = platform.QueryDrive(root);
  EXPECT_TRUE(readOnly.hasMedium);
  EXPECT_EQ(readOnly.writable.error, err::kPermissionDenied);
  EXPECT_EQ(readOnly.writable.reason, std::strerror(EROFS));

  // After the disk is taken out the drive has no medium, cannot be written to, and no longer
  // shares a volume with anything.
  disk.Unmount();
  const DriveStatus out = platform.QueryDrive(root);
  EXPECT_FALSE(out.hasMedium);
  EXPECT_FALSE(out.writable.ok());
  EXPECT_FALSE(platform.SameVolume(root, Dos(dir.path)));
}

// A desktop user (not root) on a diskette whose root belongs to someone
// else: the drive says it takes no files, and why.
TEST_F(SystemPlatformTest, QueryDrive_RootWithoutWritePermission_SaysPermissionDenied) {
  // mode=0755 leaves the root owned by root and closed to writes by others.
  Tmpfs disk("size=1457664,nr_inodes=225,mode=0755");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  // setuid in a child leaves the test process as root. The child ends through _exit with a code,
  // not gtest assertions, so its result reaches the parent only through the exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    // As the user nobody, with a drive table of its own.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // A platform made after becoming nobody reads the drive table as that user.
    TestPlatform user;
    const std::string text = DriveTextOf(user, disk.path);
    if (text.empty()) ::_exit(4);
    // The first two characters of the drive text are the letter and colon, as in "d:".
    const DriveStatus status = user.QueryDrive(text.substr(0, 2) + "\\");
    const bool refused = status.hasMedium && status.writable.error == err::kPermissionDenied &&
                         status.writable.reason == std::strerror(EACCES);
    ::_exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 3: cannot become nobody, 4: no letter";
}

// *.tmp must take B.TMP too, since case is ignored, but neither the hidden file nor the directory.
// A second call finds nothing and must remove nothing else.
TEST_F(SystemPlatformTest, DeleteFiles_DeletesTheMatchingFilesAndFailsWhenNoneMatches) {
  for (const char* name : {"a.tmp", "B.TMP", "keep.txt", ".hidden.tmp"}) WriteFile(dir / name, "x");
  ASSERT_EQ(::mkdir((dir / "sub.tmp").c_str(), 0755), 0);

  EXPECT_TRUE(platform.DeleteFiles(Dos(dir.path) + "\\*.tmp").ok());
  EXPECT_EQ(Listing(dir.path), (std::set<std::string>{"keep.txt", ".hidden.tmp", "sub.tmp"}));

  EXPECT_EQ(platform.DeleteFiles(Dos(dir.path) + "\\*.tmp").error, err::kFileNotFound);
  EXPECT_EQ(Listing(dir.path).size(), 3u);
}

// The star is part of the name here, not a wildcard, so axb.txt and ab.txt must stay.
TEST_F(SystemPlatformTest, DeleteFile_NameHoldingAStar_DeletesOnlyThatFile) {
  for (const char* name : {"a*b.txt", "axb.txt", "ab.txt"}) WriteFile(dir / name, "x");

  EXPECT_TRUE(platform.DeleteFile(Dos(dir / "a*b.txt")).ok());
  EXPECT_EQ(Listing(dir.path), (std::set<std::string>{"axb.txt", "ab.txt"}));
  EXPECT_EQ(platform.DeleteFile(Dos(dir / "a*b.txt")).error, err::kFileNotFound);
}

TEST_F(SystemPlatformTest, QueryRawDiskSpace_TestDiskette_GivesItsPagesAndWhatAFileTakes) {
  Tmpfs disk("size=1457664,nr_inodes=225");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  const std::string root = Dos(disk.path) + "\\";

  const RawDiskSpace empty = platform.QueryRawDiskSpace(root);
  ASSERT_TRUE(empty.ok);
  // 1,458,176 is 356 pages of 4096 bytes: the 1,457,664 bytes asked for at mount, rounded up to
  // whole pages.
  EXPECT_EQ(empty.bytesPerSector * empty.sectorsPerCluster * empty.totalClusters, 1'458'176u);
  EXPECT_EQ(empty.freeClusters, empty.totalClusters);

  WriteFile(disk.path + "/FILE.DAT", Pattern(10'000));
  const RawDiskSpace used = platform.QueryRawDiskSpace(root);
  // 10,000 bytes take three 4096-byte pages (12,288 bytes), so free space must drop by exactly
  // that much.
  EXPECT_EQ(used.bytesPerSector * (empty.freeClusters - used.freeClusters), 3u * 4096u);
}

TEST_F(SystemPlatformTest, MountedDiskette_GetsALetterThatRoundTripsAndSurvivesARemount) {
  // The mount comes after the fixture's platform was made, so the platform must pick up the new
  // mount itself.
  Tmpfs disk("size=1457664");  // mounted after the platform read the mount table
  ASSERT_TRUE(disk.mounted()) << disk.why();
  ASSERT_EQ(::mkdir((disk.path + "/Sub").c_str(), 0755), 0);

  const std::string text = DriveTextOf(platform, disk.path);
  ASSERT_FALSE(text.empty()) << "no drive for " << disk.path;
  // x is the letter as the platform writes it, and upper its capital, used to check that letters
  // are matched without regard to case.
  const std::string x(1, text[0]);
  const std::string upper(1, static_cast<char>(std::toupper(text[0])));

  struct Row {
    std::string dos;
    std::string native;
  };
  // Both paths must convert each way and give back exactly what went in, non-ASCII names included.
  const Row rows[] = {
      {x + ":\\", disk.path},
      {x + ":\\Sub\\Mixed Case ✓.TXT", disk.path + "/Sub/Mixed Case ✓.TXT"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dos);
    EXPECT_EQ(platform.ToNativePath(row.dos), row.native);
    EXPECT_EQ(platform.ToDosPath(row.native), row.dos);
  }
  EXPECT_EQ(platform.ToNativePath(upper + ":\\Sub"), disk.path + "/Sub");
  // A native name holding a backslash has no DOS form.
  EXPECT_EQ(platform.ToDosPath("/tmp/back\\slash"), std::nullopt);

  // The start-up directory of a drive: the working directory when on it.
  const std::string cwd = std::filesystem::current_path();
  // While the working directory is elsewhere, the drive starts at its root.
  EXPECT_EQ(platform.DriveCurrentDirectory(text), x + ":\\");
  ASSERT_EQ(::chdir((disk.path + "/Sub").c_str()), 0);
  // Once the working directory is on the drive, that directory is the start, even when given as
  // "X:" with no backslash.
  EXPECT_EQ(platform.DriveCurrentDirectory(upper + ":"), x + ":\\Sub");
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_TRUE(platform.FlushDrive(x + ":\\").ok());

  // Ejected: the letter stays listed, says so, and nothing reaches the empty
  // mount point.
  disk.Unmount();
  WriteFile(dir / "a.txt", "x");
  // Drives a and b read "no diskette", other letters "no medium".
  const std::string none = text[0] < 'c' ? "no diskette at " : "no medium at ";
  EXPECT_EQ(DriveTextOf(platform, none + disk.path), x + ": [" + none + disk.path + "]");
  EXPECT_EQ(platform.DriveCurrentDirectory(text), std::nullopt);
  // Every operation on the ejected drive must report the disk as not ready, and the copy must not
  // land in the bare mount point below.
  EXPECT_FALSE(platform.QueryRawDiskSpace(x + ":\\").ok);
  EXPECT_EQ(platform.CopyFile(Dos(dir / "a.txt"), x + ":\\A.TXT", CopyMode::MayReplace).error,
            err::kDiskNotReady);
  EXPECT_EQ(platform.FlushDrive(x + ":\\").error, err::kDiskNotReady);
  EXPECT_TRUE(Listing(disk.path).empty());

  // Inserted again: the same letter.
  disk.Mount();
  ASSERT_TRUE(disk.mounted()) << disk.why();
  EXPECT_EQ(DriveTextOf(platform, disk.path), text);
  EXPECT_TRUE(platform.CopyFile(Dos(dir / "a.txt"), x + ":\\A.TXT", CopyMode::MayReplace).ok());
  EXPECT_EQ(Listing(disk.path), std::set<std::string>{"A.TXT"});
}

TEST_F(SystemPlatformTest, SameDirectory_SeesOneDirectoryUnderTwoLetters) {
  Tmpfs disk("size=1457664");
  ASSERT_TRUE(disk.mounted()) << disk.why();
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string letter = Dos(disk.path).substr(0, 2);
  ASSERT_NE(letter, "c:") << "the test diskette got no letter of its own";
  // The mount point reached as a plain path under c: and as its own drive.
  std::string underC = "c:" + disk.path;
  std::replace(underC.begin(), underC.end(), '/', '\\');
  EXPECT_TRUE(platform.SameDirectory(letter + "\\", underC + "\\"));
  // A trailing backslash does not make a different directory, while a parent and its child differ.
  EXPECT_TRUE(platform.SameDirectory(Dos(dir.path), Dos(dir.path) + "\\"));
  EXPECT_FALSE(platform.SameDirectory(letter + "\\", Dos(dir.path)));
  EXPECT_FALSE(platform.SameDirectory(Dos(dir.path), Dos(dir / "sub")));
  EXPECT_FALSE(platform.SameDirectory("q:\\", Dos(dir.path)));
}

TEST_F(SystemPlatformTest, AppDirectory_HoldsThisProgram) {
  // AppDirectory is a DOS path; converted back, it must hold the test binary, whose name is
  // vantrel_platform_tests.
  const std::optional<std::string> native = platform.ToNativePath(platform.AppDirectory());
  ASSERT_TRUE(native.has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(*native + "/vantrel_platform_tests"));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// ftruncate sets the size without writing data, so even 5 GiB takes no space. An ASSERT failure
// returns only from this helper.
void SizedFile(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST_F(SystemPlatformTest, Scan_RealDirectory_ListsAndCountsTheOrdinaryFilesThatFit) {
  SizedFile(dir / "a.txt", 10);
  SizedFile(dir / "B.TXT", 0);
  SizedFile(dir / "exact.bin", 1'440'000);
  SizedFile(dir / "over.bin", 1'440'001);
  // 5 GiB is listed by size, not by the room it takes, and is far over the limit.
  SizedFile(dir / "huge.iso", off_t{5} << 30);  // sparse: takes no room
  SizedFile(dir / ".hidden.txt", 1);
  ASSERT_EQ(::mkdir((dir / "sub.txt").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dead.txt").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (dir / "link.txt").c_str()), 0);

  struct Row {
    std::string mask;
    std::vector<std::string> listed;
    std::string total;
  };
  // Each expected list starts with an empty item that no total counts. exact.bin at 1,440,000
  // bytes fits, over.bin at 1,440,001 does not, and the dead link, the pipe and the directory
  // never show.
  const Row rows[] = {
      {"*.*", {"", "a.txt", "B.TXT", "exact.bin", "link.txt"}, "4"},
      {"*.TXT", {"", "a.txt", "B.TXT", "link.txt"}, "3"},
      {"*.iso", {""}, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mask);
    testing::FakeView view;
    view.sourceDir = Dos(dir.path);
    view.mask = row.mask;
    FileTable table;
    // FromListItems makes the FilesToCopy total follow the listed items.
    ScanSourceFiles(view, platform, table, CountRule::FromListItems);
    EXPECT_EQ(view.items, row.listed);
    EXPECT_EQ(view.Text(Field::FilesToCopy), row.total);
    EXPECT_EQ(table.SourcePrefix, Dos(dir.path) + "\\");
    // Checks the entries from index 1 up to the one before last against FileSize on the same full
    // name. k + 1 < size also keeps an empty table from underflowing.
    for (std::size_t k = 1; k + 1 < table.FileNames.size(); ++k) {
      EXPECT_EQ(table.FileSizes[k], platform.FileSize(table.SourcePrefix + table.FileNames[k]).size)
          << table.FileNames[k];
    }
  }
}

}  // namespace
}  // namespace vantrel
