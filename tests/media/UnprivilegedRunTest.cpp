// The program as a desktop user runs it: not root, on diskettes the desktop
// mounted for that user (a tmpfs mounted with the user's uid and gid). The
// run happens in a child process that has given up root; the test, as root,
// swaps the diskettes when the child's run asks for the next one.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MediaDrives.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using testing::AnsweringPlatform;
using testing::Box;
using testing::DriveTextAt;
using testing::FakeView;
using testing::FileContents;
using testing::Pattern;
using testing::RegularFilesIn;
using testing::TempDir;
using testing::WriteFile;

// nobody and nogroup: an ordinary user without any right of its own.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

std::string UserDisketteOptions() {
  return "size=1457664,nr_inodes=225,uid=" + std::to_string(kUser) +
         ",gid=" + std::to_string(kGroup);
}

// Lines between the run's process and the test.
void WriteLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool ReadLine(FILE* in, std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

// The child: gives up root for good, then runs the copy as the window's
// logic would, erasing the sources. Writes "swap" when the run wants the next
// diskette and waits for a line back; writes each message box as
// "box TITLE|TEXT" (line breaks as "/"), then "end". Never returns.
[[noreturn]] void RunAsUser(const std::string& sourceDir, const std::string& drivePoint, int out,
                            int in) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0 ||
      ::setuid(0) == 0) {
    WriteLine(out, "error cannot give up root");
    ::_exit(2);
  }
  FILE* answers = ::fdopen(in, "r");
  AnsweringPlatform platform;
  FakeView view;
  view.destDrive = DriveTextAt(platform, drivePoint);
  view.sourceDir = platform.system.ToDosPath(sourceDir).value_or("?");
  view.eraseFiles = true;
  MainFormLogic logic(view, platform);
  int prompts = 0;
  platform.answer = [&](const Box& box) {
    if (box.text.starts_with("Place a diskette in Drive ") && ++prompts > 1) {
      WriteLine(out, "swap");
      std::string done;
      if (!ReadLine(answers, done) || done != "done") return mb::kIdCancel;
    }
    return (box.style & 7) == mb::kYesNo ? mb::kIdNo : mb::kIdOk;
  };
  WriteLine(out, "drive " + view.destDrive);
  logic.Load();
  logic.SourceDirChange();
  WriteLine(out, "files " + view.Text(Field::FilesToCopy));
  logic.StartItClick();
  for (const Box& box : platform.boxes) {
    std::string text = box.text;
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = '/';
    }
    WriteLine(out, "box " + box.title + "|" + text);
  }
  WriteLine(out, "end");
  ::_exit(0);
}

TEST(UnprivilegedRun, DesktopUserOnDisketteMountedForThem_CopiesEraseAndComplete) {
  ASSERT_EQ(::geteuid(), 0u) << "the test needs root to mount diskettes and to become a user";
  TempDir source("vantrel-user-source");
  TempDir drive("vantrel-user-drive");
  FileContents files;
  for (unsigned k = 0; k < 4; ++k) {
    const std::string name = "Letter " + std::to_string(k + 1) + ".txt";
    files[name] = Pattern(500'000, k + 7);
    WriteFile(source / name, files[name]);
    ASSERT_EQ(::chown((source / name).c_str(), kUser, kGroup), 0) << std::strerror(errno);
  }
  ASSERT_EQ(::chown(source.path.c_str(), kUser, kGroup), 0) << std::strerror(errno);

  const auto insert = [&] {
    return ::mount("vantrel-disk", drive.path.c_str(), "tmpfs", 0, UserDisketteOptions().c_str()) ==
           0;
  };
  ASSERT_TRUE(insert()) << "cannot mount a tmpfs diskette: " << std::strerror(errno);

  int toTest[2];
  int toRun[2];
  ASSERT_EQ(::pipe(toTest), 0);
  ASSERT_EQ(::pipe(toRun), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ::close(toTest[0]);
    ::close(toRun[1]);
    RunAsUser(source.path, drive.path, toTest[1], toRun[0]);
  }
  ::close(toTest[1]);
  ::close(toRun[0]);

  std::vector<FileContents> shelf;
  std::vector<std::string> lines;
  bool owned = true;
  const auto takeOut = [&] {
    shelf.push_back(RegularFilesIn(drive.path));
    for (const auto& [name, content] : shelf.back()) {
      struct stat st {};
      owned = owned && ::stat((drive / name).c_str(), &st) == 0 && st.st_uid == kUser;
    }
    return ::umount(drive.path.c_str()) == 0;
  };
  FILE* run = ::fdopen(toTest[0], "r");
  for (std::string line; ReadLine(run, line);) {
    if (line == "swap") {
      const bool swapped = takeOut() && insert();
      EXPECT_TRUE(swapped) << "cannot swap the diskette: " << std::strerror(errno);
      WriteLine(toRun[1], swapped ? "done" : "failed");
      continue;
    }
    lines.push_back(line);
  }
  std::fclose(run);
  ::close(toRun[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(takeOut());

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the run as a user ended badly: " << ::testing::PrintToString(lines);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("drive ") && lines[0].ends_with("[" + drive.path + "]"))
      << lines[0];
  EXPECT_EQ(lines[1], "files 4");
  EXPECT_EQ(lines.back(), "end");
  const std::vector<std::string> boxes(lines.begin() + 2, lines.end() - 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_TRUE(boxes.back().starts_with("box Note:|") &&
              boxes.back().find("Complete") != std::string::npos)
      << "no summary of a complete run: " << ::testing::PrintToString(boxes);
  for (const std::string& box : boxes) {
    EXPECT_TRUE(box.starts_with("box NOTE:|Place a diskette") || box == boxes.back())
        << "the run as a user met a problem: " << box;
  }

  ASSERT_EQ(shelf.size(), 2u);
  FileContents all;
  for (const FileContents& diskette : shelf) {
    for (const auto& [name, content] : diskette) {
      EXPECT_TRUE(all.emplace(name, content).second) << name << " is on two diskettes";
    }
  }
  EXPECT_TRUE(all == files) << "the diskettes do not hold exactly the sources";
  EXPECT_TRUE(owned) << "a copy on the user's diskette is not the user's";
  EXPECT_TRUE(RegularFilesIn(source.path).empty()) << "the sources are not erased";
}

}  // namespace
}  // namespace vantrel
