// The tools the image drive starts, as the Linux host runs them: each is
// over by the end of its time, whatever it does, and nothing it started is
// left running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFiles.h"
#include "platform/linux/ChildProcess.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Whether a process has ended (a zombie that its new parent has not yet
// reaped has ended too), waiting a little for it.
bool Ended(pid_t pid) {
  for (int tries = 0; tries < 100; ++tries) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t state = status.rfind(')');
    if (state != std::string::npos && status.compare(state, 3, ") Z") == 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// A tool as a shell script that writes the ids of the processes it starts
// to the file "pids" in its folder, with what the host must make of it.
struct ToolCase {
  const char* situation;
  const char* script;
  bool endsByItself;
  int exitCode;        // when it ends by itself
  const char* errors;  // what it wrote to its error output, when it ends by itself
};

class ToolTimes : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolTimes, ToolIsOverWithinItsTimeAndLeavesNothingRunning) {
  const ToolCase& tool = GetParam();
  const TempDir folder;
  ChildProcessHost host;
  constexpr auto kLimit = 2s;

  const auto start = std::chrono::steady_clock::now();
  const ToolRun run =
      host.Run({"sh", "-c", tool.script}, {"PATH=/usr/bin:/bin"}, folder.path, kLimit);
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(run.started) << run.errors;
  EXPECT_EQ(run.stoppedAnswering, !tool.endsByItself);
  if (tool.endsByItself) {
    EXPECT_LT(took, kLimit) << "the host waited for more than the tool";
    EXPECT_EQ(run.exitCode, tool.exitCode);
    EXPECT_EQ(run.errors, tool.errors);
    EXPECT_EQ(run.ok(), tool.exitCode == 0);
  } else {
    EXPECT_GE(took, kLimit);
    EXPECT_LT(took, kLimit + 3s) << "the tool held the host past its time";
    EXPECT_FALSE(run.ok());
  }
  std::istringstream pids(ReadFile(folder / "pids"));
  int count = 0;
  for (pid_t pid; pids >> pid; ++count) EXPECT_TRUE(Ended(pid)) << "process " << pid << " runs on";
  EXPECT_GT(count, 0) << "the script named no process";
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolTimes,
    ::testing::Values(
        ToolCase{"ends at once with a complaint", "echo $$ > pids; echo 'Disk full' >&2; exit 3",
                 true, 3, "Disk full\n"},
        ToolCase{"never ends and ignores the request to end",
                 "trap '' TERM; echo $$ > pids; sleep 600 & echo $! >> pids; wait", false, 0, ""},
        ToolCase{"closes its error output and never ends",
                 "exec 2>&-; echo $$ > pids; sleep 600 & echo $! >> pids; wait", false, 0, ""},
        ToolCase{"ends and leaves a process that holds its error output",
                 "echo $$ > pids; sleep 600 & echo $! >> pids; echo done >&2; exit 0", true, 0,
                 "done\n"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.situation)) {
        if (c == ' ')
          name += '_';
        else
          name += c;
      }
      return name;
    });

// Sets PATH for the test's length.
class PathSetTo {
 public:
  explicit PathSetTo(const std::string& path) {
    if (const char* was = std::getenv("PATH")) saved_ = was;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathSetTo() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

void WriteTool(const std::string& file, const std::string& says) {
  WriteFile(file, "#!/bin/sh\necho " + says + " >&2\nexit 3\n");
  ::chmod(file.c_str(), 0755);
}

// A tool is found along PATH as the system finds it, also after it was
// found once: the first folder that holds it, again after it went from
// there or PATH changed, and none where no folder holds it any more.
TEST(ToolLookup, FollowsPathAndWhatItsFoldersHold) {
  const TempDir first, second;
  WriteTool(first / "vantrel-tool", "first");
  WriteTool(second / "vantrel-tool", "second");
  ChildProcessHost host;
  const auto said = [&] {
    const ToolRun run = host.Run({"vantrel-tool"}, {}, {}, 10s);
    return run.started ? run.errors : "not started";
  };
  {
    const PathSetTo path(first.path + ":" + second.path);
    EXPECT_EQ(said(), "first\n");
    EXPECT_EQ(said(), "first\n");
    ASSERT_EQ(::unlink((first / "vantrel-tool").c_str()), 0);
    EXPECT_EQ(said(), "second\n");
  }
  {
    const PathSetTo path(second.path + ":" + first.path);
    WriteTool(first / "vantrel-tool", "first");
    EXPECT_EQ(said(), "second\n");
    ASSERT_EQ(::unlink((second / "vantrel-tool").c_str()), 0);
    EXPECT_EQ(said(), "first\n");
    ASSERT_EQ(::unlink((first / "vantrel-tool").c_str()), 0);
    EXPECT_EQ(said(), "not started");
  }
}

}  // namespace
}  // namespace vantrel
