// Whatever ends a test program (its own end, a failed assertion, a crash,
// a signal, the test runner's kill at its time limit), nothing it started
// outlives it and nothing it made under /tmp stays behind.
//
// The tools a test starts may run in process groups of their own (the
// image drive's host puts each tool in one, to kill what the tool starts),
// so killing the test's process, or its group, leaves them running; and a
// killed program runs no destructor. So, before main, the program makes a
// folder of its own under /tmp and points TMPDIR there (the tests'
// temporary folders and the image drive's tool folders go into it), opens
// a mark file there that every process it starts from then on inherits
// (the descriptor is not closed on exec), and starts a sweeper outside its
// own process tree, session and group, which no kill aimed at the test
// reaches. Once the program has ended, the sweeper kills every process
// that still holds the mark, lets go of the mounts and loop devices under
// the folder, and removes it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace vantrel::testing {
namespace {

// $1: the test program's process id; $2: its folder.
constexpr char kSweeper[] = R"sh(
pid=$1 folder=$2 mark=$2/running
# The program's end: tail looks for it ten times a second.
tail --pid="$pid" -s 0.1 -f /dev/null
# What it started, and what they started (all hold the mark), whatever
# their process group; again until none is left, as one may be starting
# another.
for round in 1 2 3 4 5 6 7 8 9 10; do
  holders=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$mark" 2>/dev/null | cut -d/ -f3 | sort -u)
  [ -n "$holders" ] || break
  kill -KILL $holders 2>/dev/null
  sleep 0.1
done
# Diskettes a test mounted or attached under its folders.
grep -F " $folder/" /proc/self/mounts | cut -d' ' -f2 | sort -r |
  while read -r point; do umount -l "$point" 2>/dev/null; done
losetup -n -l -O NAME,BACK-FILE 2>/dev/null | while read -r device file; do
  case $file in "$folder"/*) losetup -d "$device" 2>/dev/null ;; esac
done
rm -rf --one-file-system "$folder"
)sh";

// Starts the sweeper through a shell that puts it in the background and
// ends at once, so that the sweeper's parent is no longer this program.
bool StartSweeper(const std::string& folder) {
  const std::string pid = std::to_string(::getpid());
  const char* argv[] = {"/bin/sh",
                        "-c",
                        "setsid /bin/sh -c \"$1\" vantrel-test-sweeper \"$2\" \"$3\" "
                        "</dev/null >/dev/null 2>&1 &",
                        "sh",
                        kSweeper,
                        pid.c_str(),
                        folder.c_str(),
                        nullptr};
  pid_t shell = -1;
  if (::posix_spawn(&shell, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct RunGuard {
  RunGuard() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vantrel-tests-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return;
    // Tests that run as another user make their folders here too.
    ::chmod(folder.c_str(), 01777);
    if (!StartSweeper(folder)) {
      ::rmdir(folder.c_str());
      return;
    }
    // Opened after the sweeper started: the sweeper holds no mark.
    if (::open((folder + "/running").c_str(), O_RDONLY | O_CREAT, 0444) < 0) return;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
};

const RunGuard guard;

}  // namespace
}  // namespace vantrel::testing
