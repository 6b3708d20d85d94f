#include "platform/windows/ChildProcess.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/windows/CommandLine.h"
#include "platform/windows/SystemPlatform.h"
#include "platform/windows/WidePath.h"
#include "platform/windows/Win32.h"
#include "platform/windows/Win32Error.h"

namespace vantrel {

using win32::Handle;
using win32::LastFailure;

namespace {

// Keeps a tool's complaint short: a few lines are all a message can show.
constexpr std::size_t kMostErrorText = 4096;

// Exit statuses from here up are exceptions that ended the program
// (0xC0000005, an access violation), not statuses it chose.
constexpr DWORD kFirstExceptionStatus = 0xC0000000;

// The exit status a tool killed at the end of its time is given.
constexpr UINT kEndedStatus = 1;

// How long the program waits for a tool's end before it reads what the tool
// wrote meanwhile, so that a full pipe never holds the tool up for long.
constexpr std::int64_t kReadEveryMs = 10;
constexpr int kPiecesBetweenWaits = 16;

std::optional<std::wstring> WideNative(const std::string& path) {
  std::optional<std::wstring> wide = win32::Widen(path);
  if (wide) std::replace(wide->begin(), wide->end(), L'/', L'\\');
  return wide;
}

std::optional<std::wstring> ProcessVariable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

HANDLE OpenNul(DWORD access, SECURITY_ATTRIBUTES* inherit) {
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, inherit, OPEN_EXISTING,
                       0, nullptr);
}

struct RawPipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

RawPipe MakePipe(SECURITY_ATTRIBUTES* inherit) {
  RawPipe pipe;
  if (!::CreatePipe(&pipe.read, &pipe.write, inherit, 0)) return {};
  // This end stays with the program: in the child it would keep the pipe
  // open after the child's own end closed.
  ::SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// The child's standard handles, made inheritable: input from and output to
// nowhere, error output through a pipe to the program. Only these are handed
// on.
struct StandardHandles {
  explicit StandardHandles(SECURITY_ATTRIBUTES* inherit)
      : StandardHandles(MakePipe(inherit), inherit) {}
  StandardHandles(RawPipe pipe, SECURITY_ATTRIBUTES* inherit)
      : input(OpenNul(GENERIC_READ, inherit)),
        output(OpenNul(GENERIC_WRITE, inherit)),
        errorRead(pipe.read),
        errorWrite(pipe.write) {}
  bool valid() const {
    return input.valid() && output.valid() && errorRead.valid() && errorWrite.valid();
  }

  Handle input;
  Handle output;
  Handle errorRead;
  Handle errorWrite;
};

// The list of handles a child may inherit, for STARTUPINFOEXW.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::array<HANDLE, 3> handles) : handles_(handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // Whole pointers, so that the list is aligned as the system expects.
    storage_.resize(size / sizeof(void*) + 1);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    ok_ = ::InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
          ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritedHandles() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::array<HANDLE, 3> handles_;
  std::vector<void*> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

}  // namespace

ToolRun ChildProcessHost::Run(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& workingFolder,
                              std::chrono::milliseconds timeLimit) {
  ToolRun result;
  if (arguments.empty()) return result;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  std::optional<std::wstring> folder;
  if (!workingFolder.empty()) {
    folder = WideNative(workingFolder);
    if (!folder) {
      result.errors = arguments[0] + ": the folder is no UTF-8 text";
      return result;
    }
  }
  std::vector<std::wstring> wideArguments;
  for (const std::string& argument : arguments) {
    std::optional<std::wstring> wide = win32::Widen(argument);
    if (!wide) {
      result.errors = arguments[0] + ": an argument is no UTF-8 text";
      return result;
    }
    wideArguments.push_back(std::move(*wide));
  }
  std::vector<std::wstring> variables;
  for (const std::string& variable : environment) {
    std::optional<std::wstring> wide = win32::Widen(variable);
    if (wide) variables.push_back(std::move(*wide));
  }
  // Windows programs look for their system libraries through SystemRoot.
  if (!win32::ValueIn(variables, L"SystemRoot")) {
    if (const std::optional<std::wstring> root = ProcessVariable(L"SystemRoot"))
      variables.push_back(L"SystemRoot=" + *root);
  }
  const std::wstring searchPath =
      win32::ValueIn(variables, L"PATH").value_or(ProcessVariable(L"PATH").value_or(L""));
  const std::optional<std::wstring> program = win32::FindProgram(wideArguments[0], searchPath);
  if (!program) {
    result.errors = arguments[0] + ": no such program on the search path";
    return result;
  }

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  StandardHandles handles(&inherit);
  if (!handles.valid()) {
    result.errors = arguments[0] + ": " + LastFailure().reason;
    return result;
  }
  const InheritedHandles inherited(
      {handles.input.get(), handles.output.get(), handles.errorWrite.get()});
  if (!inherited.ok()) {
    result.errors = arguments[0] + ": " + LastFailure().reason;
    return result;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles.input.get();
  startup.StartupInfo.hStdOutput = handles.output.get();
  startup.StartupInfo.hStdError = handles.errorWrite.get();
  startup.lpAttributeList = inherited.get();
  std::wstring commandLine = win32::QuotedCommandLine(wideArguments);
  std::wstring block = win32::EnvironmentBlock(variables);
  PROCESS_INFORMATION started{};
  // No console window of its own pops up over the program's window.
  const BOOL created = ::CreateProcessW(
      program->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, block.data(),
      folder ? folder->c_str() : nullptr, &startup.StartupInfo, &started);
  const Outcome failure = created ? Outcome{} : LastFailure();
  // The pipe ends when the child's copy of its writing end closes.
  handles.errorWrite.Close();
  if (!created) {
    result.errors = arguments[0] + ": " + failure.reason;
    return result;
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  result.started = true;
  // An anonymous pipe cannot be waited on with a time limit: what the tool
  // wrote is taken as it comes, a few pieces between short waits for its
  // end, so that a tool that never ends (and never closes its error output,
  // or never stops writing to it) cannot hold the program past its time.
  const auto readWaiting = [&](int pieces) {
    std::array<char, 4096> chunk;
    DWORD waiting = 0;
    while (pieces-- > 0 &&
           ::PeekNamedPipe(handles.errorRead.get(), nullptr, 0, nullptr, &waiting, nullptr) &&
           waiting > 0) {
      DWORD read = 0;
      if (!::ReadFile(handles.errorRead.get(), chunk.data(),
                      std::min<DWORD>(waiting, static_cast<DWORD>(chunk.size())), &read, nullptr) ||
          read == 0) {
        return;
      }
      if (result.errors.size() < kMostErrorText) result.errors.append(chunk.data(), read);
    }
  };
  for (;;) {
    readWaiting(kPiecesBetweenWaits);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::TerminateProcess(process.get(), kEndedStatus);
      ::WaitForSingleObject(process.get(), INFINITE);
      result.stoppedAnswering = true;
      return result;
    }
    const DWORD waited = ::WaitForSingleObject(
        process.get(), static_cast<DWORD>(std::min<std::int64_t>(left.count(), kReadEveryMs)));
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) return result;
  }
  // What it wrote before it ended, as far as a message can show it.
  readWaiting(static_cast<int>(kMostErrorText / 4096) + 1);
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.get(), &status)) return result;
  result.exitCode = status >= kFirstExceptionStatus ? -1 : static_cast<int>(status);
  return result;
}

namespace {

// A hidden file in the folder, opened for this process alone and deleted
// when its handle closes, also when the process ends without closing it.
class LockFile : public FolderLock {
 public:
  explicit LockFile(HANDLE file) : file_(file) {}

 private:
  Handle file_;
};

}  // namespace

HeldFolder ChildProcessHost::LockFolder(const std::string& folder) {
  const std::optional<std::wstring> wide = WideNative(folder + "\\~VANTREL.LCK");
  if (!wide) return {nullptr, {err::kBadFileName, "The name is no UTF-8 text"}};
  const HANDLE file = ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = ::GetLastError();
    if (why == ERROR_SHARING_VIOLATION)
      return {nullptr, {err::kPathFileAccess, "another run writes there now"}};
    return {nullptr, win32::Failure(why)};
  }
  return {std::make_unique<LockFile>(file), {}};
}

NewFile ChildProcessHost::MakeZeroFile(const std::string& path, std::uint64_t zeroBytes) {
  const std::optional<std::wstring> wide = WideNative(path);
  if (!wide) return {false, {err::kBadFileName, "The name is no UTF-8 text"}};
  Handle file(::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {false, LastFailure()};
  static const std::string zeros(1 << 16, '\0');
  for (std::uint64_t done = 0; done < zeroBytes;) {
    const auto chunk = static_cast<DWORD>(std::min<std::uint64_t>(zeros.size(), zeroBytes - done));
    DWORD written = 0;
    if (!::WriteFile(file.get(), zeros.data(), chunk, &written, nullptr))
      return {true, LastFailure()};
    // A short write is a full disk.
    if (written == 0) return {true, win32::Failure(ERROR_DISK_FULL)};
    done += written;
  }
  if (!file.Close()) return {true, LastFailure()};
  return {true, {}};
}

std::optional<std::string> ChildProcessHost::Variable(const std::string& name) const {
  const std::optional<std::wstring> wide = win32::Widen(name);
  if (!wide) return std::nullopt;
  const std::optional<std::wstring> value = ProcessVariable(wide->c_str());
  if (!value) return std::nullopt;
  return win32::Narrow(*value);
}

Outcome ChildProcessHost::SyncFile(const std::string& path) {
  const std::optional<std::wstring> wide = WideNative(path);
  if (!wide) return {err::kBadFileName, "The name is no UTF-8 text"};
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastFailure();
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Flushing takes a handle open for writing; a folder opens only with
  // backup semantics.
  const Handle file(::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, directory ? FILE_FLAG_BACKUP_SEMANTICS : 0,
                                  nullptr));
  if (file.valid() && ::FlushFileBuffers(file.get())) return {};
  // A folder that cannot be flushed is no failure: flushing a file writes
  // its directory entry with it (NTFS logs it, FAT writes the entry and the
  // table with the file), so the image flushed before carries it.
  if (directory) return {};
  return LastFailure();
}

std::unique_ptr<ImageHost> SystemImageHost() { return std::make_unique<ChildProcessHost>(); }

}  // namespace vantrel
