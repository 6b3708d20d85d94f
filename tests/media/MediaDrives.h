#pragma once

// What the media tests of drives that come and go share: commands run with
// an argument vector, the real platform's layers under a layer whose message
// boxes the test answers, a window without display whose destination text is
// asked at the moment (as the real window's is), and the files a diskette
// holds.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeView.h"
#include "ScratchFiles.h"
#include "platform/PlatformLayer.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not run or end normally
  std::string output;
};

// Runs a program with its arguments (no shell) and gives its exit status and
// what it wrote to standard output; standard error is left to the test log.
inline CommandResult RunCommand(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  CommandResult result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct Box {
  std::string text;
  int style;
  std::string title;
};

// A layer that answers the message boxes itself, OK when the test gives no
// answer, over the real services of the layers below it (the system's, or
// images over the system's). A run that asks on and on, far past what any
// test's run asks, fails its test instead of hanging it: the box throws,
// and GoogleTest reports the test failed with the message.
class Answering : public PlatformLayer {
 public:
  explicit Answering(Platform& below) : PlatformLayer(below) {}
  int MessageBox(const std::string& text, int style, const std::string& title) override {
    if (boxes.size() >= kMostBoxes) {
      throw std::runtime_error("the run goes round in circles: more than " +
                               std::to_string(kMostBoxes) + " boxes; the last: " + title + ": " +
                               text);
    }
    boxes.push_back({text, style, title});
    return answer ? answer(boxes.back()) : mb::kIdOk;
  }
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {}

  std::function<int(const Box&)> answer;
  std::vector<Box> boxes;

 private:
  static constexpr std::size_t kMostBoxes = 1000;
};

// The system's layer, made before the layers a test stacks over it.
struct SystemLayer {
  SystemPlatform system;
};

// The system's services with message boxes answered by the test.
class AnsweringPlatform : public SystemLayer, public Answering {
 public:
  AnsweringPlatform() : Answering(system) {}
};

// A window without display whose destination selector, like the real
// window's, names the drive as the platform lists it at the moment asked.
class LiveDestinationView : public FakeView {
 public:
  explicit LiveDestinationView(Platform& platform) : platform_(platform) {}
  std::string DestDriveText() const override {
    for (const DriveEntry& entry : platform_.Drives()) {
      if (entry.text.substr(0, 2) == destDrive.substr(0, 2)) return entry.text;
    }
    return destDrive;
  }

 private:
  Platform& platform_;
};

// The drive text of the volume mounted at a mount point; empty when none.
inline std::string DriveTextAt(Platform& platform, const std::string& mountPoint) {
  for (const DriveEntry& entry : platform.Drives()) {
    if (entry.text.ends_with("[" + mountPoint + "]")) return entry.text;
  }
  return {};
}

// Name and content of every regular file at the top of a directory.
using FileContents = std::map<std::string, std::string>;
inline FileContents RegularFilesIn(const std::string& dir) {
  FileContents files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename()] = ReadFile(entry.path());
  }
  return files;
}

// Content that no compression or pattern could stand in for.
inline std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Content of a given size that differs from file to file.
inline std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned value = seed * 2654435761u + 1;
  for (char& c : bytes) {
    value = value * 1103515245u + 12345u;
    c = static_cast<char>(value >> 24);
  }
  return bytes;
}

}  // namespace vantrel::testing
