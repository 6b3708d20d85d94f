#include "platform/linux/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/linux/SystemPlatform.h"

namespace vantrel {

namespace {

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Keeps a tool's complaint short: a few lines are all a message can show.
constexpr std::size_t kMostErrorText = 4096;

// How often the end of a tool is looked for where the system cannot tell of
// it at once.
constexpr int kLookForEndMs = 5;

// The file of a program named without a folder, as posix_spawnp finds it
// along PATH: looked up once for each name and PATH, since posix_spawnp
// tries every folder before it in turn (an exec that fails in each) for
// every tool a copy starts. Empty where the lookup is best left to
// posix_spawnp: no PATH, a name with a folder, a relative folder on the
// way, or no such program.
std::string ProgramFile(const std::string& name, bool forget) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.find('/') != std::string::npos) return {};
  static std::mutex guard;
  static std::map<std::string, std::string> found;
  const std::lock_guard<std::mutex> locked(guard);
  const std::string key = name + '\0' + path;
  if (forget) {
    found.erase(key);
    return {};
  }
  if (const auto known = found.find(key); known != found.end()) return known->second;
  for (const char* folder = path;; ++folder) {
    const char* end = std::strchr(folder, ':');
    const std::string directory(folder, end != nullptr ? end : folder + std::strlen(folder));
    // A folder named relative to the working folder is found from the
    // tool's own, which the spawn sets: left to posix_spawnp.
    if (directory.empty() || directory[0] != '/') return {};
    const std::string file = directory + "/" + name;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return found[key] = file;
    if (end == nullptr) return {};
    folder = end;
  }
}

}  // namespace

ToolRun ChildProcessHost::Run(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& workingFolder,
                              std::chrono::milliseconds timeLimit) {
  ToolRun result;
  if (arguments.empty()) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.errors = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // A process group of its own, so that whatever the tool starts is killed
  // with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv = NullTerminated(arguments);
  std::vector<char*> envp = NullTerminated(environment);
  pid_t child = -1;
  int spawned = -1;
  if (const std::string file = ProgramFile(arguments[0], false); !file.empty()) {
    spawned = ::posix_spawn(&child, file.c_str(), &actions, &attributes, argv.data(), envp.data());
    // Gone or changed since it was found: looked for again along PATH.
    if (spawned != 0) ProgramFile(arguments[0], true);
  }
  if (spawned != 0)
    spawned = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    result.errors = arguments[0] + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;
  int errorOutput = pipeFds[0];
  const auto readErrors = [&] {
    std::array<char, 4096> chunk;
    const ssize_t n = ::read(errorOutput, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ::close(errorOutput);
      errorOutput = -1;
    } else if (result.errors.size() < kMostErrorText) {
      result.errors.append(chunk.data(), static_cast<std::size_t>(n));
    }
  };

  // Until the tool ends or its time is up, its error output is read as it
  // comes. The tool's end is seen without taking its exit status, so that
  // its process id, and with it its group's, cannot be given to another
  // process before the group is killed. A pidfd tells of the end at once;
  // where the system has none, the end is looked for every few milliseconds.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  for (bool over = false; !over;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.stoppedAnswering = true;
      break;
    }
    pollfd watched[2] = {{errorOutput, POLLIN, 0}, {ended, POLLIN, 0}};
    const int wait = ended >= 0
                         ? static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX))
                         : static_cast<int>(std::min<std::int64_t>(left.count(), kLookForEndMs));
    const int ready = ::poll(watched, 2, errorOutput < 0 && ended < 0 ? 0 : wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && watched[0].revents != 0) readErrors();
    if (ended >= 0) {
      over = ready > 0 && watched[1].revents != 0;
    } else {
      siginfo_t info{};
      over = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == child;
      if (!over && errorOutput < 0) ::usleep(kLookForEndMs * 1000);
    }
  }
  // Nothing the tool started outlives it; the tool itself, when its time was
  // up, goes with them. Then what they wrote before is read; the pipe's end
  // is not waited for.
  ::kill(-child, SIGKILL);
  while (errorOutput >= 0 && result.errors.size() < kMostErrorText) {
    pollfd rest{errorOutput, POLLIN, 0};
    if (::poll(&rest, 1, 0) <= 0) break;
    readErrors();
  }
  if (errorOutput >= 0) ::close(errorOutput);
  if (ended >= 0) ::close(ended);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// flock on the folder itself: nothing is written into it.
class FlockedFolder : public FolderLock {
 public:
  explicit FlockedFolder(int fd) : fd_(fd) {}
  ~FlockedFolder() override { ::close(fd_); }
  FlockedFolder(const FlockedFolder&) = delete;
  FlockedFolder& operator=(const FlockedFolder&) = delete;

 private:
  int fd_;
};

}  // namespace

HeldFolder ChildProcessHost::LockFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {nullptr, {err::kPathNotFound, std::strerror(errno)}};
  int locked;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    const int why = errno;
    ::close(fd);
    return {nullptr,
            {err::kPathFileAccess,
             why == EWOULDBLOCK ? "another run writes there now" : std::strerror(why)}};
  }
  return {std::make_unique<FlockedFolder>(fd), {}};
}

NewFile ChildProcessHost::MakeZeroFile(const std::string& path, std::uint64_t zeroBytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int why = errno;
    return {false,
            {why == EEXIST                                     ? err::kFileAlreadyExists
             : why == ENOSPC                                   ? err::kDiskFull
             : (why == EACCES || why == EPERM || why == EROFS) ? err::kPermissionDenied
                                                               : err::kPathFileAccess,
             std::strerror(why)}};
  }
  static const std::array<char, 1 << 16> zeros{};
  int why = 0;
  for (std::uint64_t done = 0; done < zeroBytes && why == 0;) {
    const std::size_t chunk = std::min<std::uint64_t>(zeros.size(), zeroBytes - done);
    const ssize_t n = ::write(fd, zeros.data(), chunk);
    if (n < 0 && errno == EINTR) continue;
    // A short write is a full disk; the next write says so.
    if (n <= 0)
      why = n < 0 ? errno : ENOSPC;
    else
      done += static_cast<std::uint64_t>(n);
  }
  // Some file systems report a full disk only when the file is closed.
  if (::close(fd) != 0 && why == 0) why = errno;
  if (why == 0) return {true, {}};
  return {true, {why == ENOSPC ? err::kDiskFull : err::kDeviceIo, std::strerror(why)}};
}

std::optional<std::string> ChildProcessHost::Variable(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

Outcome ChildProcessHost::SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {err::kPathFileAccess, std::strerror(errno)};
  const int synced = ::fsync(fd);
  const int why = errno;
  ::close(fd);
  if (synced != 0 && why != EINVAL) {
    return {why == ENOSPC ? err::kDiskFull : err::kDeviceIo, std::strerror(why)};
  }
  return {};
}

std::unique_ptr<ImageHost> SystemImageHost() { return std::make_unique<ChildProcessHost>(); }

}  // namespace vantrel
